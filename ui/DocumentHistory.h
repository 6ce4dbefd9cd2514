// The main window's undo history: what a load, an OK of "Curves..." and a
// save record of the document, and what "Undo" and "Redo" bring back. The
// states themselves are kept by TPictureHistory (imaging/PictureHistory.h).
//
// Rules:
// - Each load and each OK that changed the pixels is a state, tagged with
//   the document's file. Undo and redo give back the state's picture byte
//   for byte (a deep document's 16-bit pixels and their reduction as OK made
//   them), and the file: its name, and what the file had when it was loaded
//   in this run (its metadata, with the colour profile the viewer shows it
//   in, and whether it stores grey levels only). States of 8-bit and 16-bit
//   documents follow one another in one history, so undo and redo cross
//   from a file of one depth to a file of the other.
// - The history remembers the document it last knew by sharing its pixels:
//   a document set from outside (as tests do) no longer shares them, and
//   becomes a state of its own before the next correction or a save.
// - Steps that would leave the memory budget (CurrentPictureBudget) go
//   oldest first, and the status bar says so. The Undo and Redo buttons are
//   enabled while there is a step to take.
// - Changed: the current state is not the one last loaded or saved, so an
//   undo back to that one leaves nothing unsaved.
#pragma once

#include "imaging/DeepLut.h"
#include "imaging/GR32_VelkLutLib.h"
#include "imaging/PictureHistory.h"
#include "io/PictureMetadata.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QPushButton;
class QStatusBar;
class QWidget;

namespace velk {

class TDocumentHistory {
public:
    // A file loaded in this run, as the states of that file bring it back.
    struct TFile {
        QString Name;
        TPictureMetadata Metadata;
        bool GreySource = false; // see TSavePictureOptions::GreySource
    };

    // Failures are reported over Window, messages shown in Messages.
    TDocumentHistory(QWidget* Window, QStatusBar* Messages, QPushButton* UndoButton, QPushButton* RedoButton);

    // A load of File: Picture, with Deep its 16-bit pixels (null for an
    // 8-bit one), becomes the current state, the one last loaded or saved.
    void RecordLoad(const TBitmap32& Picture, const std::shared_ptr<TBitmap64>& Deep, const TFile& File);
    // An OK: Picture is ApplyLut(Tables) of the current state's picture.
    void RecordCorrection(const TVelkLut& Tables, const TBitmap32& Picture, const QString& FileName);
    // An OK on a deep document: Deep is ApplyDeepLut(Tables) of the current
    // state's 16-bit pixels, Picture its reduction.
    void RecordDeepCorrection(const TDeepLut& Tables, const std::shared_ptr<TBitmap64>& Deep,
                              const TBitmap32& Picture, const QString& FileName);
    // Records Picture, unless it is the document the history last knew (see the rules).
    void KeepDocument(const TBitmap32& Picture, const QString& FileName);
    // A save of Picture succeeded: it is now the state last saved.
    void RecordSave(const TBitmap32& Picture, const QString& FileName);
    bool Changed() const { return States.CurrentId() != SavedStateId; }

    // Step back or forward and put that state's pictures into Picture and
    // Deep (CurrentFile then says whose they are); false when there is no
    // step, or when its picture could not be remade (reported; the history
    // and the pictures stay as they were).
    bool Undo(TBitmap32& Picture, std::shared_ptr<TBitmap64>& Deep);
    bool Redo(TBitmap32& Picture, std::shared_ptr<TBitmap64>& Deep);
    // The file of the current state (a document set from outside: its name only).
    TFile CurrentFile() const;

    const TPictureHistory& Steps() const { return States; }

private:
    // Picture has become the current state, Dropped of the oldest going for
    // it: the history knows it, and the status bar says what went.
    void Recorded(const TBitmap32& Picture, int Dropped);
    void ShowButtons();
    // Undo (Back) or Redo, and the restore of the state stepped to.
    bool Step(bool Back, TBitmap32& Picture, std::shared_ptr<TBitmap64>& Deep);

    QWidget* Window;
    QStatusBar* Messages;
    QPushButton* UndoButton;
    QPushButton* RedoButton;
    TPictureHistory States;
    // The document as the history last knew it (shared pixels), and the id
    // of the state last loaded or saved.
    TBitmap32 KnownDocument;
    std::uint64_t SavedStateId = 0;
    // Each file loaded in this run, by name, for the states of that file.
    QHash<QString, TFile> Files;
};

} // namespace velk
