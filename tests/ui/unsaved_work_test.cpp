// No work thrown away: a correction kept with OK and not saved since is
// asked about before the window closes or another picture replaces it
// (opened or dropped); Save saves first and goes on only when that
// succeeded, Discard goes on, Cancel keeps everything; a close while a save
// runs waits for the save and then closes; nothing is asked when nothing
// changed.
#include "ui_fixture.h"

#include "io/PictureSaver.h"
#include "io/PictureLoader.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <functional>

namespace velk::test {
namespace {

class UnsavedWorkTest : public TShownWindowFixture {
protected:
    void SetUp() override
    {
        TShownWindowFixture::SetUp();
        Main->SaveChangesQuestion.Run = [this](QWidget*, const QString& Name) {
            Asked << Name;
            return Answer;
        };
        Main->SavePictureDialog.Run = [this](QWidget*, const QStringList&, QString&) { return SaveChoice; };
        Main->OpenPictureDialog.Run = [this](QWidget*) { return OpenChoice; };
        First = WriteBitmap(QStringLiteral("first.bmp"), 24, 16, 0xFF336699);
        Second = WriteBitmap(QStringLiteral("second.bmp"), 24, 16, 0xFF102030);
        ASSERT_TRUE(Main->OpenPicture(First));
    }

    // "Curves...", a drag on the graph, OK: the document holds the correction.
    void CorrectAndKeep()
    {
        RunCurvesDialog([&] {
            EditCurves();
            Dialog->btbtnOK->click();
        });
        ASSERT_NE(Main->DocumentBitmap->Pixel(0, 0), 0xFF336699u);
        ASSERT_TRUE(Main->HasUnsavedCorrection());
    }

    QString First, Second;
    QStringList Asked;
    TSaveChangesQuestion::TAnswer Answer = TSaveChangesQuestion::Cancel;
    QString SaveChoice, OpenChoice;
};

// The three ways the document can go.
struct TWay {
    const char* Name;
    std::function<void(UnsavedWorkTest&, TfrmMain&, const QString& Other)> Go;
    // Whether the document went: the window closed, or the other picture is the document.
    bool Went(const TfrmMain& Main, const QString& Other) const
    {
        return std::string(Name) == "Close" ? !Main.isVisible() : Main.DocumentFileName == Other;
    }
};

const TWay Ways[] = {
    {"Close", [](UnsavedWorkTest&, TfrmMain& Main, const QString&) { Main.close(); }},
    {"Open",
     [](UnsavedWorkTest&, TfrmMain& Main, const QString&) { Main.btnOpenBitmap->click(); }},
    {"Drop",
     [](UnsavedWorkTest&, TfrmMain& Main, const QString& Other) { Main.OpenDropped({QUrl::fromLocalFile(Other)}); }},
};

struct TAnswerCase {
    const char* Name;
    TSaveChangesQuestion::TAnswer Answer;
    bool SaveChosen; // the save dialog gives a file (else it is cancelled)
    bool GoesOn;
    bool Saved;
};

const TAnswerCase Answers[] = {
    {"Cancel", TSaveChangesQuestion::Cancel, true, false, false},
    {"Discard", TSaveChangesQuestion::Discard, true, true, false},
    {"Save", TSaveChangesQuestion::Save, true, true, true},
    {"SaveButTheSaveDialogIsCancelled", TSaveChangesQuestion::Save, false, false, false},
};

class UnsavedWorkAnswer : public UnsavedWorkTest,
                          public ::testing::WithParamInterface<std::tuple<TWay, TAnswerCase>> {};

TEST_P(UnsavedWorkAnswer, IsAskedAboutOnceAndTheAnswerIsFollowed)
{
    const TWay& Way = std::get<0>(GetParam());
    const TAnswerCase& Case = std::get<1>(GetParam());
    CorrectAndKeep();
    const TColor32 Corrected = Main->DocumentBitmap->Pixel(0, 0);
    Answer = Case.Answer;
    const QString SavedPath = Folder.filePath(QStringLiteral("kept.png"));
    SaveChoice = Case.SaveChosen ? SavedPath : QString();
    OpenChoice = Second;
    Way.Go(*this, *Main, Second);
    QCoreApplication::processEvents();

    EXPECT_EQ(Asked, QStringList{QStringLiteral("first.bmp")}) << "the question names the document's file";
    EXPECT_EQ(Way.Went(*Main, Second), Case.GoesOn);
    EXPECT_EQ(QFile::exists(SavedPath), Case.Saved);
    if (Case.Saved) {
        EXPECT_EQ(QImage(SavedPath).pixel(0, 0), Corrected) << "the corrected picture was saved";
    }
    if (!Case.GoesOn) {
        EXPECT_EQ(Main->DocumentBitmap->Pixel(0, 0), Corrected) << "the correction stays";
        EXPECT_TRUE(Main->HasUnsavedCorrection());
        EXPECT_TRUE(Main->isVisible());
    }
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsavedWorkAnswer, ::testing::Combine(::testing::ValuesIn(Ways), ::testing::ValuesIn(Answers)),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name;
                         });

TEST_F(UnsavedWorkTest, NothingIsAskedWhenNothingChangedSinceTheLoadOrTheSave)
{
    // An OK that left the pixels as they were.
    RunCurvesDialog([&] { Dialog->btbtnOK->click(); });
    EXPECT_FALSE(Main->HasUnsavedCorrection());
    ASSERT_TRUE(Main->OpenPicture(Second));
    CorrectAndKeep();
    ASSERT_TRUE(Main->SaveDocument(Folder.filePath(QStringLiteral("saved.bmp"))));
    EXPECT_FALSE(Main->HasUnsavedCorrection());
    ASSERT_TRUE(Main->OpenPicture(First));
    CorrectAndKeep();
    Answer = TSaveChangesQuestion::Discard;
    ASSERT_TRUE(Main->OpenPicture(Second)) << "asked, and discarded";
    EXPECT_FALSE(Main->HasUnsavedCorrection()) << "the new picture holds no correction";
    Asked.clear();
    Main->close();
    EXPECT_FALSE(Main->isVisible());
    EXPECT_TRUE(Asked.isEmpty());
}

TEST_F(UnsavedWorkTest, AFailedSaveDoesNotGoOn)
{
    CorrectAndKeep();
    Answer = TSaveChangesQuestion::Save;
    SaveChoice = Folder.filePath(QStringLiteral("no/such/folder/kept.png"));
    Main->close();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(Main->HasUnsavedCorrection());
    ASSERT_EQ(Failures.size(), 1) << "the failed save is reported";
    EXPECT_TRUE(Failures[0].contains(QStringLiteral("kept.png"))) << Failures[0].toStdString();
}

// Closing during a save once gave the save up: no file, no word.
TEST_F(UnsavedWorkTest, ACloseWhileASaveRunsWaitsForTheSaveWithItsProgressShownAndThenCloses)
{
    CorrectAndKeep();
    const TColor32 Corrected = Main->DocumentBitmap->Pixel(0, 0);
    const auto Held = Gate;
    Main->PictureWriter = [Held](const TBitmap32& Picture, const QString& FileName, const TSavePictureOptions& Options) {
        Held->Wait();
        SavePicture(Picture, FileName, Options);
    };
    const QString Target = Folder.filePath(QStringLiteral("kept.png"));
    bool StillOpen = false, ProgressShown = false;
    QTimer::singleShot(0, Main, [&] {
        Main->close();
        QTest::qWait(TfrmMain::ProgressDelayMs + 100);
        StillOpen = Main->isVisible();
        ProgressShown = Main->pnlProgress->isVisible();
        Gate->Open();
    });
    EXPECT_TRUE(Main->SaveDocument(Target, "png"));
    EXPECT_TRUE(StillOpen);
    EXPECT_TRUE(ProgressShown);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main->isVisible()) << "the close comes once the save has ended";
    EXPECT_TRUE(Asked.isEmpty()) << "the correction was saved";
    EXPECT_EQ(QImage(Target).pixel(0, 0), Corrected);
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
}

// A load is no work of the user's: a close gives it up at once, without
// waiting for the reader.
TEST_F(UnsavedWorkTest, ACloseWhileALoadRunsGivesTheLoadUpAtOnce)
{
    const auto Held = Gate;
    Main->PictureReader = [Held](const QString& FileName, const TLoadOptions& Options) {
        Held->Wait();
        return LoadPicture(FileName, Options);
    };
    QTimer::singleShot(0, Main, [&] {
        Main->close();
        // Should the close not end the wait, the reader is let go later on.
        QTimer::singleShot(2000, [Held] { Held->Open(); });
    });
    EXPECT_FALSE(Main->OpenPicture(Second)) << "the load was given up";
    EXPECT_FALSE(Main->isVisible());
    EXPECT_EQ(Main->DocumentFileName.toStdString(), First.toStdString());
}

} // namespace
} // namespace velk::test
