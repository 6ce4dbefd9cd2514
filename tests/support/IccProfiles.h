// ICC profiles made with Little CMS for the tests and benchmarks of the
// colour-managed view: sRGB as Little CMS builds it, and a wide-gamut RGB
// (the Adobe RGB (1998) primaries, gamma 563/256) that sRGB screens must
// convert from.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace velk_testing {

inline std::vector<std::uint8_t> SavedProfile(cmsHPROFILE Profile)
{
    cmsUInt32Number Size = 0;
    cmsSaveProfileToMem(Profile, nullptr, &Size);
    std::vector<std::uint8_t> Bytes(Size);
    cmsSaveProfileToMem(Profile, Bytes.data(), &Size);
    cmsCloseProfile(Profile);
    return Bytes;
}

inline std::vector<std::uint8_t> SrgbProfile() { return SavedProfile(cmsCreate_sRGBProfile()); }

inline std::vector<std::uint8_t> WideGamutProfile()
{
    const cmsCIExyY White = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE Primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* Gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* Curves[3] = {Gamma, Gamma, Gamma};
    const auto Bytes = SavedProfile(cmsCreateRGBProfile(&White, &Primaries, Curves));
    cmsFreeToneCurve(Gamma);
    return Bytes;
}

} // namespace velk_testing
