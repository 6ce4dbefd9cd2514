/*
 * Feeds libpng from memory and passes on the bytes it makes. A cancel or a refused write sets its
 * flag before png_error, which does not return.
 */
#include "io/PngStreams.h"

#include <cstring>

namespace velk {

void OnPngRead(png_structp Png, png_bytep Out, png_size_t Count)
{
    auto* Source = static_cast<TPngSource*>(png_get_io_ptr(Png));
    if (Source->Cancelled && *Source->Cancelled && (*Source->Cancelled)()) {
        Source->Stopped = true;
        png_error(Png, "cancelled");
    }
    // Subtracted because At never exceeds Size, whereas At + Count could overflow.
    if (Count > Source->Size - Source->At)
        png_error(Png, "the file ends early");
    std::memcpy(Out, Source->Data + Source->At, Count);
    Source->At += Count;
}

void OnPngWrite(png_structp Png, png_bytep Data, png_size_t Size)
{
    auto* Sink = static_cast<TPngSink*>(png_get_io_ptr(Png));
    if (!(*Sink->Write)(Data, Size)) {
        Sink->SinkFailed = true;
        png_error(Png, "the bytes could not be written");
    }
}

void OnPngFlush(png_structp) {}

} // namespace velk
