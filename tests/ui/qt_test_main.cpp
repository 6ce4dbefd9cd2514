// Shared main of the user-interface tests: one QApplication on the offscreen
// platform (a machine without a display aborts any other), then GoogleTest.
// The program's settings and data go to a private folder of the run, never the user's.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir Settings;
    if (!Settings.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", Settings.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", Settings.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
