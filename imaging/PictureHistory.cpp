#include "imaging/PictureHistory.h"

#include "platform/PictureBudget.h"

namespace velk {

namespace {

std::uint64_t PixelBytes(const TBitmap32& Picture) { return std::uint64_t(Picture.PixelCount()) * 4; }

} // namespace

void TPictureHistory::Clear()
{
    States.clear();
    Current = 0;
}

int TPictureHistory::Record(const TBitmap32& Picture, const std::string& What, const std::string& Tag,
                            std::uint64_t AvailableBytes)
{
    auto Copy = std::make_unique<TBitmap32>();
    Copy->Assign(Picture);
    if (!States.empty())
        States.erase(States.begin() + std::ptrdiff_t(Current) + 1, States.end());
    States.push_back(TState{std::move(Copy), What, Tag, NextId++});
    Current = States.size() - 1;
    int Dropped = 0;
    while (States.size() > 1 && BytesHeld() > AvailableBytes) {
        States.pop_front();
        --Current;
        ++Dropped;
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

const TBitmap32& TPictureHistory::Picture() const
{
    static const TBitmap32 None;
    return States.empty() ? None : *States[Current].Picture;
}

const std::string& TPictureHistory::Tag() const
{
    static const std::string None;
    return States.empty() ? None : States[Current].Tag;
}

std::uint64_t TPictureHistory::CurrentId() const { return States.empty() ? 0 : States[Current].Id; }

std::uint64_t TPictureHistory::BytesHeld() const
{
    std::uint64_t Bytes = 0;
    for (std::size_t I = 0; I < States.size(); ++I) {
        const TBitmap32& Picture = *States[I].Picture;
        const std::uint64_t Cost =
            I == Current ? PictureBytesNeeded(std::uint64_t(Picture.Width()), std::uint64_t(Picture.Height()))
                         : PixelBytes(Picture);
        Bytes = Cost > UINT64_MAX - Bytes ? UINT64_MAX : Bytes + Cost;
    }
    return Bytes;
}

} // namespace velk
