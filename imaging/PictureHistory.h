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
// - A 16-bit load (RecordDeepPicture) keeps its 16-bit picture, counted at 8
//   bytes a pixel like a load's 4, and no 8-bit one: its corrections
//   (RecordDeepCorrection) keep the 16-bit tables composed as the 8-bit ones
//   are, and RestoreDeepPicture remakes the 16-bit picture in one pass of
//   ApplyDeepLut and the 8-bit document as its reduction, as OK made them.
//   The 16-bit pictures are shared with the caller, who changes one in place
//   only while no one else holds it.
// - 8-bit and 16-bit states live in one history, in any order: each state
//   is restored at the depth it was recorded at. A correction of the other
//   depth than the current state's has nothing to be composed with, and is
//   recorded as a load of its picture.
#pragma once

#include "imaging/DeepLut.h"
#include "imaging/GR32_VelkLutLib.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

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
    // the current state's picture (tables 0..2 are read); after a 16-bit
    // state, RecordPicture(Document). Returns as RecordPicture.
    int RecordCorrection(const TVelkLut& Tables, const TBitmap32& Document, const std::string& What,
                         const std::string& Tag, std::uint64_t AvailableBytes);

    // A 16-bit load and a correction of a 16-bit state: Deep is the document's
    // 16-bit picture (shared, not copied), ApplyDeepLut(Tables) of the current
    // state's for a correction (after an 8-bit state, RecordDeepPicture(Deep)).
    // Return as RecordPicture.
    int RecordDeepPicture(const std::shared_ptr<TBitmap64>& Deep, const std::string& What,
                          const std::string& Tag, std::uint64_t AvailableBytes);
    int RecordDeepCorrection(const TDeepLut& Tables, const std::shared_ptr<TBitmap64>& Deep,
                             const std::string& What, const std::string& Tag, std::uint64_t AvailableBytes);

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
    // Puts the current state's pictures into Deep (null for an 8-bit state)
    // and Document (the reduction of a 16-bit one). Both are made aside
    // first: std::bad_alloc leaves them as they were.
    void RestoreDeepPicture(std::shared_ptr<TBitmap64>& Deep, TBitmap32& Document) const;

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
        // A 16-bit state's load (Load is then null) and tables from it (unbuilt: the load itself).
        std::shared_ptr<TBitmap64> DeepLoad;
        TDeepLut DeepTables;
        std::string What;
        std::string Tag;
        std::uint64_t Id = 0;
    };
    // Document or Deep is the new current picture, for a lone state to keep.
    int Append(TState State, const TBitmap32* Document, const std::shared_ptr<TBitmap64>& Deep,
               std::uint64_t AvailableBytes);
    static std::shared_ptr<const TBitmap32> Shared(const TBitmap32& Picture);
    static bool IsLoadState(const TState& State);
    // A state named What with Tag, holding nothing yet.
    static TState Named(const std::string& What, const std::string& Tag);

    std::deque<TState> States;
    std::size_t Current = 0;
    std::uint64_t NextId = 1;
};

} // namespace velk
