// The undo history of the Curves dialog: every completed edit is one step on
// a QUndoStack holding the whole curve set before and after it, so an undo or
// a redo puts back a whole curve set, whatever the edit was.
//
// Rules:
// - A step is recorded after its edit is done, and only when the curve set
//   differs from the one of the last completed edit.
// - Recording changes nothing (QUndoStack's redo at the push is skipped);
//   a later undo or redo hands the curve set of that moment to Restore,
//   which puts it back in the dialog.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"

#include <QString>
#include <QUndoCommand>

#include <functional>

class QUndoStack;

namespace velk {

using TRestoreCurveSet = std::function<void(const TCurveSet& Curves)>;

class TCurveSetStep : public QUndoCommand {
public:
    TCurveSetStep(const QString& What, const TCurveSet& Before, const TCurveSet& After, TRestoreCurveSet Restorer);
    void undo() override;
    void redo() override;

private:
    const TCurveSet CurvesBefore;
    const TCurveSet CurvesAfter;
    const TRestoreCurveSet Restore;
    bool Pushed = false;
};

// Pushes a step named What from Committed (the curve set of the last
// completed edit) to Now when the two differ; Committed becomes Now.
void RecordCurveSetStep(QUndoStack& History, TCurveSet& Committed, const TCurveSet& Now, const QString& What,
                        const TRestoreCurveSet& Restore);

} // namespace velk
