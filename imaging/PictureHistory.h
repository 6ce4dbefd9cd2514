// The main window's history of the document: every load and every kept
// correction is a state, and undo and redo step between them, giving back
// each state's picture byte for byte.
//
// Rules:
// - A load's state holds its picture (a copy that shares the pixels). A
//   correction's state holds only the lookup tables that made it from the
//   state before (ApplyLut: each colour component through its own table,
//   alpha kept), composed with that state's own tables, so it remakes its
//   picture from the load before it in one pass, exactly: a table of a table
//   of a level is a level. A run of corrections costs no pixel memory.
// - Recording a state drops every state after the current one (what was
//   undone cannot be redone once a new state is made), then appends it.
// - Memory: the current picture costs what the budget counts for any picture
//   (PictureBytesNeeded); every load picture held besides the document costs
//   its pixels. When a new state leaves that above the budget, the oldest
//   states go until it fits or only the current one is left; a lone current
//   state then keeps the document itself, which costs nothing more. Record
//   says how many states went.
// - Each state carries a tag of the caller's (the file it came from) and an id
//   no other state of the history had, so a caller can tell whether the
//   document is the one it last saved, also after undo and redo.
#pragma once

#include "imaging/GR32_VelkLutLib.h"
#include "platform/Bitmap32.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace velk {

class TPictureHistory {
public:
    // Forgets every state.
    void Clear();
    // A load: Picture (shared, not copied) becomes the current state, named
    // What, with Tag. Returns how many of the oldest states were dropped to
    // stay within AvailableBytes.
    int RecordPicture(const TBitmap32& Picture, const std::string& What, const std::string& Tag,
                      std::uint64_t AvailableBytes);
    // A correction: Document, the new current picture, is ApplyLut(Tables) of
    // the current state's picture (tables 0..2 are read). Returns as RecordPicture.
    int RecordCorrection(const TVelkLut& Tables, const TBitmap32& Document, const std::string& What,
                         const std::string& Tag, std::uint64_t AvailableBytes);

    bool CanUndo() const { return Current > 0; }
    bool CanRedo() const { return Current + 1 < States.size(); }
    // Step back or forward; false (and nothing changes) when there is
    // nothing to step to. RestorePicture then gives the state's picture.
    bool Undo();
    bool Redo();
    // What the step that Undo would undo made, and what Redo would redo.
    std::string UndoName() const;
    std::string RedoName() const;

    // Puts the current state's picture into Document: shared with the load's
    // picture, or remade from it (fresh memory; std::bad_alloc leaves
    // Document as it was). An empty history empties Document.
    void RestorePicture(TBitmap32& Document) const;

    bool Empty() const { return States.empty(); }
    std::size_t Size() const { return States.size(); }
    // The current state's tag and id (0 when there is no state).
    const std::string& Tag() const;
    std::uint64_t CurrentId() const;

    // The bytes the states hold by the rules above.
    std::uint64_t BytesHeld() const;

private:
    struct TState {
        // The load this state is made from, and the tables from it (none: the load itself).
        std::shared_ptr<const TBitmap32> Load;
        TVelkLut Tables;
        std::string What;
        std::string Tag;
        std::uint64_t Id = 0;
    };
    int Append(TState State, const TBitmap32& Document, std::uint64_t AvailableBytes);
    static std::shared_ptr<const TBitmap32> Shared(const TBitmap32& Picture);

    std::deque<TState> States;
    std::size_t Current = 0;
    std::uint64_t NextId = 1;
};

} // namespace velk
