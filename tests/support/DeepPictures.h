// 16-bit pictures for the tests: PNG files of every colour type with levels
// that 8 bits cannot hold, the pixels a reader must give for them, a
// comparison of 16-bit bitmaps that names the first difference, and the
// correction a 16-bit picture must get.
#pragma once

#include "imaging/DeepLut.h"
#include "platform/Bitmap64.h"
#include "tests/support/CurveSets.h"
#include "tests/support/SixteenBitPng.h"

#include <cstdint>
#include <string>

namespace velk_testing {

// Width x Height pixels of ColorType whose samples sweep the whole 16-bit
// range in steps that are no multiple of 257; with Transparent, a tRNS
// colour that pixel (1, 0) has (grey and RGB only).
inline TSixteenBitPng DeepSample(int ColorType, bool Transparent, int Width = 9, int Height = 5)
{
    TSixteenBitPng P;
    P.Width = Width;
    P.Height = Height;
    P.ColorType = ColorType;
    const int N = SamplesPerPixel(ColorType);
    P.Samples.resize(std::size_t(Width) * std::size_t(Height) * std::size_t(N));
    for (std::size_t I = 0; I < P.Samples.size(); ++I)
        P.Samples[I] = std::uint16_t((I * 40503u + 1234u) % 65536u);
    if (N == 2 || N == 4)
        P.Samples[std::size_t(N) - 1] = 0xFFFF; // one opaque pixel among translucent ones
    if (Transparent) {
        P.HasTransparentColour = true;
        const std::uint16_t* Pixel = &P.Samples[std::size_t(N)];
        P.TransparentColour.gray = Pixel[0];
        P.TransparentColour.red = Pixel[0];
        P.TransparentColour.green = N >= 3 ? Pixel[1] : 0;
        P.TransparentColour.blue = N >= 3 ? Pixel[2] : 0;
    }
    return P;
}

// The pixels a PNG reader gives for P: grey as red, green and blue alike,
// the tRNS colour as alpha 0, alpha 65535 where the file has none.
inline velk::TBitmap64 PixelsOf(const TSixteenBitPng& P)
{
    velk::TBitmap64 B(P.Width, P.Height);
    const int N = SamplesPerPixel(P.ColorType);
    const bool Grey = N <= 2;
    for (int Y = 0; Y < P.Height; ++Y)
        for (int X = 0; X < P.Width; ++X) {
            const std::uint16_t* S = &P.Samples[(std::size_t(Y) * std::size_t(P.Width) + std::size_t(X)) * std::size_t(N)];
            velk::TColor64 C = Grey ? velk::Color64(S[0], S[0], S[0]) : velk::Color64(S[0], S[1], S[2]);
            if (N == 2 || N == 4)
                C.A = S[N - 1];
            else if (P.HasTransparentColour &&
                     (Grey ? S[0] == P.TransparentColour.gray
                           : S[0] == P.TransparentColour.red && S[1] == P.TransparentColour.green &&
                                 S[2] == P.TransparentColour.blue))
                C.A = 0;
            B.SetPixel(X, Y, C);
        }
    return B;
}

// Empty when A and B have the same size and pixels; else what differs first.
inline std::string DeepDifference(const velk::TBitmap64& A, const velk::TBitmap64& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return "sizes differ: " + std::to_string(A.Width()) + " x " + std::to_string(A.Height()) + " and " +
               std::to_string(B.Width()) + " x " + std::to_string(B.Height());
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = 0; X < A.Width(); ++X) {
            const velk::TColor64 P = A.Pixel(X, Y), Q = B.Pixel(X, Y);
            if (P != Q)
                return "(" + std::to_string(X) + ", " + std::to_string(Y) + "): " + std::to_string(P.R) + " " +
                       std::to_string(P.G) + " " + std::to_string(P.B) + " " + std::to_string(P.A) + " and " +
                       std::to_string(Q.R) + " " + std::to_string(Q.G) + " " + std::to_string(Q.B) + " " +
                       std::to_string(Q.A);
        }
    return std::string();
}

// An S-curve on Value and a lift on red: smooth, so that levels between the
// 8-bit ones come out between theirs.
inline velk::TCurveSet DeepSCurves()
{
    velk::TCurveSet Set = IdentitySet();
    SetSmoothChannel(Set, velk::ccValue, {{0, 0}, {64, 40}, {192, 220}, {255, 255}});
    SetSmoothChannel(Set, velk::ccRed, {{0, 10}, {128, 150}, {255, 255}});
    return Set;
}

// Picture corrected by Curves as OK corrects a 16-bit document.
inline velk::TBitmap64 CorrectedAtSixteenBits(const velk::TBitmap64& Picture, const velk::TCurveSet& Curves)
{
    velk::TDeepLut Lut;
    velk::BuildDeepLut(Lut, Curves);
    velk::TBitmap64 Result;
    velk::ApplyDeepLut(Lut, Picture, Result);
    return Result;
}

} // namespace velk_testing
