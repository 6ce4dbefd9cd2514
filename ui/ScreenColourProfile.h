// The colour profile of a screen, for showing pictures in its colours
// (imaging/ViewColourTransform.h).
//
// Rules:
// - On X11 it is the _ICC_PROFILE property of the root window, which colour
//   management daemons set for the first screen, and _ICC_PROFILE_n for the
//   screen numbered n (Qt's order of screens); read through Qt's X11 native
//   interface and libxcb, on the user-interface thread.
// - Empty, which means sRGB, when the screen has none, when the property
//   cannot be read or is larger than MaxScreenProfileBytes, and on every
//   other platform (Wayland, offscreen).
// - The viewer and the open dialog's preview read it through
//   ReadScreenProfile, which tests point at profiles of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QScreen;

namespace velk {

constexpr std::size_t MaxScreenProfileBytes = std::size_t(64) << 20;

// The profile of Screen (null: the primary screen); empty: sRGB.
std::vector<std::uint8_t> ScreenColourProfile(const QScreen* Screen);

using TScreenProfileReader = std::vector<std::uint8_t> (*)(const QScreen* Screen);
// Screen's profile as the reader set last gives it (ScreenColourProfile by
// default); user-interface thread only.
std::vector<std::uint8_t> ReadScreenProfile(const QScreen* Screen);
// nullptr restores ScreenColourProfile.
void SetScreenProfileReader(TScreenProfileReader Reader);

} // namespace velk
