// Every curve set an editing session can make saves and loads back as it
// was: thousands of random sessions (pointer edits, free-hand strokes, kind
// and channel switches, the precise steps, resets, undos and loads), each
// saved and read again along the way and at its end.
#include "io/CurveFile.h"

#include "tests/support/CurveSetInvariants.h"
#include "tests/support/RandomEditing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace velk;

namespace {

using velk_testing::SameCurveSet;
using velk_testing::TRandomEditing;

bool SlotsOutOfXOrder(const TCurveSet& Curves)
{
    for (int C = 0; C < 4; ++C)
        if (!PointsRiseFromSlotToSlot(Curves.Points[C]))
            return true;
    return false;
}

// The JSON file gives back the set record for record, and writes the same
// bytes again; a .acv file, where one can be written, the same curves (the
// same pixels), else nothing with a reason.
::testing::AssertionResult SavesAndLoadsBack(const TCurveSet& Curves)
{
    const QByteArray Json = CurveJson(Curves);
    TCurveSet Back;
    try {
        Back = ParseCurveJson(Json);
    } catch (const TCurveFileError& E) {
        return ::testing::AssertionFailure() << "the saved file is refused: " << E.what();
    }
    if (!SameCurveSet(Curves, Back))
        return ::testing::AssertionFailure() << "the loaded set differs";
    if (CurveJson(Back) != Json)
        return ::testing::AssertionFailure() << "saved again, the file differs";
    QByteArray Acv;
    try {
        Acv = CurveAcv(Curves);
    } catch (const TCurveFileError&) {
        return ::testing::AssertionSuccess(); // refused with its reason: nothing written
    }
    const TCurveSet FromAcv = ParseAcv(Acv);
    for (int C = 0; C < 4; ++C)
        if (std::memcmp(FromAcv.Curve[C], Curves.Curve[C], CurveLevels) != 0)
            return ::testing::AssertionFailure() << "the .acv file gives channel " << C << " another curve";
    return ::testing::AssertionSuccess();
}

TEST(CurveFileRoundTrip, ThousandsOfRandomEditingSessionsSaveAndLoadBackTheSameSet)
{
    const unsigned FirstSeed = 20270103;
    const int Sessions = 3000;
    int OutOfOrder = 0, AcvWritten = 0, Loads = 0;
    TBitmap32 Picture(4, 4);
    for (int Session = 0; Session < Sessions; ++Session) {
        const unsigned Seed = FirstSeed + unsigned(Session);
        SCOPED_TRACE(::testing::Message() << "seed " << Seed);
        TVelkCurvesTool32 Tool(Picture);
        TRandomEditing Editing(Tool, Seed);
        // "Load Curves..." of what was saved just now.
        Editing.Load = [&](const TCurveSet& Now) {
            ++Loads;
            return ParseCurveJson(CurveJson(Now));
        };
        bool WentOutOfOrder = false;
        for (int Step = 0; Step < 80; ++Step) {
            Editing.Step();
            // Saved now and then, and whenever the slots are out of x order.
            const bool Unordered = SlotsOutOfXOrder(Tool.Curves);
            WentOutOfOrder = WentOutOfOrder || Unordered;
            if (Unordered || Step % 20 == 19) {
                ASSERT_TRUE(SavesAndLoadsBack(Tool.Curves)) << "step " << Step;
            }
        }
        Editing.EndDrag();
        ASSERT_TRUE(SavesAndLoadsBack(Tool.Curves));
        OutOfOrder += WentOutOfOrder;
        try {
            CurveAcv(Tool.Curves);
            ++AcvWritten;
        } catch (const TCurveFileError&) {
        }
    }
    // The sessions reach the layouts that matter, and both outcomes of .acv.
    EXPECT_GT(OutOfOrder, Sessions / 20);
    EXPECT_GT(AcvWritten, Sessions / 20);
    EXPECT_GT(Loads, Sessions / 2);
}

} // namespace
