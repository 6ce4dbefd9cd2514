// OK of the Curves dialog on a deep (16-bit) document of the main window:
// its 16-bit pixels through the 16-bit tables of the last preview step, and
// the 8-bit document made again as their reduction (CorrectDeepPicture).
//
// Rules:
// - Tables that map every level of red, green and blue to itself change
//   nothing: the document stays, sharing what it shared.
// - The 16-bit pixels are corrected in place while the document alone holds
//   them; a save (or the history) that still holds them keeps them as they
//   are, and Deep becomes a corrected copy.
// - Everything that allocates comes first: std::bad_alloc leaves Deep and
//   Document as they were. Document's change notification is raised.
#pragma once

#include "imaging/DeepLut.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap64.h"

#include <memory>

namespace velk {

// True when the tables changed the document.
bool CorrectDeepDocument(const TDeepLut& Tables, std::shared_ptr<TBitmap64>& Deep, TBitmap32& Document);

} // namespace velk
