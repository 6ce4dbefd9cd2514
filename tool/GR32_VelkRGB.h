// A colour as three fractions of full intensity, 0.0 to 1.0: the ramp colour
// of a colour bar.
#pragma once

namespace velk {

struct TDoubleRGB {
    double R = 0.0;
    double G = 0.0;
    double B = 0.0;
};

// Value := (R, G, B), stored as given.
void SetRGB(TDoubleRGB& Value, double R, double G, double B);

} // namespace velk
