// A save of the main window's document on a worker thread, and the moment
// from which a cancel can no longer take it back.
//
// Rules:
// - The save writes a copy of its own of an 8-bit document, made when it is
//   created, and shares a deep document's 16-bit pixels without a copy (the
//   window corrects a copy of them while a save holds them), so the document
//   may change as soon as the wait for the save ends.
// - Whether the picture takes the file's place is decided under a lock that
//   the worker holds from that answer (the writer's KeepResult) until the
//   file is in place: a cancel comes either before (nothing at the path
//   changes) or after (the save has happened). A writer that never asks has
//   put its file in place all the same.
#pragma once

#include "io/PictureMetadata.h"
#include "io/PictureSaver.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace velk {

class TDocumentSave {
public:
    using TWriter = std::function<void(const TBitmap32& Picture, const QString& FileName,
                                       const TSavePictureOptions& Options)>;
    using TDeepWriter = std::function<void(const TBitmap64& Picture, const QString& FileName,
                                           const TSavePictureOptions& Options)>;

    // Deep null: an 8-bit Document, copied here (std::bad_alloc before
    // anything is written). Metadata null: the file gets none.
    TDocumentSave(const TBitmap32& Document, std::shared_ptr<const TBitmap64> Deep, const TPictureMetadata* Metadata);

    // On the worker: writes the picture to FileName with Writer, or a deep
    // one with DeepWriter. Options' Metadata, MetadataWarnings and KeepResult
    // are this save's; the writer's exception goes on to the caller.
    void Write(const TWriter& Writer, const TDeepWriter& DeepWriter, const QString& FileName,
               TSavePictureOptions Options);
    // After a wait that was given up: true when the save had already put its
    // file in place (it has happened); else it will not, and returns false.
    bool CancelUnlessCommitted();
    // What of the metadata the file did not take; read once the worker has ended.
    const QStringList& MetadataWarnings() const { return Warnings; }

private:
    std::mutex Lock;
    // Under Lock.
    bool Cancelled = false;
    bool Committed = false;
    TBitmap32 Picture;
    std::shared_ptr<const TBitmap64> Deep;
    TPictureMetadata Metadata;
    QStringList Warnings;
};

} // namespace velk
