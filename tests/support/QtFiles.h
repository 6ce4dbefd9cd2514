// Files written and read through Qt for the tests that use Qt's paths.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace velk_testing {

// Writes Bytes as the whole file Path; false when it could not be written.
inline bool WriteWholeFile(const QString& Path, const QByteArray& Bytes)
{
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

inline bool WriteWholeFile(const QString& Path, const std::vector<std::uint8_t>& Bytes)
{
    return WriteWholeFile(Path, QByteArray(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size())));
}

// The whole file Path; empty when it could not be read.
inline std::vector<std::uint8_t> ReadWholeFile(const QString& Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    const QByteArray Bytes = File.readAll();
    return std::vector<std::uint8_t>(Bytes.begin(), Bytes.end());
}

// The whole file Path (a failure to open it fails the test).
inline QByteArray FileBytes(const QString& Path)
{
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    return File.readAll();
}

} // namespace velk_testing
