// Curve files: our JSON format gives back the same curve set entry for
// entry, hand-written files load, .acv files read and write as the format
// defines, and every bad file is refused with a message naming the fault
// (and, from the file routines, the file).
#include "io/CurveFile.h"
#include "tests/support/CurveSets.h"
#include "tests/support/QtFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <functional>
#include <string>

using namespace velk;

namespace {

using velk_testing::WriteWholeFile;

using velk_testing::IdentitySet;

// A set in every state the dialog can leave: points moved and added, a
// free-hand channel, a channel that turned smooth over a free-hand curve
// without recalculation, a slot a drag emptied (its Y left behind).
TCurveSet EditedSet()
{
    // Points are set before CalculateCurve for value and blue, so their curves match their points.
    // Red and green are left on purpose with curves that their points do not make, which gives the
    // JSON writer both sorts of channel to handle.
    TCurveSet S = IdentitySet();
    S.Points[ccValue][0] = {0, 20};
    S.Points[ccValue][4] = {64, 90};
    S.Points[ccValue][8] = {130, 140};
    S.Points[ccValue][16] = {240, 250};
    CalculateCurve(S, ccValue);
    S.Kind[ccRed] = ckFree;
    for (int I = 0; I < 256; ++I)
        S.Curve[ccRed][I] = std::uint8_t((I * 7) % 256);
    for (int I = 0; I < 256; ++I)
        S.Curve[ccGreen][I] = std::uint8_t(255 - I); // smooth kind, curve not from its points
    S.Points[ccBlue][5] = {77, 33};
    // Only X marks a slot as empty. The Y that stays must survive a save too, because SameSet
    // compares it in empty slots as well.
    S.Points[ccBlue][16].X = EmptySlot;             // emptied by a drag; Y 255 stays
    CalculateCurve(S, ccBlue);
    return S;
}

::testing::AssertionResult SameSet(const TCurveSet& Expected, const TCurveSet& Actual)
{
    // The fields are compared one by one first so that a failure names the channel and the slot or
    // entry.
    for (int C = 0; C < CurveChannelCount; ++C) {
        if (Expected.Kind[C] != Actual.Kind[C])
            return ::testing::AssertionFailure() << "channel " << C << ": kind " << Actual.Kind[C];
        for (int I = 0; I < CurvePointSlots; ++I)
            if (Expected.Points[C][I].X != Actual.Points[C][I].X || Expected.Points[C][I].Y != Actual.Points[C][I].Y)
                return ::testing::AssertionFailure() << "channel " << C << ", slot " << I << ": (" << Actual.Points[C][I].X
                                                     << ", " << Actual.Points[C][I].Y << "), expected ("
                                                     << Expected.Points[C][I].X << ", " << Expected.Points[C][I].Y << ")";
        for (int I = 0; I < CurveLevels; ++I)
            if (Expected.Curve[C][I] != Actual.Curve[C][I])
                return ::testing::AssertionFailure() << "channel " << C << ", entry " << I << ": " << int(Actual.Curve[C][I])
                                                     << ", expected " << int(Expected.Curve[C][I]);
    }
    // This comes last and covers any byte of the record that the loops above did not compare. It
    // also means that a loaded set has to match the expected one in its whole memory, not only in
    // its visible fields.
    if (std::memcmp(&Expected, &Actual, sizeof(TCurveSet)) != 0)
        return ::testing::AssertionFailure() << "the records differ";
    return ::testing::AssertionSuccess();
}

// Gives the message of the refusal, or an empty string when Parse accepts the bytes. The tests
// search the result for a fault text that is not empty, so an accepted file fails them. An
// exception of another type is not caught here and fails the test by itself.
template <typename TParse>
std::string Refusal(TParse Parse, const QByteArray& Bytes)
{
    try {
        Parse(Bytes);
    } catch (const TCurveFileError& E) {
        return E.what();
    }
    return std::string();
}

// ------------------------------------------------------------ JSON

TEST(CurveJson, WrittenAndReadAgainGivesTheSameSetEntryForEntry)
{
    for (const TCurveSet& S : {IdentitySet(), EditedSet()})
        EXPECT_TRUE(SameSet(S, ParseCurveJson(CurveJson(S))));
}

// The editor leaves slots out of x order (a press takes the slot of its x
// wherever the other points lie; a switch to free-hand and back keeps the
// slots of the points dragged across each other) and two slots on one x.
TEST(CurveJson, SlotsOutOfXOrderAsTheEditorLeavesThemLoadBack)
{
    // Slot 3 gets x = 200 and slot 12 gets x = 30, so x falls from the lower slot to the higher
    // one. In red, slots 5 and 9 share x = 90 with different heights. A loader that sorted or
    // merged points would change the set.
    TCurveSet S = IdentitySet();
    S.Points[ccValue][3] = {200, 40};
    S.Points[ccValue][12] = {30, 180};
    S.Points[ccRed][5] = {90, 20};
    S.Points[ccRed][9] = {90, 220};
    for (int C = 0; C < 4; ++C)
        CalculateCurve(S, C);
    const TCurveSet Back = ParseCurveJson(CurveJson(S));
    EXPECT_TRUE(SameSet(S, Back));
    // Equal bytes on the second save show that loading and saving again does not alter the file.
    EXPECT_EQ(CurveJson(Back), CurveJson(S));
}

TEST(CurveJson, ReadsAsWordsAndWritesCurveEntriesOnlyWhereNeeded)
{
    // The words searched for below include the space after each colon, so they hold the writer to
    // its indented layout. The count of "curve" includes both quotes, so "velk-curves" in the
    // format field is not counted.
    const QString Text = QString::fromUtf8(CurveJson(EditedSet()));
    for (const char* Word : {"\"format\": \"velk-curves\"", "\"version\": 1", "\"value\"", "\"red\"", "\"green\"",
                             "\"blue\"", "\"alpha\"", "\"kind\": \"free\"", "\"kind\": \"smooth\""})
        EXPECT_TRUE(Text.contains(QLatin1String(Word))) << Word;
    // Red (free) and green (curve not from its points) carry entries; the others not.
    EXPECT_EQ(Text.count(QLatin1String("\"curve\"")), 2);
}

TEST(CurveJson, HandWrittenFileLoads)
{
    // The text gives no curve entries, so the loader has to calculate them from the slots. Each
    // channel lists all 17 slots by position: the pair [128, 160] follows one pair and seven nulls
    // and is therefore slot 8.
    const QByteArray Text = R"({
      "format": "velk-curves", "version": 1,
      "channels": {
        "value": { "kind": "smooth", "slots": [[0, 30], null, null, null, null, null, null, null, [128, 160],
                                              null, null, null, null, null, null, null, [255, 240]] },
        "red":   { "kind": "smooth", "slots": [[0, 0], null, null, null, null, null, null, null, null,
                                              null, null, null, null, null, null, null, [255, 255]] },
        "green": { "kind": "smooth", "slots": [[0, 0], null, null, null, null, null, null, null, null,
                                              null, null, null, null, null, null, null, [255, 255]] },
        "blue":  { "kind": "smooth", "slots": [[0, 0], null, null, null, null, null, null, null, null,
                                              null, null, null, null, null, null, null, [255, 255]] },
        "alpha": { "kind": "smooth", "slots": [[0, 0], null, null, null, null, null, null, null, null,
                                              null, null, null, null, null, null, null, [255, 255]] }
      }
    })";
    // The slots not set here keep what IdentitySet puts in them, so a null in the file must load
    // with the same X and the same Y as an empty slot of that set.
    TCurveSet Expected = IdentitySet();
    Expected.Points[ccValue][0] = {0, 30};
    Expected.Points[ccValue][8] = {128, 160};
    Expected.Points[ccValue][16] = {255, 240};
    CalculateCurve(Expected, ccValue);
    EXPECT_TRUE(SameSet(Expected, ParseCurveJson(Text)));
}

// A valid file (EditedSet) with one change made to its JSON: Change gets the
// root object and the channel named Channel.
using TJsonChange = std::function<void(QJsonObject& Root, QJsonObject& Channel)>;

// Change may edit the channel it is given, or Root itself. Qt's JSON objects are handed out as
// copies, so an edit of the channel takes effect only once it is written back into Channels and
// then into Root.
QByteArray Changed(const char* Channel, const TJsonChange& Change)
{
    QJsonObject Root = QJsonDocument::fromJson(CurveJson(EditedSet())).object();
    QJsonObject Channels = Root.value(QLatin1String("channels")).toObject();
    QJsonObject Edited = Channels.value(QLatin1String(Channel)).toObject();
    Change(Root, Edited);
    // The edited channel is put back only if Change left "channels" alone. Otherwise the old copy
    // would overwrite the change: after WithoutChannel("blue") it would bring blue back, and after
    // Top("channels", ...) it would replace the list with the valid object.
    if (Root.contains(QLatin1String("channels")) && Root.value(QLatin1String("channels")).isObject() &&
        Root.value(QLatin1String("channels")).toObject() == Channels) {
        Channels.insert(QLatin1String(Channel), Edited);
        Root.insert(QStringLiteral("channels"), Channels);
    }
    return QJsonDocument(Root).toJson();
}

// Sets slot I of the channel to Value.
TJsonChange Slot(int I, const QJsonValue& Value)
{
    return [=](QJsonObject&, QJsonObject& C) {
        QJsonArray Slots = C.value(QLatin1String("slots")).toArray();
        Slots[I] = Value;
        C.insert(QStringLiteral("slots"), Slots);
    };
}

// Sets entry I of the channel's curve to Value (or, with I = -1, drops the last).
TJsonChange Entry(int I, const QJsonValue& Value)
{
    return [=](QJsonObject&, QJsonObject& C) {
        // This needs a channel whose JSON has a "curve" list. In EditedSet those are red and
        // green; for the others the array would be empty, with no entry to replace or remove.
        QJsonArray Curve = C.value(QLatin1String("curve")).toArray();
        if (I < 0)
            Curve.removeLast();
        else
            Curve[I] = Value;
        C.insert(QStringLiteral("curve"), Curve);
    };
}

// Adds the field or replaces one of that name, so it serves both for wrong values and for unknown
// fields. The lambda keeps the pointer and not the text, so Name must still exist when the change
// is run; the literals used here do.
TJsonChange Field(const char* Name, const QJsonValue& Value)
{
    return [=](QJsonObject&, QJsonObject& C) { C.insert(QLatin1String(Name), Value); };
}

// Works on the root object, so it reaches "format", "version" and also "channels" as a whole. The
// channel given to Changed does not matter then.
TJsonChange Top(const char* Name, const QJsonValue& Value)
{
    return [=](QJsonObject& Root, QJsonObject&) { Root.insert(QLatin1String(Name), Value); };
}

TJsonChange Without(const char* Name)
{
    return [=](QJsonObject&, QJsonObject& C) { C.remove(QLatin1String(Name)); };
}

// The new "channels" object differs from the one Changed started with, so Changed leaves it as it
// is and the channel stays removed.
TJsonChange WithoutChannel(const char* Name)
{
    return [=](QJsonObject& Root, QJsonObject&) {
        QJsonObject Channels = Root.value(QLatin1String("channels")).toObject();
        Channels.remove(QLatin1String(Name));
        Root.insert(QStringLiteral("channels"), Channels);
    };
}

// The file then has two faults, since "red" is missing and "rot" is unknown. The case that uses
// this expects the unknown name to be reported.
TJsonChange RenamedChannel(const char* From, const char* To)
{
    return [=](QJsonObject& Root, QJsonObject&) {
        QJsonObject Channels = Root.value(QLatin1String("channels")).toObject();
        Channels.insert(QLatin1String(To), Channels.take(QLatin1String(From)));
        Root.insert(QStringLiteral("channels"), Channels);
    };
}

// Name becomes part of the test's name, so it must be unique in the table and hold only letters
// and digits. Fault is a piece of the expected message, not the whole of it.
struct TBadJsonCase {
    const char* Name;
    QByteArray Bytes;
    const char* Fault;
};

QJsonArray Pair(int X, int Y) { return QJsonArray{X, Y}; }

// The entries are built before main runs, and they call the JSON writer. An exception thrown while
// the table is being built would end the program before any test could report it. Apart from the
// texts written out in full, each entry starts from a valid file and changes one thing, so the
// message must name that one.
const TBadJsonCase BadJsonCases[] = {
    {"Empty", "", "not a JSON file"},
    {"Truncated", CurveJson(IdentitySet()).left(200), "not a JSON file"},
    {"NotJson", "Curves: value 0 0 255 255", "not a JSON file"},
    {"ListAtTheTop", "[1, 2]", "a JSON list"},
    {"NoFormat", R"({"version": 1})", "\"format\" is missing"},
    {"NoChannels", R"({"format": "velk-curves", "version": 1})", "\"channels\" must be an object"},
    {"WrongFormat", Changed("value", Top("format", "photo-curves")), "not a curve file of this program"},
    {"LaterVersion", Changed("value", Top("version", 2)), "this program reads version 1"},
    {"VersionAsText", Changed("value", Top("version", "1")), "\"version\" is the text \"1\""},
    {"ChannelsAsList", Changed("value", Top("channels", QJsonArray{})), "\"channels\" must be an object"},
    {"MissingChannel", Changed("value", WithoutChannel("blue")), "the channel \"blue\" is missing"},
    {"UnknownChannel", Changed("value", RenamedChannel("red", "rot")), "unknown channel \"rot\""},
    {"ChannelNotAnObject", Changed("alpha", [](QJsonObject& Root, QJsonObject&) {
         // The number goes into Root directly, because the channel parameter is an object and
         // could not be turned into a number. Changed sees that "channels" differs and keeps this
         // version.
         QJsonObject Channels = Root.value(QLatin1String("channels")).toObject();
         Channels.insert(QStringLiteral("alpha"), 7);
         Root.insert(QStringLiteral("channels"), Channels);
     }), "channel \"alpha\" must be an object, not the number 7"},
    {"WrongKind", Changed("red", Field("kind", "hand")), "\"kind\" must be \"smooth\" or \"free\""},
    {"KindAsNumber", Changed("red", Field("kind", 1)), "not the number 1"},
    {"UnknownField", Changed("red", Field("kurve", 1)), "channel \"red\": unknown field \"kurve\""},
    {"NoSlots", Changed("green", Without("slots")), "channel \"green\" has no \"slots\""},
    {"SlotsAsText", Changed("green", Field("slots", "none")), "\"slots\" must be a list of 17 slots"},
    {"SlotsTooFew", Changed("green", Field("slots", QJsonArray{QJsonValue::Null})), "holds 1 slots; it must hold 17"},
    {"SlotOutOfRange", Changed("value", Slot(4, Pair(256, 1))), "channel \"value\", slot 4: x and y must be whole numbers in 0..255"},
    {"SlotYNegative", Changed("value", Slot(4, Pair(64, -3))), "slot 4: x and y must be whole numbers in 0..255"},
    {"SlotFraction", Changed("value", Slot(4, QJsonArray{64.5, 90})), "slot 4: x and y must be whole numbers"},
    {"SlotsTooMany", Changed("green", Field("slots", [] {
         // Eighteen empty slots are one more than fit, the nearest wrong length above 17.
         QJsonArray A;
         for (int I = 0; I < 18; ++I)
             A.append(QJsonValue::Null);
         return A;
     }())), "holds 18 slots; it must hold 17"},
    {"EmptySlotYOutOfRange", Changed("value", Slot(4, Pair(-1, 256))), "slot 4: x and y must be whole numbers in 0..255"},
    {"EmptySlotXOtherThanMinusOne", Changed("value", Slot(4, Pair(-2, 10))), "slot 4: x and y must be whole numbers in 0..255"},
    {"SlotNotAPair", Changed("value", Slot(3, QJsonArray{1})), "slot 3 must be null or [x, y]"},
    {"FreeWithoutCurve", Changed("red", Without("curve")), "channel \"red\" is free-hand but has no \"curve\""},
    {"CurveEntryTooLarge", Changed("red", Entry(1, 300)), "curve entry 1 must be a whole number in 0..255, not the number 300"},
    {"CurveEntryText", Changed("red", Entry(2, "7")), "curve entry 2 must be a whole number in 0..255, not the text \"7\""},
    {"CurveTooShort", Changed("red", Entry(-1, 0)), "must be a list of 256 entries, not 255 entries"},
    {"SmoothWithoutPoints", Changed("blue", Field("slots", QJsonArray{QJsonValue::Null, QJsonValue::Null, QJsonValue::Null,
         QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null,
         QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null,
         QJsonValue::Null, QJsonValue::Null})), "channel \"blue\" is smooth but has no point"},
};

class CurveJsonRefusal : public ::testing::TestWithParam<TBadJsonCase> {};

TEST_P(CurveJsonRefusal, NamesTheFault)
{
    const std::string Message = Refusal(ParseCurveJson, GetParam().Bytes);
    EXPECT_NE(Message.find(GetParam().Fault), std::string::npos) << "message: \"" << Message << "\"";
}

INSTANTIATE_TEST_SUITE_P(Files, CurveJsonRefusal, ::testing::ValuesIn(BadJsonCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ------------------------------------------------------------ .acv

QByteArray Words(std::initializer_list<int> List)
{
    // Each number becomes two bytes, the high one first, as .acv files store them: 300 becomes
    // 0x01 0x2C. Negative numbers and numbers above 65535 would lose their upper bits.
    QByteArray B;
    for (int W : List) {
        B.append(char((W >> 8) & 0xFF));
        B.append(char(W & 0xFF));
    }
    return B;
}

TEST(Acv, ReadsTheCompositeIntoValueAndTheColoursInOrder)
{
    // Composite: (out 10, in 0), (out 128, in 100), (out 250, in 255); red:
    // two points; green: identity; blue: a point between; trailing curve ignored.
    const QByteArray File = Words({4, 5, 3, 10, 0, 128, 100, 250, 255, 2, 0, 30, 255, 200, 2, 0, 0, 255, 255,
                                   3, 0, 0, 100, 60, 255, 255, 2, 0, 0, 255, 255}) + "trailing bytes";
    // After the version and the number of curves, each curve gives its number of points and then
    // the points, output before input. The pair 10, 0 is therefore the point x = 0, y = 10.
    const TCurveSet S = ParseAcv(File);
    TCurveSet Expected = IdentitySet();
    // IdentitySet has end points in slots 0 and 16, which would remain where the file has none, as
    // in red. Y is cleared along with X because SameSet compares both.
    for (int C = 0; C < 4; ++C)
        for (TCurvePoint& P : Expected.Points[C])
            P = {EmptySlot, EmptySlot};
    Expected.Points[ccValue][0] = {0, 10};
    // A point goes to the slot nearest to its input, with slots 16 apart: (100 + 8) / 16 = 6. In
    // the same way 30 goes to slot 2, 200 to slot 13, 60 to slot 4 and 255 to slot 16.
    Expected.Points[ccValue][(100 + 8) / 16] = {100, 128};
    Expected.Points[ccValue][16] = {255, 250};
    Expected.Points[ccRed][2] = {30, 0};
    Expected.Points[ccRed][13] = {200, 255};
    Expected.Points[ccGreen][0] = {0, 0};
    Expected.Points[ccGreen][16] = {255, 255};
    Expected.Points[ccBlue][0] = {0, 0};
    Expected.Points[ccBlue][4] = {60, 100};
    Expected.Points[ccBlue][16] = {255, 255};
    for (int C = 0; C < 4; ++C)
        CalculateCurve(Expected, C);
    EXPECT_TRUE(SameSet(Expected, S));
}

// Inputs 0 and 5 both belong in slot 0, 20 in slot 1: the later points move
// up; the last ones of 17 points at 240.. move down to fit. None is lost.
TEST(Acv, PointsCloserThanTheSlotsTellApartTakeTheNextFreeSlots)
{
    // The inputs are 0, 5 and 20. (5 + 8) / 16 = 0 is taken, so 5 moves to slot 1; (20 + 8) / 16 =
    // 1 is then taken as well, so 20 moves to slot 2.
    const TCurveSet Close = ParseAcv(Words({1, 1, 3, 0, 0, 40, 5, 60, 20}));
    EXPECT_EQ(Close.Points[ccValue][0].X, 0);
    EXPECT_EQ(Close.Points[ccValue][1].X, 5);
    EXPECT_EQ(Close.Points[ccValue][1].Y, 40);
    EXPECT_EQ(Close.Points[ccValue][2].X, 20);
    for (int I = 3; I < CurvePointSlots; ++I)
        EXPECT_EQ(Close.Points[ccValue][I].X, EmptySlot) << "slot " << I;

    // The first 14 inputs, 0 to 208 in steps of 16, each have a slot of their own, 0 to 13. The
    // last three are 253, 254 and 255, which all belong in slot 16, so two of them have to move
    // down into 14 and 15. With 17 points no slot is left empty.
    QByteArray Crowded = Words({1, 1, 17});
    for (int I = 0; I < 17; ++I)
        Crowded += Words({I * 10, I < 14 ? I * 16 : 239 + I});
    const TCurveSet Full = ParseAcv(Crowded);
    for (int I = 0; I < 17; ++I)
        EXPECT_EQ(Full.Points[ccValue][I].X, I < 14 ? I * 16 : 239 + I) << "slot " << I;
}

// Regression: points that a press would have merged (4 and 10) came back
// from a written file in other slots, and a later point overwrote one.
TEST(Acv, WrittenFileReadsBackTheSameSet)
{
    // The inputs are 4, 10, 23 and 250. Both 10 and 23 are nearest to slot 1, so where 23 lands
    // depends on the points before it. Writing and reading must place them alike or the sets
    // differ.
    const TCurveSet S = ParseAcv(Words({4, 1, 4, 1, 4, 3, 10, 61, 23, 0, 250}));
    EXPECT_TRUE(SameSet(S, ParseAcv(CurveAcv(S))));
}

TEST(Acv, ChannelsTheFileLacksAreReset)
{
    const TCurveSet S = ParseAcv(Words({1, 1, 2, 0, 0, 200, 255}));
    const TCurveSet Identity = IdentitySet();
    // The loop runs over alpha too, so neither the colours nor alpha may keep anything but the
    // identity points.
    for (int C = ccRed; C < CurveChannelCount; ++C)
        EXPECT_EQ(std::memcmp(S.Points[C], Identity.Points[C], sizeof S.Points[C]), 0) << C;
    // The last point is output 200 at input 255; a reader that took the two numbers in the other
    // order would fail here.
    EXPECT_EQ(S.Curve[ccValue][255], 200);
}

TEST(Acv, WrittenSmoothCurvesReadBackTheSame)
{
    TCurveSet S = IdentitySet();
    S.Points[ccValue][0] = {0, 30};
    S.Points[ccValue][8] = {128, 100};
    S.Points[ccGreen][3] = {48, 80};
    S.Points[ccBlue][16] = {255, 200};
    // The curves must be calculated before the file is made, because CurveAcv refuses a channel
    // whose curve is not the one its points give.
    for (int C = 0; C < 4; ++C)
        CalculateCurve(S, C);
    const QByteArray File = CurveAcv(S);
    EXPECT_EQ(File.left(4), Words({1, 4}));
    // Seven words make the 14 bytes after the header: three points, then the pairs 30, 0 and 100,
    // 128 and 255, 255, again with the output first.
    EXPECT_EQ(File.mid(4, 14), Words({3, 30, 0, 100, 128, 255, 255}));
    EXPECT_TRUE(SameSet(S, ParseAcv(File)));
}

TEST(Acv, FreeHandChannelOrAlphaCurveCannotBeWritten)
{
    TCurveSet S = IdentitySet();
    // Only the kind changes here and the curve is still the identity, so the kind alone has to be
    // reason enough to refuse.
    S.Kind[ccGreen] = ckFree;
    std::string Message;
    try {
        CurveAcv(S);
    } catch (const TCurveFileError& E) {
        Message = E.what();
    }
    EXPECT_NE(Message.find("the green channel is free-hand"), std::string::npos) << Message;
    EXPECT_NE(Message.find("nothing was written"), std::string::npos) << Message;

    TCurveSet A = IdentitySet();
    // The file written here has four curves, the composite and three colours, with no place for
    // alpha. One entry off the identity is enough to refuse, as it would otherwise be lost without
    // a word.
    A.Curve[ccAlpha][0] = 9;
    EXPECT_THROW(CurveAcv(A), TCurveFileError);
}

// A .acv file holds points in rising input order and no curve entries: a
// set it could not give back is not written at all.
TEST(Acv, PointsOutOfInputOrderOrACurveTheirPointsDoNotMakeAreNotWritten)
{
    TCurveSet Unordered = IdentitySet();
    // Read by slot, the inputs of red are 0, 150, 60 and 255, which do not rise.
    Unordered.Points[ccRed][2] = {150, 90};
    Unordered.Points[ccRed][10] = {60, 180};
    // Calculating the curve leaves the order as the only fault of this set. Turned is the reverse:
    // its points are in order and its curve is wrong.
    CalculateCurve(Unordered, ccRed);
    TCurveSet Turned = IdentitySet(); // smooth again over a free-hand curve, not recalculated
    for (int I = 0; I < 256; ++I)
        Turned.Curve[ccBlue][I] = std::uint8_t(255 - I);
    // The cases refer to the two sets and do not copy them, so both sets must outlive this table.
    const struct {
        const TCurveSet& Set;
        const char* Fault;
    } Cases[] = {{Unordered, "the red channel's points are not in the order of their inputs"},
                 {Turned, "the blue channel's curve is not the one its points calculate"}};
    for (const auto& Case : Cases) {
        std::string Message;
        try {
            CurveAcv(Case.Set);
        } catch (const TCurveFileError& E) {
            Message = E.what();
        }
        EXPECT_NE(Message.find(Case.Fault), std::string::npos) << Message;
        EXPECT_NE(Message.find("nothing was written"), std::string::npos) << Message;
    }
}

// Used like TBadJsonCase: Name ends up in the test's name, and Fault is the part of the message
// that has to appear.
struct TBadAcvCase {
    const char* Name;
    QByteArray Bytes;
    const char* Fault;
};

// Zero bytes matter here, so ThreeBytes gives its length; as a plain literal it would end at its
// first byte. AbsurdPointCount and EighteenPoints stop right after the count, so the count has to
// be checked before the points are read, or the message would speak of a truncated file. Curves
// and points are numbered from 1 in the messages.
const TBadAcvCase BadAcvCases[] = {
    {"Empty", QByteArray(), "the file is truncated: 0 bytes"},
    {"ThreeBytes", QByteArray("\0\1\0", 3), "the file is truncated: 3 bytes"},
    {"WrongMagic", Words({2, 1, 2, 0, 0, 255, 255}), "not a .acv curves file: it begins with version 2"},
    {"JsonText", "{\"format\": 1}", "not a .acv curves file"},
    {"NoCurves", Words({4, 0}), "holds no curves"},
    {"CurveMissing", Words({1, 3, 2, 0, 0, 255, 255}), "curve 2 (red) is missing"},
    {"TruncatedInsideACurve", Words({1, 1, 3, 0, 0, 255}), "truncated inside curve 1 (composite)"},
    {"AbsurdPointCount", Words({1, 1, 65535}), "curve 1 (composite) has 65535 points; at most 17 fit"},
    {"EighteenPoints", Words({1, 2, 2, 0, 0, 255, 255, 18}), "curve 2 (red) has 18 points"},
    {"NoPoints", Words({1, 4, 2, 0, 0, 255, 255, 2, 0, 0, 255, 255, 0}), "curve 3 (green) has no points"},
    {"OutputOutOfRange", Words({1, 1, 2, 256, 0, 255, 255}), "curve 1 (composite), point 1: (output 256, input 0) is out of 0..255"},
    {"InputOutOfRange", Words({1, 2, 2, 0, 0, 255, 255, 2, 0, 0, 9, 300}), "curve 2 (red), point 2: (output 9, input 300)"},
    {"InputsEqual", Words({1, 1, 3, 0, 0, 5, 50, 9, 50}), "point 3: input 50 does not follow input 50"},
    {"InputsDecreasing", Words({1, 4, 2, 0, 0, 1, 1, 2, 0, 0, 1, 1, 2, 0, 0, 1, 1, 2, 0, 200, 1, 100}),
     "curve 4 (blue), point 2: input 100 does not follow input 200"},
};

class AcvRefusal : public ::testing::TestWithParam<TBadAcvCase> {};

TEST_P(AcvRefusal, SaysWhichCurveAndWhy)
{
    const std::string Message = Refusal(ParseAcv, GetParam().Bytes);
    EXPECT_NE(Message.find(GetParam().Fault), std::string::npos) << "message: \"" << Message << "\"";
}

INSTANTIATE_TEST_SUITE_P(Files, AcvRefusal, ::testing::ValuesIn(BadAcvCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ------------------------------------------------------------ files

class CurveFiles : public ::testing::Test {
protected:
    // A fatal failure here keeps the test's body from running, so no test works with paths in a
    // folder that was not made.
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    QString Path(const char* Name) { return Folder.filePath(QString::fromLatin1(Name)); }
    // Each test has a fixture object of its own and so a fresh folder, which is removed with its
    // files when the object is destroyed.
    QTemporaryDir Folder;
};

TEST_F(CurveFiles, FormatFollowsTheExtensionInAnyCase)
{
    const TCurveSet S = EditedSet();
    // EditedSet has a free-hand channel, which only the JSON format can hold; the .ACV file below
    // therefore uses the identity set.
    WriteCurveFile(S, Path("curves.json"));
    EXPECT_TRUE(SameSet(S, ReadCurveFile(Path("curves.json"))));
    WriteCurveFile(IdentitySet(), Path("curves.ACV"));
    QFile File(Path("curves.ACV"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    // Comparing the bytes shows that the capital extension chose the .acv writer. Reading the file
    // back would not show it, as a writer and a reader that both took it for JSON would agree.
    EXPECT_EQ(File.readAll(), CurveAcv(IdentitySet()));
    EXPECT_TRUE(SameSet(IdentitySet(), ReadCurveFile(Path("curves.ACV"))));
}

TEST_F(CurveFiles, MessagesNameTheFileAndTheFault)
{
    ASSERT_TRUE(WriteWholeFile(Path("bad.acv"), Words({1, 1, 18})));
    // Runs Call and gives the message of its refusal, or an empty string if it returns normally,
    // in which case the searches below fail.
    const auto MessageOf = [](auto Call) -> std::string {
        try {
            Call();
        } catch (const TCurveFileError& E) {
            return E.what();
        }
        return std::string();
    };
    const std::string Refused = MessageOf([&] { ReadCurveFile(Path("bad.acv")); });
    EXPECT_NE(Refused.find("Cannot load curves from \"" + Path("bad.acv").toStdString() + "\": curve 1 (composite) has 18 points"),
              std::string::npos) << Refused;
    const std::string Missing = MessageOf([&] { ReadCurveFile(Path("missing.json")); });
    EXPECT_NE(Missing.find("missing.json"), std::string::npos) << Missing;
    // The folders in this path do not exist, so the save has to fail with a message and may not
    // create them.
    const std::string NoFolder = MessageOf([&] { WriteCurveFile(IdentitySet(), Path("no/such/folder.json")); });
    EXPECT_NE(NoFolder.find("Cannot save curves to"), std::string::npos) << NoFolder;
}

// A read of a FIFO would wait for a writer for ever: "Load Curves..." on
// the user-interface thread and apply would hang.
TEST_F(CurveFiles, OnlyRegularFilesAreRead)
{
    // Both extensions are tried, so that neither format has a way to open the file before its type
    // is checked.
    for (const char* Name : {"pipe.json", "pipe.acv"}) {
        ASSERT_EQ(mkfifo(Path(Name).toLocal8Bit().constData(), 0600), 0);
        std::string Message;
        try {
            ReadCurveFile(Path(Name));
        } catch (const TCurveFileError& E) {
            Message = E.what();
        }
        EXPECT_NE(Message.find("Cannot load curves from \"" + Path(Name).toStdString() + "\": not a regular file (a FIFO)"),
                  std::string::npos)
            << Message;
    }
    // This string hides the fixture's Folder inside the function, so the temporary folder has to
    // be reached through this.
    std::string Folder;
    try {
        ReadCurveFile(this->Folder.path());
    } catch (const TCurveFileError& E) {
        Folder = E.what();
    }
    EXPECT_NE(Folder.find("not a regular file"), std::string::npos) << Folder;
}

TEST_F(CurveFiles, RefusedAcvWriteLeavesTheExistingFile)
{
    QFile Existing(Path("old.acv"));
    ASSERT_TRUE(Existing.open(QIODevice::WriteOnly));
    Existing.write("old");
    Existing.close();
    // A free-hand value channel cannot be written as .acv, so the save is refused because of the
    // set and not because of the disk.
    TCurveSet S = IdentitySet();
    S.Kind[ccValue] = ckFree;
    EXPECT_THROW(WriteCurveFile(S, Path("old.acv")), TCurveFileError);
    ASSERT_TRUE(Existing.open(QIODevice::ReadOnly));
    // The old content must still be there, which means the set is checked before the target is
    // opened for writing or replaced.
    EXPECT_EQ(Existing.readAll(), "old");
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.acv")});
}

} // namespace

namespace {

// The fuzzers' seeds are valid files of both formats.
TEST(CurveFileSeeds, EverySeedLoads)
{
    const QDir Seeds(QStringLiteral(VELK_TESTDATA_DIR "/curves"));
    const QStringList Names = Seeds.entryList(QDir::Files);
    // An empty list would let the loop pass without loading anything, so a wrong or missing folder
    // has to fail here.
    ASSERT_GE(Names.size(), 4);
    for (const QString& Name : Names)
        EXPECT_NO_THROW(ReadCurveFile(Seeds.filePath(Name))) << Name.toStdString();
}

} // namespace
