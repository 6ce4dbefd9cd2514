// velk-screenshot OUTPUT.png: the Curves dialog over a sample picture,
// rendered on the offscreen platform and saved as one PNG.
//
// The picture is made here (a hue sweep with soft discs), the Value curve is
// bent into an S by the pointer as a user would, and the pointer is left
// over the graph so that the position labels show. Both windows are grabbed
// from Qt and composed with a plain title bar each, since the offscreen
// platform draws no window frames.
#include "engine/GR32_VelkBaseCurvesLib.h"
#include "ui/Image32.h"
#include "ui/Main.h"
#include "ui/VelkCurvesDlg.h"
#include "ui/tools/WindowPointer.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <memory>


namespace {

std::unique_ptr<velk::TBitmap32> SamplePicture(int Width, int Height)
{
    auto Picture = std::make_unique<velk::TBitmap32>(Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const double Hue = std::fmod(360.0 * X / Width + 40.0 * std::sin(Y / 37.0), 360.0);
            double Value = 0.25 + 0.75 * (1.0 - double(Y) / Height);
            // A few soft bright discs, so that the histogram has some shape.
            for (int D = 0; D < 4; ++D) {
                const double Cx = Width * (0.2 + 0.2 * D), Cy = Height * (0.35 + 0.12 * (D % 2));
                const double R = std::hypot(X - Cx, Y - Cy) / (Height * 0.16);
                if (R < 1.0)
                    Value = std::min(1.0, Value + 0.35 * (1.0 - R * R));
            }
            const QColor C = QColor::fromHsvF((Hue < 0 ? Hue + 360 : Hue) / 360.0, 0.75, Value);
            Picture->SetPixel(X, Y, velk::Color32(std::uint8_t(C.red()), std::uint8_t(C.green()),
                                                 std::uint8_t(C.blue())));
        }
    return Picture;
}

// A drag from one graph point to another in eight moves.
void Drag(velk::TWindowPointer& Pointer, QPoint From, QPoint To)
{
    Pointer.Move(From.x(), From.y());
    Pointer.Press(From.x(), From.y());
    for (int I = 1; I <= 8; ++I)
        Pointer.Move(From.x() + (To.x() - From.x()) * I / 8, From.y() + (To.y() - From.y()) * I / 8);
    Pointer.Release(To.x(), To.y());
}

// A window's grab with a plain frame and title bar around it.
QImage Framed(QWidget* Window)
{
    const QImage Client = Window->grab().toImage();
    const int Border = 1, Title = 24;
    QImage Result(Client.width() + 2 * Border, Client.height() + Title + Border, QImage::Format_RGB32);
    QPainter Painter(&Result);
    Painter.fillRect(Result.rect(), QColor(60, 64, 72));
    Painter.drawImage(Border, Title, Client);
    Painter.setPen(Qt::white);
    QFont Font = Window->font();
    Font.setPointSize(9);
    Font.setBold(true);
    Painter.setFont(Font);
    Painter.drawText(QRect(10, 0, Result.width() - 20, Title), Qt::AlignVCenter | Qt::AlignLeft, Window->windowTitle());
    Painter.drawText(QRect(10, 0, Result.width() - 20, Title), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("\u2715"));
    return Result;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    const QStringList Arguments = QApplication::arguments();
    if (Arguments.size() != 2) {
        std::fputs("Usage: velk-screenshot OUTPUT.png\n", stderr);
        return 2;
    }

    velk::frmMain = new velk::TfrmMain;
    velk::frmVelkCurves = new velk::TfrmVelkCurves(velk::frmMain);
    velk::TfrmMain& Main = *velk::frmMain;
    velk::TfrmVelkCurves& Dialog = *velk::frmVelkCurves;

    const auto Picture = SamplePicture(720, 480);
    Main.DocumentBitmap->Assign(*Picture);
    Main.img32Viewer->Bitmap().Assign(*Picture);
    Main.btnVelkCurves->setEnabled(true);
    Main.btnSaveBitmap->setEnabled(true);
    Main.setWindowState(Qt::WindowNoState);
    Main.resize(780, 560);
    Main.show();
    Main.PreviewBitmap->Assign(*Main.DocumentBitmap);
    Dialog.show();
    QCoreApplication::processEvents();

    // An S-curve on Value: shadows down, highlights up, a touch of warmth in red.
    velk::TWindowPointer Pointer(Dialog.img32Graph);
    Drag(Pointer, QPoint(66, 190), QPoint(66, 212));
    Drag(Pointer, QPoint(190, 66), QPoint(190, 42));
    Dialog.cmbbxCurvesChannel->setCurrentIndex(1);
    Drag(Pointer, QPoint(128, 128), QPoint(124, 112));
    Dialog.cmbbxCurvesChannel->setCurrentIndex(0);
    Pointer.Move(150, 95);
    QCoreApplication::processEvents();

    const QImage Back = Framed(&Main);
    const QImage Front = Framed(&Dialog);
    QImage Shot(Back.width() + 40, Back.height() + 40, QImage::Format_RGB32);
    Shot.fill(QColor(220, 224, 230));
    QPainter Painter(&Shot);
    Painter.drawImage(20, 20, Back);
    const QPoint Over(20 + (Back.width() - Front.width()) / 2 + 120, 20 + (Back.height() - Front.height()) / 2 + 30);
    Painter.fillRect(QRect(Over + QPoint(6, 6), Front.size()), QColor(0, 0, 0, 60)); // a soft shadow
    Painter.drawImage(Over, Front);
    Painter.end();

    const bool Saved = Shot.save(Arguments[1], "PNG");
    Dialog.done(2);
    delete velk::frmVelkCurves;
    delete velk::frmMain;
    if (!Saved) {
        std::fprintf(stderr, "velk-screenshot: cannot write %s\n", qPrintable(Arguments[1]));
        return 1;
    }
    return 0;
}
