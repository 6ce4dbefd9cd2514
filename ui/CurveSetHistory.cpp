/*
 * Turns a changed curve set into an undo step with its own full copies. RecordCurveSetStep
 * compares, advances Committed and pushes; undo and redo pass a stored copy to Restore.
 */
#include "ui/CurveSetHistory.h"

#include <QUndoStack>

#include <cstring>
#include <utility>

namespace velk {

TCurveSetStep::TCurveSetStep(const QString& What, const TCurveSet& Before, const TCurveSet& After,
                             TRestoreCurveSet Restorer)
    : QUndoCommand(What), CurvesBefore(Before), CurvesAfter(After), Restore(std::move(Restorer))
{
}

void TCurveSetStep::undo() { Restore(CurvesBefore); }

void TCurveSetStep::redo()
{
    // Pushed after the edit is done: only a later redo puts it back.
    if (Pushed)
        Restore(CurvesAfter);
    Pushed = true;
}

void RecordCurveSetStep(QUndoStack& History, TCurveSet& Committed, const TCurveSet& Now, const QString& What,
                        const TRestoreCurveSet& Restore)
{
    if (std::memcmp(&Now, &Committed, sizeof(TCurveSet)) == 0)
        return;
    const TCurveSet Before = Committed;
    Committed = Now;
    // The stack takes ownership of the step and calls its redo at once, which here only sets
    // Pushed.
    History.push(new TCurveSetStep(What, Before, Committed, Restore));
}

} // namespace velk
