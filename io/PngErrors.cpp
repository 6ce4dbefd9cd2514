/*
 * Copies libpng's message into the caller's TPngError, then jumps out, so OnPngError never returns
 * to libpng.
 */
#include "io/PngErrors.h"

#include <cstring>

namespace velk {

void OnPngError(png_structp Png, png_const_charp Message)
{
    auto* Error = static_cast<TPngError*>(png_get_error_ptr(Png));
    // The buffer starts zeroed and its last byte stays untouched, which terminates a cut message.
    std::strncpy(Error->Message, Message ? Message : "libpng error", sizeof Error->Message - 1);
    png_longjmp(Png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

} // namespace velk
