// The structure of a GIF file, checked before a decoder sees it: a GIF
// decoder that meets the end of its data early, or a code it does not know,
// reports success and fills the rest of the picture, so a cut or corrupt
// file would open as another picture.
//
// Rules:
// - The signature (GIF87a or GIF89a), the logical screen descriptor, every
//   colour table, every image descriptor and extension with the whole chain
//   of its data sub-blocks, and the trailer must all be present, in order,
//   and hold at least one image. Bytes after the trailer are ignored.
// - An image's LZW minimum code size must be 2 to 8 (1 for GIF87a's
//   monochrome writers is allowed too), as decoders accept.
// - Each image's LZW code stream is followed (the pixels are not made):
//   every code must be one the decoder knows then, and the codes must give
//   all the image's pixels before its end code or the end of its data.
// - Throws TGifStructureError with what is wrong and where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace velk {

class TGifStructureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void CheckGifStructure(const std::uint8_t* Data, std::size_t Size);

} // namespace velk
