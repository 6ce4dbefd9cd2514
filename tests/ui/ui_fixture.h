// Shared helpers of the user-interface tests: the two forms as the program
// start makes them, a sample picture, pointer events delivered the way the
// window system delivers them, and counters of a bitmap's notifications.
#pragma once

#include "engine/GR32_VelkBaseCurvesLib.h"
#include "platform/Bitmap32.h"
#include "tests/support/BitmapAssertions.h"
#include "tests/support/Gate.h"
#include "tests/support/GraphPixels.h"
#include "tests/support/SamplePictures.h"
#include "ui/FailureBox.h"
#include "ui/Image32.h"
#include "ui/Main.h"
#include "ui/ScreenCursor.h"
#include "ui/VelkCurvesDlg.h"
#include "ui/tools/WindowPointer.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace velk::test {

using velk_testing::BitmapDifference;
using velk_testing::CorrectedPicture;
using velk_testing::SamplePicture;

// Counts a bitmap's change notifications for as long as it lives.
class TChangeCounter {
public:
    explicit TChangeCounter(TBitmap32& Watched) : Bitmap(Watched)
    {
        Handle = Bitmap.OnChange.Subscribe([this] { ++Count; });
    }
    ~TChangeCounter() { Bitmap.OnChange.Unsubscribe(Handle); }
    TChangeCounter(const TChangeCounter&) = delete;
    TChangeCounter& operator=(const TChangeCounter&) = delete;

    bool Changed() const { return Count > 0; }
    void Reset() { Count = 0; }
    int Count = 0;

private:
    TBitmap32& Bitmap;
    TNotifyList::Handle Handle = 0;
};

using TPointer = TWindowPointer;

// The two forms as the program start creates them, failures captured
// instead of shown in a modal box.
class TFormsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviousSink = SetFailureSink([this](const QString& Message) { Failures << Message; });
        frmMain = new TfrmMain;
        frmVelkCurves = new TfrmVelkCurves(frmMain);
        Main = frmMain;
        Dialog = frmVelkCurves;
    }
    void TearDown() override
    {
        if (Dialog->isVisible())
            Dialog->done(2);
        delete frmVelkCurves;
        frmVelkCurves = nullptr;
        delete frmMain;
        frmMain = nullptr;
        SetFailureSink(PreviousSink);
        SetScreenCursor(crDefault);
    }

    // Makes Picture the document and shows it, as a successful load does.
    void SetDocument(const TBitmap32& Picture)
    {
        Main->DocumentBitmap->Assign(Picture);
        Main->img32Viewer->Bitmap().Assign(Picture);
        Main->btnVelkCurves->setEnabled(true);
    }

    // Shows the dialog without a modal loop of its own, ready for pointer events.
    void ShowDialog()
    {
        Dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
    }

    // Runs Body inside the modal loop of "Curves..." and returns once the
    // loop has ended. Body must end the showing.
    template <typename TBody>
    void RunCurvesDialog(TBody Body)
    {
        bool Ran = false;
        QTimer::singleShot(0, Dialog, [&] {
            Ran = true;
            Body();
        });
        Main->btnVelkCurves->click();
        ASSERT_TRUE(Ran);
        ASSERT_FALSE(Dialog->isVisible());
    }

    // A drag on the Value curve of the shown dialog, so that the result
    // differs from the document.
    void EditCurves()
    {
        TPointer Pointer(Dialog->img32Graph);
        Pointer.Press(101, 101);
        Pointer.Move(150, 60);
        Pointer.Release(150, 60);
    }

    // Types Value into Box and presses Enter.
    static void Enter(QSpinBox* Box, int Value)
    {
        Box->setFocus();
        Box->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(Box, QString::number(Value));
        QTest::keyClick(Box, Qt::Key_Return);
    }

    // What the main window's viewer shows on the screen.
    QImage Shown() { return Main->img32Viewer->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Empty when Image (Shown) is Expected, each pixel opaque; otherwise the
    // size or the first pixel that differs.
    static std::string ShownDifference(const QImage& Image, const TBitmap32& Expected)
    {
        if (Image.width() != Expected.Width() || Image.height() != Expected.Height())
            return "size differs";
        for (int Y = 0; Y < Expected.Height(); ++Y)
            for (int X = 0; X < Expected.Width(); ++X)
                if (Image.pixel(X, Y) != (Expected.Pixel(X, Y) | 0xFF000000u))
                    return "first difference at (" + std::to_string(X) + ", " + std::to_string(Y) + ")";
        return std::string();
    }

    TCurveSet& Curves() { return Dialog->Session.CurvesTool->Curves; }
    int Channel() { return Dialog->Session.CurvesTool->Channel; }

    TfrmMain* Main = nullptr;
    TfrmVelkCurves* Dialog = nullptr;
    QStringList Failures;
    TFailureSink PreviousSink;
};

// The forms with the sample picture as the document, the dialog shown, and a
// pointer on its graph. A button a failed test left down is let go of first.
class TGraphFixture : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        Picture = SamplePicture();
        SetDocument(*Picture);
        ShowDialog();
        Pointer = std::make_unique<TPointer>(Dialog->img32Graph);
    }
    void TearDown() override
    {
        for (Qt::MouseButton B : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (Pointer->Buttons() & B)
                Pointer->Release(0, 0, B);
        TFormsFixture::TearDown();
    }

    // A click on the graph at (x, output) in curve units: on a smooth channel
    // a new point there, selected.
    void ClickPoint(int X, int Output)
    {
        Pointer->Press(velk_testing::GraphPixelFor(X), velk_testing::GraphPixelFor(255 - Output));
        Pointer->Release(velk_testing::GraphPixelFor(X), velk_testing::GraphPixelFor(255 - Output));
    }

    std::unique_ptr<TBitmap32> Picture;
    std::unique_ptr<TPointer> Pointer;
};

// The forms with the main window shown, a folder for the test's files, and
// a gate at which loads and saves held by a test wait. At the end the gate
// opens and the work on the thread pool ends before the forms go.
class TShownWindowFixture : public TFormsFixture {
protected:
    void SetUp() override
    {
        TFormsFixture::SetUp();
        ASSERT_TRUE(Folder.isValid());
        Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    }
    void TearDown() override
    {
        Gate->Open();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        TFormsFixture::TearDown();
    }

    // A bitmap file of one colour in the folder.
    QString WriteBitmap(const QString& Name, int Width, int Height, TColor32 Color)
    {
        QImage Image(Width, Height, QImage::Format_RGB32);
        Image.fill(Color);
        const QString Path = Folder.filePath(Name);
        EXPECT_TRUE(Image.save(Path, "BMP"));
        return Path;
    }

    QTemporaryDir Folder;
    std::shared_ptr<velk_testing::TGate> Gate = std::make_shared<velk_testing::TGate>();
};

} // namespace velk::test
