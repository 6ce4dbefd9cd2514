// Every way to write a bitmap, by name: its pixel accessors, its drawing,
// its canvas, block copies, resizing, taking and assigning pixels, and the
// lookup-table passes. Tests of what a write must do to bitmaps that share
// pixels run them all.
#pragma once

#include "imaging/GR32_VelkLutLib.h"
#include "platform/Bitmap32.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velk_testing {

// A table that inverts red and blue and keeps green.
inline velk::TVelkLut InvertingLut()
{
    velk::TVelkLut Lut;
    Lut.Tables.assign(3, std::vector<std::uint8_t>(256));
    for (int J = 0; J < 256; ++J) {
        Lut.Tables[0][std::size_t(J)] = std::uint8_t(255 - J);
        Lut.Tables[1][std::size_t(J)] = std::uint8_t(J);
        Lut.Tables[2][std::size_t(J)] = std::uint8_t(255 - J);
    }
    Lut.ChannelCount = 3;
    return Lut;
}

struct TWriter {
    std::string Name;
    std::function<void(velk::TBitmap32&)> Write;
};

// The picture the block copies, the assignment and the table pass from
// another bitmap take their pixels from.
inline const velk::TBitmap32& OtherPicture()
{
    static const std::unique_ptr<velk::TBitmap32> Picture = [] {
        auto B = std::make_unique<velk::TBitmap32>(9, 5);
        B->Clear(0xFF123456);
        return B;
    }();
    return *Picture;
}

inline std::vector<TWriter> Writers()
{
    return {
        {"ScanLineRow", [](velk::TBitmap32& B) { B.ScanLine(B.Height() / 2)[1] = 0xFF00FF00; }},
        {"Bits", [](velk::TBitmap32& B) { B.Bits()[0] = 0xFFABCDEF; }},
        {"SetPixel", [](velk::TBitmap32& B) { B.SetPixel(B.Width() - 1, B.Height() - 1, 0x80FFFFFF); }},
        {"BitsForOverwrite",
         [](velk::TBitmap32& B) { std::fill_n(B.BitsForOverwrite(), B.PixelCount(), 0xFF0000FF); }},
        {"Line", [](velk::TBitmap32& B) { B.Line(0, 0, B.Width(), B.Height(), 0xFFFF0000); }},
        {"FillRect", [](velk::TBitmap32& B) { B.FillRect(1, 1, 4, 3, 0xFF00FFFF); }},
        {"FrameRect", [](velk::TBitmap32& B) { B.FrameRect(0, 0, B.Width(), B.Height(), 0xFF0F0F0F); }},
        {"Clear", [](velk::TBitmap32& B) { B.Clear(0xFF777777); }},
        {"DrawPart", [](velk::TBitmap32& B) { B.Draw(2, 1, OtherPicture()); }},
        {"DrawOverTheWhole", [](velk::TBitmap32& B) { B.Draw(-1, -1, OtherPicture()); }},
        {"SetSize", [](velk::TBitmap32& B) { B.SetSize(B.Width() + 1, B.Height()); }},
        {"SetSizeForOverwrite",
         [](velk::TBitmap32& B) {
             B.SetSizeForOverwrite(3, 2);
             std::fill_n(B.Bits(), B.PixelCount(), 0xFF010203);
         }},
        {"CanvasFillRect",
         [](velk::TBitmap32& B) {
             B.Canvas().Brush.Color = 0xFF445566;
             B.Canvas().FillRect({1, 0, 3, 4});
         }},
        {"CanvasPie",
         [](velk::TBitmap32& B) {
             B.Canvas().Brush.Color = 0xFF993311;
             B.Canvas().Pie(0, 0, B.Width(), B.Height(), 0, 0, B.Width(), 0);
         }},
        {"CanvasArc", [](velk::TBitmap32& B) { B.Canvas().Arc(0, 0, B.Width(), B.Height(), 0, 0, 0, 0); }},
        {"ApplyLutInPlace", [](velk::TBitmap32& B) { velk::ApplyLut(InvertingLut(), B, B); }},
        {"ApplyLutFromOther", [](velk::TBitmap32& B) { velk::ApplyLut(InvertingLut(), OtherPicture(), B); }},
        {"ApplyLutRows", [](velk::TBitmap32& B) { velk::ApplyLutRows(InvertingLut(), B, B, 1, 2); }},
        {"AssignOther", [](velk::TBitmap32& B) { B.Assign(OtherPicture()); }},
        {"TakePixels",
         [](velk::TBitmap32& B) {
             velk::TBitmap32 Fresh(4, 4);
             Fresh.Clear(0xFF202020);
             B.TakePixels(Fresh);
         }},
    };
}

} // namespace velk_testing
