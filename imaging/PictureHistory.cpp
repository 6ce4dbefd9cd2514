#include "imaging/PictureHistory.h"

#include "platform/PictureBudget.h"

#include <set>

namespace velk {

namespace {

std::uint64_t PixelBytes(const TBitmap32& Picture) { return std::uint64_t(Picture.PixelCount()) * 4; }

std::uint64_t SaturatedSum(std::uint64_t A, std::uint64_t B) { return B > UINT64_MAX - A ? UINT64_MAX : A + B; }

bool IsLoad(const TVelkLut& Tables) { return Tables.Tables.empty(); }

} // namespace

std::shared_ptr<const TBitmap32> TPictureHistory::Shared(const TBitmap32& Picture)
{
    auto Copy = std::make_shared<TBitmap32>();
    Copy->Assign(Picture);
    return Copy;
}

void TPictureHistory::Clear()
{
    States.clear();
    Current = 0;
}

int TPictureHistory::RecordPicture(const TBitmap32& Picture, const std::string& What, const std::string& Tag,
                                   std::uint64_t AvailableBytes)
{
    return Append(TState{Shared(Picture), TVelkLut(), What, Tag, 0}, Picture, AvailableBytes);
}

int TPictureHistory::RecordCorrection(const TVelkLut& Tables, const TBitmap32& Document, const std::string& What,
                                      const std::string& Tag, std::uint64_t AvailableBytes)
{
    if (States.empty())
        return RecordPicture(Document, What, Tag, AvailableBytes);
    const TState& Before = States[Current];
    TState State{Before.Load, TVelkLut(), What, Tag, 0};
    State.Tables.Tables.assign(3, std::vector<std::uint8_t>(256));
    State.Tables.ChannelCount = 3;
    for (int C = 0; C < 3; ++C)
        for (int Level = 0; Level < 256; ++Level) {
            const int Earlier = IsLoad(Before.Tables) ? Level : Before.Tables.Tables[C][Level];
            State.Tables.Tables[C][Level] = Tables.Tables[C][Earlier];
        }
    return Append(std::move(State), Document, AvailableBytes);
}

int TPictureHistory::Append(TState State, const TBitmap32& Document, std::uint64_t AvailableBytes)
{
    State.Id = NextId++;
    if (!States.empty())
        States.erase(States.begin() + std::ptrdiff_t(Current) + 1, States.end());
    States.push_back(std::move(State));
    Current = States.size() - 1;
    int Dropped = 0;
    while (States.size() > 1 && BytesHeld() > AvailableBytes) {
        States.pop_front();
        --Current;
        ++Dropped;
    }
    TState& Lone = States.back();
    if (States.size() == 1 && !IsLoad(Lone.Tables) && BytesHeld() > AvailableBytes) {
        Lone.Load = Shared(Document);
        ClearLut(Lone.Tables);
    }
    return Dropped;
}

bool TPictureHistory::Undo()
{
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
    if (IsLoad(State.Tables)) {
        Document.Assign(*State.Load);
        return;
    }
    TBitmap32 Remade;
    ApplyLut(State.Tables, *State.Load, Remade);
    Document.TakePixels(Remade);
}

const std::string& TPictureHistory::Tag() const
{
    static const std::string None;
    return States.empty() ? None : States[Current].Tag;
}

std::uint64_t TPictureHistory::CurrentId() const { return States.empty() ? 0 : States[Current].Id; }

std::uint64_t TPictureHistory::BytesHeld() const
{
    if (States.empty())
        return 0;
    const TState& Now = States[Current];
    std::uint64_t Bytes =
        PictureBytesNeeded(std::uint64_t(Now.Load->Width()), std::uint64_t(Now.Load->Height()));
    std::set<const TBitmap32*> Loads;
    for (const TState& State : States)
        Loads.insert(State.Load.get());
    // A current load is the document itself.
    if (IsLoad(Now.Tables))
        Loads.erase(Now.Load.get());
    for (const TBitmap32* Load : Loads)
        Bytes = SaturatedSum(Bytes, PixelBytes(*Load));
    return Bytes;
}

} // namespace velk
