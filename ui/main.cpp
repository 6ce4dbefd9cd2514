// The window program: velk-curves [PICTURE], started by velk-curves
// (io/main.cpp) for every command line but "apply".
//
// --help and --version print and exit before any Qt object exists, so they
// need no display. Otherwise it creates the main window and then the Curves
// dialog, hidden, and runs the event loop until the main window closes. A
// PICTURE named on the command line is opened as if it had been chosen in
// the open dialog.
#include "ui/Main.h"
#include "ui/VelkCurvesDlg.h"
#include "io/FileName.h"

#include <QApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Qt aborts when it has no window system to talk to; say so plainly instead.
bool DisplayAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

const char Usage[] = "Usage: velk-curves [PICTURE]\n"
                     "       velk-curves apply CURVES PICTURE... -o OUT [options]\n"
                     "Opens PICTURE (a .bmp file, or any picture the installed Qt image plugins read)\n"
                     "and lets you correct its tones with per-channel curves.\n"
                     "\"apply\" corrects pictures with a curve file, without a display;\n"
                     "\"velk-curves apply --help\" tells its options.\n"
                     "\n"
                     "  -h, --help         this text\n"
                     "  --version          the program's name and version\n";

} // namespace

int main(int argc, char** argv)
{
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "--help") == 0 || std::strcmp(argv[I], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[I], "--version") == 0) {
            std::fputs("velk-curves " VELK_VERSION "\n", stdout);
            return 0;
        }
    }
    if (!DisplayAvailable()) {
        std::fputs("velk-curves: no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
                   "Start it from a desktop session, or choose a Qt platform with QT_QPA_PLATFORM.\n",
                   stderr);
        return 2;
    }
    // A save past the file-size limit then fails with "File too large" in
    // its message, and the old file stays, instead of the program dying.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication Application(argc, argv);
    Application.setApplicationName(QStringLiteral("velk-curves"));
    // Wayland matches the window to its desktop entry, and so to its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("velk-curves"));

    // QApplication has taken out its own options; what is left is ours.
    // From argv, not QApplication::arguments(), which loses every byte of a
    // file name that is not valid UTF-8.
    QStringList Arguments;
    for (int I = 1; I < argc; ++I)
        Arguments.append(velk::FileNameFromNative(QByteArray(argv[I])));
    if (Arguments.size() > 1 || (Arguments.size() == 1 && Arguments.front().startsWith(QLatin1Char('-')))) {
        std::fputs(Usage, stderr);
        return 2;
    }

    velk::frmMain = new velk::TfrmMain;
    velk::frmVelkCurves = new velk::TfrmVelkCurves(velk::frmMain);
    velk::frmMain->show();
    if (!Arguments.isEmpty())
        velk::frmMain->OpenPicture(Arguments.front());
    const int ExitCode = Application.exec();

    // The dialog first: it is a child window of the main window.
    delete velk::frmVelkCurves;
    velk::frmVelkCurves = nullptr;
    delete velk::frmMain;
    velk::frmMain = nullptr;
    return ExitCode;
}
