// What the Curves dialog needs of the window it edits a picture for, and all
// it may touch there: the picture, the counts made ahead, where the preview
// goes and what the viewer shows. The main window implements it.
//
// Rules:
// - The host owns the document and the preview bitmap for the whole run; the
//   dialog never writes the document.
// - The preview step (MapPreview) maps the whole picture through the tool's
//   curves into the preview bitmap and gives the viewer a copy of it.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "imaging/GR32_VelkHistogramLib.h"
#include "platform/Bitmap32.h"
#include "tool/GR32_VelkCurvesToolLib.h"

#include <memory>

namespace velk {

class TCurvesDialogHost {
public:
    // The picture a showing edits; null when there is none.
    virtual const TBitmap32* CurvesDocument() const = 0;
    // The document's histogram counted ahead, or null (see TCountedPicture).
    virtual std::unique_ptr<TVelkHistogram32> TakeDocumentCounts() = 0;
    // A press on the graph: the release maps the preview, whose pixels may be
    // shared with the document or the view; have its own memory by then.
    virtual void PreparePreview() = 0;
    virtual void MapPreview(TVelkCurvesTool32& Tool) = 0;
    // The dialog's view boxes: false shows the document instead of the
    // preview; the live preview shows the document through Curves until the
    // next preview step.
    virtual void ShowPreviewOrDocument(bool Preview) = 0;
    virtual void ShowLivePreview(const TCurveSet& Curves) = 0;

protected:
    ~TCurvesDialogHost() = default;
};

} // namespace velk
