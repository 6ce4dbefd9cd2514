/*
 * Stores three colour components in the caller's structure, unclamped and unscaled.
 */
#include "tool/GR32_VelkRGB.h"

namespace velk {

void SetRGB(TDoubleRGB& Value, double R, double G, double B)
{
    Value.R = R;
    Value.G = G;
    Value.B = B;
}

} // namespace velk
