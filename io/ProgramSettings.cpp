#include "io/ProgramSettings.h"

#include "io/FileName.h"
#include "platform/FileIdentity.h"

#include <QSettings>

namespace velk {

QString ProgramSettingsFile()
{
    // A name no program uses tells the folder without reading the file
    // itself: QSettings reads the file it is made for, and it is missing.
    const QString Probe = QSettings(QStringLiteral("Velk"), QStringLiteral("velk-curves.where")).fileName();
    const QString Suffix = QStringLiteral("velk-curves.where.conf");
    return Probe.endsWith(Suffix) ? Probe.left(Probe.size() - Suffix.size()) + QStringLiteral("velk-curves.conf") : QString();
}

QSettings ProgramSettings() { return QSettings(QStringLiteral("Velk"), QStringLiteral("velk-curves")); }

bool ProgramSettingsAreReadable()
{
    const QString File = ProgramSettingsFile();
    if (File.isEmpty())
        return false;
    const TFileKind Kind = FileIdentity(NativeFileName(File).constData()).Kind;
    return Kind == TFileKind::Missing || Kind == TFileKind::Regular;
}

} // namespace velk
