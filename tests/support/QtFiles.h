// Files written and read through Qt for the tests that use Qt's paths.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace velk_testing {

// Writes Bytes as the whole file Path; false when it could not be written.
inline bool WriteWholeFile(const QString& Path, const QByteArray& Bytes)
{
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

// The whole file Path (a failure to open it fails the test).
inline QByteArray FileBytes(const QString& Path)
{
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    return File.readAll();
}

} // namespace velk_testing
