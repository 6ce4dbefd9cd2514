// The application-wide screen cursor, as a hint that overrides the cursor of
// every control while it is set.
//
// Rules:
// - crDefault means no override: each control shows its own cursor again.
//   Any other value shows over the whole application until crDefault.
// - At most one override is held, whatever the sequence of calls, so one
//   crDefault always brings the controls' own cursors back.
#pragma once

namespace velk {

enum TCursor : int { crDefault = 0, crCross = -3, crHandPoint = -21, crSizeAll = -22 };

void SetScreenCursor(TCursor Cursor);
TCursor ScreenCursor();

} // namespace velk
