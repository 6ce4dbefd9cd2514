/*
 * Keeps one folder path in the program's settings, checked against the disk at each read, not when
 * stored.
 */
#include "ui/LastFolder.h"

#include "io/ProgramSettings.h"

#include <QFileInfo>
#include <QSettings>

namespace velk {

namespace {

const QString LastFolderKey = QStringLiteral("Folders/Last");

} // namespace

QString LastFolder()
{
    const QString Last = ProgramSettingsAreReadable() ? ProgramSettings().value(LastFolderKey).toString() : QString();
    // A folder since deleted gives an empty string, but its key stays stored.
    return !Last.isEmpty() && QFileInfo(Last).isDir() ? Last : QString();
}

void RememberFolderOf(const QString& FileName)
{
    // Absolute, so a later run's working directory does not matter: "/a/b.png" keeps "/a".
    if (ProgramSettingsAreReadable())
        ProgramSettings().setValue(LastFolderKey, QFileInfo(FileName).absolutePath());
}

} // namespace velk
