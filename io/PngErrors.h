// libpng's errors as the PNG reader and writer take them.
//
// Rules:
// - An error's message is kept in a plain buffer (200 bytes, cut to fit)
//   and libpng longjmps back to the setjmp of the caller's frame, so that
//   no C++ exception ever crosses libpng; the caller turns the message into
//   its own exception once libpng has returned.
// - Warnings are dropped: a file libpng reads or writes with a warning is
//   good.
#pragma once

#include <png.h>

namespace velk {

struct TPngError {
    char Message[200] = "";
};

// The error and warning callbacks: the error pointer given to
// png_create_read_struct or png_create_write_struct is a TPngError.
void OnPngError(png_structp Png, png_const_charp Message);
void OnPngWarning(png_structp Png, png_const_charp Message);

} // namespace velk
