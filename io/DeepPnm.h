// 16-bit netpbm pictures: the reader of binary PGM (P5) and PPM (P6) files
// whose maxval is above 255, and the writer that saves a deep picture as
// P5 or P6 at maxval 65535. Files of maxval 255 and below, and the plain
// (ASCII) kinds, are Qt's plugin's (io/PictureLoader.h).
//
// Rules:
// - The header is netpbm's: the magic "P5" or "P6", then width, height and
//   maxval in decimal, each after whitespace (space, tab, CR, LF, VT, FF)
//   and '#' comments (to the end of the line) in any number, then a single
//   whitespace byte, after which the samples start. A comment right after
//   maxval ends the header with its line, as netpbm's own reader takes it.
// - Samples are big-endian 16-bit words (single bytes when maxval is below
//   256), grey (P5) or red, green, blue (P6), rows top first. Each is scaled
//   to 16 bits exactly, in integers: v * 65535 / maxval rounded to nearest,
//   ties to even (maxval 65535 keeps it as it is). P5 gives equal red,
//   green and blue; alpha is 65535.
// - Refused with TPnmReadError, its message naming the kind of file: a
//   missing or bad header field, width or height 0, maxval 0 or above
//   65535, a sample above maxval (netpbm calls that file invalid), and a
//   file that holds fewer sample bytes than its header declares. Bytes
//   after the last row (netpbm's next picture) are not read.
// - CheckSize receives the picture's size from the header before any pixel
//   memory is allocated, and before the cut check; it throws to refuse it.
// - PGM is written as the grey Qt's 8-bit PGM writer makes of a colour
//   picture, at 16 bits: the luminance Y of the sRGB pixel (its levels
//   decoded by the sRGB curve, weighted 0.2225045, 0.7168786, 0.0606169,
//   the Y row of sRGB's D50 primaries) encoded back by the sRGB curve and
//   rounded to 16 bits, in long double. Alpha is dropped, as netpbm has
//   none; a grey pixel keeps its level exactly.
// - Qt-free; safe on several threads at once.
#pragma once

#include "io/PngStreams.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velk {

class TPnmReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPnmWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TPnmHeader {
    bool Grey = false; // P5; else P6
    int Width = 0;
    int Height = 0;
    unsigned Maxval = 0;
    std::size_t SamplesAt = 0; // the offset of the first sample byte
};

// Whether the file starts with the magic of binary PGM or PPM ("P5", "P6").
bool IsBinaryPnm(const std::uint8_t* Data, std::size_t Size);

// The header of a binary PGM or PPM file; throws TPnmReadError.
TPnmHeader ReadPnmHeader(const std::uint8_t* Data, std::size_t Size);

// The 16-bit level of sample V (0..Maxval), ties to even.
std::uint16_t PnmLevel16(unsigned V, unsigned Maxval);

// The file at 16 bits (the loader gives it those of maxval 256..65535).
// Cancelled is asked between pieces of rows: once it says yes, the decode
// gives nullptr.
std::unique_ptr<TBitmap64> DecodeDeepPnm(const std::uint8_t* Data, std::size_t Size,
                                         const std::function<void(int Width, int Height)>& CheckSize,
                                         const std::function<bool()>& Cancelled = {});

// The same file for an 8-bit caller: each 16-bit level reduced by
// Level8Of16, as ReduceToBitmap32 of DecodeDeepPnm's picture, without the
// 16-bit picture in memory.
std::unique_ptr<TBitmap32> DecodeDeepPnmReduced(const std::uint8_t* Data, std::size_t Size,
                                                const std::function<void(int Width, int Height)>& CheckSize,
                                                const std::function<bool()>& Cancelled = {});

// The PGM grey level of C (see the rules).
std::uint16_t PgmGreyOf(TColor64 C);

// Writes Picture as P5 (Grey) or P6 at maxval 65535; the bytes go to Write
// as they are made. A refused Write or an empty picture throws TPnmWriteError.
void EncodeDeepPnm(const TBitmap64& Picture, bool Grey, const TByteSink& Write);

} // namespace velk
