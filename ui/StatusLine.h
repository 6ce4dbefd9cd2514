// What the main window's status bar says: the status line under the viewer
// and the passing messages beside it.
//
// Rules:
// - The line is the document's file name (when it has one), the picture's
//   size in pixels, its depth ("8-bit" or "16-bit") and the viewer's zoom
//   ("100 %", "6.25 %", "Fit 37 %": the share of the width shown, rounded
//   ties to even), three spaces apart; empty while the viewer shows no picture.
// - The messages say what the history had to drop, and why.
#pragma once

#include "platform/PictureBudget.h"

#include <QString>

namespace velk {

class TImage32;

// The status line for Viewer showing the document of FileName; Deep: a
// 16-bit document.
QString StatusLineText(const TImage32& Viewer, const QString& FileName, bool Deep);

// The oldest Dropped (> 0) steps of the undo history went to stay within Budget.
QString DroppedStepsMessage(int Dropped, const TPictureBudget& Budget);

} // namespace velk
