// The main window's history of the document: every kept correction and
// every load is a state, and undo and redo step between them.
//
// Rules:
// - The states are pictures in the order they were made; one of them is the
//   current one, the document. A state is a copy that shares its pixels with
//   the document it was taken from (copy on write), so the current state
//   costs no memory beyond the document's own.
// - Recording a state drops every state after the current one (what was
//   undone cannot be redone once a new state is made), then appends it.
// - Memory: the current picture costs what the budget counts for any
//   picture (PictureBytesNeeded); every other state costs its pixels. When a
//   new state leaves that above the budget, the oldest states go until it
//   fits or only the current one is left; Record says how many went.
// - Each state carries a tag of the caller's (the file it came from, ...) and
//   an id no other state of the history had, so a caller can tell whether the
//   document is the one it last saved, also after undo and redo.
#pragma once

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
    // Appends Picture (shared, not copied) as the current state, named What
    // ("Curves", "Open"), with Tag. Returns how many of the oldest states were
    // dropped to stay within AvailableBytes.
    int Record(const TBitmap32& Picture, const std::string& What, const std::string& Tag,
               std::uint64_t AvailableBytes);

    bool CanUndo() const { return Current > 0; }
    bool CanRedo() const { return Current + 1 < States.size(); }
    // Steps back or forward; false (and nothing changes) when there is nothing to step to.
    bool Undo();
    bool Redo();
    // What the step that Undo would undo made, and what Redo would redo.
    std::string UndoName() const;
    std::string RedoName() const;

    // The current state: its picture, tag and id (0 when there is no state).
    bool Empty() const { return States.empty(); }
    const TBitmap32& Picture() const;
    const std::string& Tag() const;
    std::uint64_t CurrentId() const;
    std::size_t Size() const { return States.size(); }

    // The bytes the states hold by the rules above.
    std::uint64_t BytesHeld() const;

private:
    struct TState {
        std::unique_ptr<TBitmap32> Picture;
        std::string What;
        std::string Tag;
        std::uint64_t Id = 0;
    };
    std::deque<TState> States;
    std::size_t Current = 0;
    std::uint64_t NextId = 1;
};

} // namespace velk
