// The byte streams libpng reads and writes through: a file's bytes in
// memory, read from the start, and a sink that takes the bytes as they are
// made. Shared by the 8-bit and 16-bit PNG readers and writers.
//
// Rules:
// - The stream is what png_set_read_fn / png_set_write_fn are given as their
//   io pointer; the error pointer given to png_create_*_struct is its Error
//   (io/PngErrors.h), so a failure's message lands beside it.
// - Reading past the end is an error ("the file ends early"); so is a read
//   once the source's Cancelled says yes ("cancelled", and Stopped is set);
//   a sink that refuses bytes is one too, and sets SinkFailed.
#pragma once

#include "io/PngErrors.h"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velk {

using TByteSink = std::function<bool(const void* Data, std::size_t Size)>;

struct TPngSource {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t At = 0;
    TPngError Error;
    const std::function<bool()>* Cancelled = nullptr; // asked before each piece libpng takes
    bool Stopped = false;                             // Cancelled said yes
};

struct TPngSink {
    const TByteSink* Write = nullptr;
    bool SinkFailed = false;
    TPngError Error;
};

// The read callback of a TPngSource.
void OnPngRead(png_structp Png, png_bytep Out, png_size_t Count);
// The write and flush callbacks of a TPngSink.
void OnPngWrite(png_structp Png, png_bytep Data, png_size_t Size);
void OnPngFlush(png_structp Png);

} // namespace velk
