// 16-bit PNG through libpng: the reader that keeps a file's 16-bit samples
// for a deep document, and the writer that saves one at 16 bits.
//
// Rules:
// - PngHasSixteenBitSamples reads only the header's bit depth; a file too
//   short or damaged for that answers false (the 8-bit reader then refuses it).
// - DecodeDeepPng reads 16-bit files of every colour type, interlaced or
//   not: grey as equal red, green and blue, a tRNS colour (matched on the
//   16-bit samples) as alpha 0, alpha 65535 where the file has none; no gamma
//   or colour correction. Samples are kept exactly. A damaged file is
//   refused (TPngReadError). The picture's size goes to CheckSize before any
//   pixel memory is allocated; CheckSize throws to refuse it.
// - EncodeDeepPng writes 16-bit grey when every pixel has equal red, green
//   and blue, else 16-bit RGB, each with alpha only when some pixel is not
//   opaque (65535): a reader gives every sample back exactly. Rows are
//   filtered and compressed as the 8-bit writer does (io/PngWriter.h); the
//   bytes go to Write as they are made, and a refused Write, libpng's errors
//   or an empty picture throw TPngWriteError.
// - Qt-free; no exception ever crosses libpng; safe on several threads at once.
#pragma once

#include "io/PngReader.h"
#include "io/PngWriter.h"
#include "platform/Bitmap64.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace velk {

bool PngHasSixteenBitSamples(const std::uint8_t* Data, std::size_t Size);

// Cancelled as DecodePng's: once it says yes, the decode gives nullptr.
std::unique_ptr<TBitmap64> DecodeDeepPng(const std::uint8_t* Data, std::size_t Size,
                                         const std::function<void(int Width, int Height)>& CheckSize,
                                         const std::function<bool()>& Cancelled = {});

void EncodeDeepPng(const TBitmap64& Picture, const TByteSink& Write, int CompressionLevel = 3);

} // namespace velk
