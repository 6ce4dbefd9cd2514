/*
 * Keeps the states in one line with a cursor, Current, on the state being shown. Every Record call
 * builds a TState and ends in Append, which numbers it, cuts off the states after the cursor and
 * trims the oldest ones to the byte limit. Undo and Redo only move the cursor, so the caller must
 * follow them with RestorePicture or RestoreDeepPicture to get pixels. Those two hand over to each
 * other by the depth of the current state. A correction's tables lead straight from its load, so
 * restoring takes one pass however many corrections came before.
 */
#include "imaging/PictureHistory.h"

#include "platform/PictureBudget.h"

#include <set>

namespace velk {

namespace {

std::uint64_t PixelBytes(const TBitmap32& Picture) { return std::uint64_t(Picture.PixelCount()) * 4; }

// Stops at UINT64_MAX instead of wrapping, so a huge total cannot look small enough to fit the
// limit.
std::uint64_t SaturatedSum(std::uint64_t A, std::uint64_t B) { return B > UINT64_MAX - A ? UINT64_MAX : A + B; }

// Having no tables is what marks an 8-bit load; ChannelCount is not consulted.
bool IsLoad(const TVelkLut& Tables) { return Tables.Tables.empty(); }

std::uint64_t DeepLoadBytes(const TBitmap64& Picture) { return std::uint64_t(Picture.PixelCount()) * DeepPixelBytes; }

} // namespace

// Each call makes a new bitmap object, and BytesHeld tells loads apart by that object's address.
std::shared_ptr<const TBitmap32> TPictureHistory::Shared(const TBitmap32& Picture)
{
    auto Copy = std::make_shared<TBitmap32>();
    Copy->Assign(Picture);
    return Copy;
}

TPictureHistory::TState TPictureHistory::Named(const std::string& What, const std::string& Tag)
{
    TState State;
    State.What = What;
    State.Tag = Tag;
    return State;
}

void TPictureHistory::Clear()
{
    States.clear();
    Current = 0;
}

int TPictureHistory::RecordPicture(const TBitmap32& Picture, const std::string& What, const std::string& Tag,
                                   std::uint64_t AvailableBytes)
{
    TState State = Named(What, Tag);
    State.Load = Shared(Picture);
    return Append(std::move(State), &Picture, nullptr, AvailableBytes);
}

// Deep must not be null: a state without DeepLoad is taken for an 8-bit one, and its Load would
// then be read.
int TPictureHistory::RecordDeepPicture(const std::shared_ptr<TBitmap64>& Deep, const std::string& What,
                                       const std::string& Tag, std::uint64_t AvailableBytes)
{
    TState State = Named(What, Tag);
    State.DeepLoad = Deep;
    return Append(std::move(State), nullptr, Deep, AvailableBytes);
}

int TPictureHistory::RecordDeepCorrection(const TDeepLut& Tables, const std::shared_ptr<TBitmap64>& Deep,
                                          const std::string& What, const std::string& Tag,
                                          std::uint64_t AvailableBytes)
{
    if (States.empty() || !States[Current].DeepLoad)
        return RecordDeepPicture(Deep, What, Tag, AvailableBytes);
    // Before refers into States and is used only until Append, which may drop that state. The
    // copied DeepLoad pointer keeps the load alive regardless.
    const TState& Before = States[Current];
    TState State = Named(What, Tag);
    State.DeepLoad = Before.DeepLoad;
    State.DeepTables.Red.resize(DeepLevels);
    State.DeepTables.Green.resize(DeepLevels);
    State.DeepTables.Blue.resize(DeepLevels);
    const bool FromLoad = !Before.DeepTables.Built();
    for (int Level = 0; Level < DeepLevels; ++Level) {
        // The new table is read at the level the earlier one gave: if 1000 became 1200 before and
        // Tables turns 1200 into 900, entry 1000 is stored as 900. Straight after a load the
        // earlier level is Level itself.
        State.DeepTables.Red[Level] = Tables.Red[FromLoad ? Level : Before.DeepTables.Red[Level]];
        State.DeepTables.Green[Level] = Tables.Green[FromLoad ? Level : Before.DeepTables.Green[Level]];
        State.DeepTables.Blue[Level] = Tables.Blue[FromLoad ? Level : Before.DeepTables.Blue[Level]];
    }
    return Append(std::move(State), nullptr, Deep, AvailableBytes);
}

int TPictureHistory::RecordCorrection(const TVelkLut& Tables, const TBitmap32& Document, const std::string& What,
                                      const std::string& Tag, std::uint64_t AvailableBytes)
{
    if (States.empty() || States[Current].DeepLoad)
        return RecordPicture(Document, What, Tag, AvailableBytes);
    const TState& Before = States[Current];
    TState State = Named(What, Tag);
    State.Load = Before.Load;
    // Three tables suffice, as ApplyLut reads no more; a fourth one in the caller's Tables is not
    // kept.
    State.Tables.Tables.assign(3, std::vector<std::uint8_t>(256));
    State.Tables.ChannelCount = 3;
    for (int C = 0; C < 3; ++C)
        for (int Level = 0; Level < 256; ++Level) {
            const int Earlier = IsLoad(Before.Tables) ? Level : Before.Tables.Tables[C][Level];
            State.Tables.Tables[C][Level] = Tables.Tables[C][Earlier];
        }
    return Append(std::move(State), &Document, nullptr, AvailableBytes);
}

int TPictureHistory::Append(TState State, const TBitmap32* Document, const std::shared_ptr<TBitmap64>& Deep,
                            std::uint64_t AvailableBytes)
{
    // Clear leaves NextId alone, so ids stay unique across it, and starting at 1 keeps 0 free for
    // an empty history.
    State.Id = NextId++;
    // With Current at 1 of four states, states 2 and 3 go. An empty deque is skipped because
    // begin() + 1 would lie past its end.
    if (!States.empty())
        States.erase(States.begin() + std::ptrdiff_t(Current) + 1, States.end());
    States.push_back(std::move(State));
    Current = States.size() - 1;
    int Dropped = 0;
    // The total is taken anew each round because dropping a state frees pixels only when no later
    // state uses the same load. Current is the last index here, so with two or more states it can
    // be lowered without wrapping.
    while (States.size() > 1 && BytesHeld() > AvailableBytes) {
        States.pop_front();
        --Current;
        ++Dropped;
    }
    TState& Lone = States.back();
    // A lone correction would hold its load besides the current picture. Taking the current
    // picture as its load and clearing the tables releases the old load; the total may still
    // exceed the limit, but nothing more can go.
    if (States.size() == 1 && !IsLoadState(Lone) && BytesHeld() > AvailableBytes) {
        if (Deep) {
            Lone.DeepLoad = Deep;
            Lone.DeepTables = TDeepLut();
        } else {
            Lone.Load = Shared(*Document);
            ClearLut(Lone.Tables);
        }
    }
    return Dropped;
}

bool TPictureHistory::Undo()
{
    // Current is unsigned, so stepping back from 0 would wrap.
    if (!CanUndo())
        return false;
    --Current;
    return true;
}

bool TPictureHistory::Redo()
{
    if (!CanRedo())
        return false;
    ++Current;
    return true;
}

std::string TPictureHistory::UndoName() const { return CanUndo() ? States[Current].What : std::string(); }

std::string TPictureHistory::RedoName() const { return CanRedo() ? States[Current + 1].What : std::string(); }

void TPictureHistory::RestorePicture(TBitmap32& Document) const
{
    if (States.empty()) {
        Document.SetSize(0, 0);
        return;
    }
    const TState& State = States[Current];
    if (State.DeepLoad) {
        // Only the reduced picture is wanted here; the 16-bit one made on the way is released on
        // return.
        std::shared_ptr<TBitmap64> Deep;
        RestoreDeepPicture(Deep, Document);
        return;
    }
    if (IsLoad(State.Tables)) {
        Document.Assign(*State.Load);
        return;
    }
    TBitmap32 Remade;
    ApplyLut(State.Tables, *State.Load, Remade);
    Document.TakePixels(Remade);
}

void TPictureHistory::RestoreDeepPicture(std::shared_ptr<TBitmap64>& Deep, TBitmap32& Document) const
{
    if (States.empty() || !States[Current].DeepLoad) {
        // Document comes first: if remaking it throws, Deep has not been reset yet.
        RestorePicture(Document);
        Deep.reset();
        return;
    }
    const TState& State = States[Current];
    // Without tables the caller receives the load itself, not a copy, so the history and the
    // caller then hold the same bitmap.
    std::shared_ptr<TBitmap64> Picture = State.DeepLoad;
    if (State.DeepTables.Built()) {
        Picture = std::make_shared<TBitmap64>();
        ApplyDeepLut(State.DeepTables, *State.DeepLoad, *Picture);
    }
    TBitmap32 Reduced;
    ReduceToBitmap32(*Picture, Reduced);
    Document.TakePixels(Reduced);
    // Moving the pointer cannot fail, so once Document has its new pixels Deep is sure to follow.
    Deep = std::move(Picture);
}

bool TPictureHistory::IsLoadState(const TState& State)
{
    return State.DeepLoad ? !State.DeepTables.Built() : IsLoad(State.Tables);
}

const std::string& TPictureHistory::Tag() const
{
    // Gives the returned reference something lasting to name when there is no state; otherwise it
    // is good only while the current state is kept.
    static const std::string None;
    return States.empty() ? None : States[Current].Tag;
}

std::uint64_t TPictureHistory::CurrentId() const { return States.empty() ? 0 : States[Current].Id; }

std::uint64_t TPictureHistory::BytesHeld() const
{
    if (States.empty())
        return 0;
    const TState& Now = States[Current];
    // Tables never change a picture's size, so the load's sides are also those of the current
    // picture.
    const int Width = Now.DeepLoad ? Now.DeepLoad->Width() : Now.Load->Width();
    const int Height = Now.DeepLoad ? Now.DeepLoad->Height() : Now.Load->Height();
    std::uint64_t Bytes = PictureBytesNeeded(std::uint64_t(Width), std::uint64_t(Height));
    // Sets, so that a load shared by a run of corrections counts once. With a 1000 x 1000 8-bit
    // load and a correction current, the load adds 4,000,000 bytes to the current picture's cost.
    std::set<const TBitmap32*> Loads;
    std::set<const TBitmap64*> DeepLoads;
    for (const TState& State : States) {
        if (State.DeepLoad)
            DeepLoads.insert(State.DeepLoad.get());
        else
            Loads.insert(State.Load.get());
    }
    // A current load is the document itself.
    if (IsLoadState(Now)) {
        // The pointer of the other depth is null and was never inserted, so erasing it does
        // nothing.
        Loads.erase(Now.Load.get());
        DeepLoads.erase(Now.DeepLoad.get());
    }
    for (const TBitmap32* Load : Loads)
        Bytes = SaturatedSum(Bytes, PixelBytes(*Load));
    for (const TBitmap64* Load : DeepLoads)
        Bytes = SaturatedSum(Bytes, DeepLoadBytes(*Load));
    return Bytes;
}

} // namespace velk
