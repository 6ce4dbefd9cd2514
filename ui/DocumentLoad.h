// A picture file read for the main window on a worker thread: everything the
// document and the viewer take over, made in memory of its own before the
// window changes anything, so that a failed or cancelled load changes nothing.
//
// Rules:
// - Read runs on the worker and touches no widget. A 16-bit picture comes
//   as Deep with Picture its rounded reduction (ReduceToBitmap32); an 8-bit
//   one leaves Deep null. View is the viewer's copy of Picture (shared pixels).
// - A reader that gives no picture fails the load like one that throws.
#pragma once

#include "io/PictureLoader.h"
#include "io/PictureMetadata.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace velk {

struct TDocumentLoad {
    using TReader = std::function<TLoadedPicture(const QString& FileName, const TLoadOptions& Options)>;

    std::unique_ptr<TBitmap32> Picture;
    std::unique_ptr<TBitmap64> Deep;
    TBitmap32 View;
    TPictureMetadata Metadata;
    bool GreySource = false;
    std::vector<std::uint8_t> Profile; // the file's ICC profile, for the viewer

    // Reads FileName with Reader, asking it for the metadata and whether
    // the file is grey too. Throws what Reader throws, or TPictureLoadError.
    void Read(const TReader& Reader, const QString& FileName);
};

// The message for a load of FileName that failed with Failure: the loader's
// own errors as they are (they name the file and the cause), others with the file named.
QString FailureToOpen(const QString& FileName, const std::exception& Failure);

} // namespace velk
