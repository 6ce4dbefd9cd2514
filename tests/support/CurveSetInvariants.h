// What every graph edit keeps true of a curve set, for the random sessions
// against the editing unit and against the dialog.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velk_testing {

// Every occupied slot's own entry holds its Y, unless another occupied slot
// shares its X (then the later slot's stamp wins); no X outside -1..255.
inline ::testing::AssertionResult PointsAreOnTheCurve(const velk::TCurveSet& Curves, int Channel)
{
    using namespace velk;
    for (int C = 0; C < CurveChannelCount; ++C)
        for (int I = 0; I < CurvePointSlots; ++I) {
            const TCurvePoint& P = Curves.Points[C][I];
            if (P.X < -1 || P.X > 255)
                return ::testing::AssertionFailure() << "channel " << C << " slot " << I << " holds x " << P.X;
        }
    const TCurvePoint* Points = Curves.Points[Channel];
    for (int I = 0; I < CurvePointSlots; ++I) {
        if (Points[I].X == EmptySlot)
            continue;
        if (Points[I].Y < 0 || Points[I].Y > 255)
            return ::testing::AssertionFailure() << "slot " << I << " holds y " << Points[I].Y;
        bool Shared = false;
        for (int J = 0; J < CurvePointSlots; ++J)
            Shared |= J != I && Points[J].X == Points[I].X;
        if (!Shared && Curves.Curve[Channel][Points[I].X] != Points[I].Y)
            return ::testing::AssertionFailure()
                   << "slot " << I << " at (" << Points[I].X << ", " << Points[I].Y << ") but the curve holds "
                   << int(Curves.Curve[Channel][Points[I].X]);
    }
    return ::testing::AssertionSuccess();
}

inline bool SameCurve(const velk::TCurveSet& A, const velk::TCurveSet& B, int Channel)
{
    return std::memcmp(A.Curve[Channel], B.Curve[Channel], velk::CurveLevels) == 0;
}

inline bool SameCurveSet(const velk::TCurveSet& A, const velk::TCurveSet& B)
{
    return std::memcmp(&A, &B, sizeof(velk::TCurveSet)) == 0;
}

inline int UsedSlots(const velk::TCurveSet& Curves, int Channel)
{
    int Count = 0;
    for (const velk::TCurvePoint& P : Curves.Points[Channel])
        Count += P.X != velk::EmptySlot;
    return Count;
}

} // namespace velk_testing
