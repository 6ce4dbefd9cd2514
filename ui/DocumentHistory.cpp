/*
 * Keeps the picture states, the document's last known pixels and the id of the last loaded or
 * saved state in step. New states pass through Recorded once States has taken them; undo and redo
 * pass through Step, which restores the pixels before it refreshes the rest. A correction is
 * recorded against the current state, so a document set from outside has to go through
 * KeepDocument first.
 */
#include "ui/DocumentHistory.h"

#include "platform/PictureBudget.h"
#include "ui/FailureBox.h"
#include "ui/StatusLine.h"

#include <QPushButton>
#include <QStatusBar>

namespace velk {

TDocumentHistory::TDocumentHistory(QWidget* FailureWindow, QStatusBar* MessageBar, QPushButton* Undo,
                                   QPushButton* Redo)
    : Window(FailureWindow), Messages(MessageBar), UndoButton(Undo), RedoButton(Redo)
{
}

void TDocumentHistory::RecordLoad(const TBitmap32& Picture, const std::shared_ptr<TBitmap64>& Deep, const TFile& File)
{
    // Loading the same name again replaces its entry, so older states tagged with that name then
    // get the newer metadata too.
    Files[File.Name] = File;
    const std::string Tag = File.Name.toStdString();
    const std::uint64_t Available = CurrentPictureBudget().AvailableBytes;
    Recorded(Picture, Deep ? States.RecordDeepPicture(Deep, "Open", Tag, Available)
                           : States.RecordPicture(Picture, "Open", Tag, Available));
    SavedStateId = States.CurrentId();
}

void TDocumentHistory::RecordCorrection(const TVelkLut& Tables, const TBitmap32& Picture, const QString& FileName)
{
    Recorded(Picture, States.RecordCorrection(Tables, Picture, "Curves", FileName.toStdString(),
                                              CurrentPictureBudget().AvailableBytes));
}

void TDocumentHistory::RecordDeepCorrection(const TDeepLut& Tables, const std::shared_ptr<TBitmap64>& Deep,
                                            const TBitmap32& Picture, const QString& FileName)
{
    Recorded(Picture, States.RecordDeepCorrection(Tables, Deep, "Curves", FileName.toStdString(),
                                                  CurrentPictureBudget().AvailableBytes));
}

void TDocumentHistory::KeepDocument(const TBitmap32& Picture, const QString& FileName)
{
    if (Picture.Empty() || KnownDocument.SharesPixelsWith(Picture))
        return;
    // Read before the picture is recorded: a first state counts as saved, while a later one leaves
    // SavedStateId alone and so shows as changed.
    const bool Fresh = States.Empty();
    Recorded(Picture, States.RecordPicture(Picture, "Open", FileName.toStdString(),
                                           CurrentPictureBudget().AvailableBytes));
    if (Fresh)
        SavedStateId = States.CurrentId();
}

void TDocumentHistory::RecordSave(const TBitmap32& Picture, const QString& FileName)
{
    // Comes first so that a picture the history does not know yet has its own state, and the id
    // taken next belongs to the saved pixels.
    KeepDocument(Picture, FileName);
    SavedStateId = States.CurrentId();
}

void TDocumentHistory::Recorded(const TBitmap32& Picture, int Dropped)
{
    KnownDocument.Assign(Picture);
    if (Dropped > 0)
        Messages->showMessage(DroppedStepsMessage(Dropped, CurrentPictureBudget()));
    ShowButtons();
}

void TDocumentHistory::ShowButtons()
{
    UndoButton->setEnabled(States.CanUndo());
    RedoButton->setEnabled(States.CanRedo());
}

bool TDocumentHistory::Step(bool Back, TBitmap32& Picture, std::shared_ptr<TBitmap64>& Deep)
{
    if (!(Back ? States.Undo() : States.Redo()))
        return false;
    try {
        States.RestoreDeepPicture(Deep, Picture);
    } catch (const std::exception& Failure) {
        ShowFailure(Window, FailureMessage(Failure));
        // The step has already been taken, so the opposite one returns to where it began;
        // KnownDocument and the buttons have not been touched yet.
        Back ? States.Redo() : States.Undo();
        return false;
    }
    KnownDocument.Assign(Picture);
    ShowButtons();
    return true;
}

bool TDocumentHistory::Undo(TBitmap32& Picture, std::shared_ptr<TBitmap64>& Deep) { return Step(true, Picture, Deep); }

bool TDocumentHistory::Redo(TBitmap32& Picture, std::shared_ptr<TBitmap64>& Deep) { return Step(false, Picture, Deep); }

TDocumentHistory::TFile TDocumentHistory::CurrentFile() const
{
    const QString Name = QString::fromStdString(States.Tag());
    // A name without an entry gives a default TFile, so the name is filled in afterwards.
    TFile File = Files.value(Name);
    File.Name = Name;
    return File;
}

} // namespace velk
