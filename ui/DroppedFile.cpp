/*
 * Turns the first dropped URL into a file name or a refusal message, ignoring the rest.
 */
#include "ui/DroppedFile.h"

#include "io/FileName.h"
#include "platform/FileIdentity.h"

#include <QByteArray>

namespace velk {

QString DroppedFile(const QList<QUrl>& Urls, QString& Refusal)
{
    if (Urls.isEmpty())
        return QString();
    const QUrl& First = Urls.front();
    if (!First.isLocalFile()) {
        Refusal = QStringLiteral("Cannot open \"%1\": only picture files on this computer can be opened.")
                      .arg(First.toDisplayString());
        return QString();
    }
    // FullyEncoded text is plain ASCII, so toLatin1 loses nothing; %FF then decodes to the single
    // byte 0xFF.
    const QString Path =
        FileNameFromNative(QByteArray::fromPercentEncoding(First.path(QUrl::FullyEncoded).toLatin1()));
    // Only a directory is refused; any other kind is returned as a path.
    if (FileIdentity(NativeFileName(Path).constData()).Kind == TFileKind::Directory) {
        Refusal = QStringLiteral("Cannot open \"%1\": it is a folder, not a picture file.").arg(ShownFileName(Path));
        return QString();
    }
    return Path;
}

} // namespace velk
