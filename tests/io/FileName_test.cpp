// File names between bytes and QString: as Qt converts valid names, and
// every other byte kept through the round trip.
#include "io/FileName.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(FileName, ValidNamesConvertAsQtConvertsThem)
{
    const QString Names[] = {
        QStringLiteral("plain.bmp"), QString::fromUtf8("café.png"), QString::fromUtf8("日本語.jpg"),
        QString::fromUtf8("smile \xF0\x9F\x98\x80.gif"),
        QString::fromUcs4(U"\U00010080.bmp"), // its low surrogate, U+DC80, is also an escaped byte's
        QString(),
    };
    for (const QString& Name : Names) {
        EXPECT_EQ(NativeFileName(Name), QFile::encodeName(Name)) << Name.toStdString();
        EXPECT_EQ(FileNameFromNative(QFile::encodeName(Name)), Name) << Name.toStdString();
    }
}

TEST(FileName, EveryByteThatIsNotValidUtf8SurvivesTheRoundTrip)
{
    const struct {
        const char* Name;
        QByteArray Native;
        int Escaped; // bytes that are not valid UTF-8
    } Cases[] = {
        {"Latin-1", QByteArray("caf\xe9.bmp"), 1},
        {"a sequence cut short", QByteArray("half \xc3.bmp"), 1},
        {"an overlong slash", QByteArray("\xc0\xaf.bmp"), 2},
        {"an encoded surrogate", QByteArray("\xed\xa0\x80.bmp"), 3},
        {"past U+10FFFF", QByteArray("\xf4\x90\x80\x80.bmp"), 4},
        {"valid and invalid mixed", QByteArray("\xc3\xa9\xff\xc3\xa9\xfe"), 2},
        {"every high byte", [] {
             QByteArray All;
             for (int B = 0x80; B <= 0xFF; ++B)
                 All.append(char(B));
             return All;
         }(),
         128},
    };
    for (const auto& Case : Cases) {
        const QString Name = FileNameFromNative(Case.Native);
        EXPECT_EQ(NativeFileName(Name), Case.Native) << Case.Name;
        int Escaped = 0;
        for (QChar C : Name)
            if (C.unicode() >= 0xDC80 && C.unicode() <= 0xDCFF)
                ++Escaped;
        EXPECT_EQ(Escaped, Case.Escaped) << Case.Name;
    }
}

} // namespace
} // namespace velk
