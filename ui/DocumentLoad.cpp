/*
 * Turns a reader's result into the complete set of pictures and file facts a window takes over,
 * and words the message when that fails.
 */
#include "ui/DocumentLoad.h"

#include "io/FileName.h"
#include "ui/FailureBox.h"

namespace velk {

void TDocumentLoad::Read(const TReader& Reader, const QString& FileName)
{
    TLoadOptions Options;
    Options.Metadata = &Metadata;
    Options.GreySource = &GreySource;
    TLoadedPicture Loaded = Reader(FileName, Options);
    Deep = std::move(Loaded.Deep);
    Picture = std::move(Loaded.Picture);
    // Where 16-bit pixels came, any 8-bit picture from the reader gives way to their reduction, so
    // the null check below concerns 8-bit loads only.
    if (Deep) {
        Picture = std::make_unique<TBitmap32>();
        ReduceToBitmap32(*Deep, *Picture);
    }
    if (!Picture)
        throw TPictureLoadError("no picture");
    const QByteArray& FileProfile = Metadata.IccProfile;
    Profile.assign(FileProfile.begin(), FileProfile.end());
    View.Assign(*Picture);
}

QString FailureToOpen(const QString& FileName, const std::exception& Failure)
{
    if (dynamic_cast<const TPictureLoadError*>(&Failure))
        return QString::fromLocal8Bit(Failure.what());
    return QStringLiteral("Cannot open \"%1\": %2").arg(ShownFileName(FileName), FailureMessage(Failure));
}

} // namespace velk
