/*
 * Settles a race between a save and its cancel: Write on the worker and CancelUnlessCommitted
 * elsewhere decide under one mutex which came first.
 */
#include "ui/DocumentSave.h"

#include <utility>

namespace velk {

TDocumentSave::TDocumentSave(const TBitmap32& Document, std::shared_ptr<const TBitmap64> DeepDocument,
                             const TPictureMetadata* Kept)
    : Deep(std::move(DeepDocument))
{
    if (!Deep)
        Picture.Assign(Document);
    if (Kept)
        Metadata = *Kept;
}

void TDocumentSave::Write(const TWriter& Writer, const TDeepWriter& DeepWriter, const QString& FileName,
                          TSavePictureOptions Options)
{
    std::unique_lock<std::mutex> Deciding(Lock, std::defer_lock);
    bool Kept = true;
    Options.Metadata = Metadata;
    Options.MetadataWarnings = &Warnings;
    Options.KeepResult = [&] {
        // A repeated ask finds the lock already held; one thread must not lock a std::mutex twice.
        if (!Deciding.owns_lock())
            Deciding.lock();
        Kept = !Cancelled;
        return Kept;
    };
    if (Deep)
        DeepWriter(*Deep, FileName, Options);
    else
        Writer(Picture, FileName, Options);
    if (!Deciding.owns_lock())
        Deciding.lock();
    // Reached only when the writer returns: an exception releases the lock and leaves Committed
    // false, so a later cancel returns false.
    Committed = Kept;
}

bool TDocumentSave::CancelUnlessCommitted()
{
    const std::lock_guard<std::mutex> Guard(Lock);
    if (Committed)
        return true;
    Cancelled = true;
    return false;
}

} // namespace velk
