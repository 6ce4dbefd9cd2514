// Files written through Qt for the tests that use Qt's paths.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velk_testing {

// Writes Bytes as the whole file Path; false when it could not be written.
inline bool WriteWholeFile(const QString& Path, const QByteArray& Bytes)
{
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

} // namespace velk_testing
