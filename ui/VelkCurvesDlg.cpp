#include "ui/VelkCurvesDlg.h"

#include "engine/GR32_VelkCommonLib.h"
#include "platform/ParallelRows.h"
#include "ui/FailureBox.h"
#include "ui/Image32.h"
#include "ui/Main.h"
#include "ui/Panel.h"
#include "ui/ScreenCursor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velk {

TfrmVelkCurves* frmVelkCurves = nullptr;

namespace {

// ------------------------------------------------------------ arithmetic

// The integer nearest to Numerator / Denominator (Denominator > 0), an exact
// half going to the even neighbour.
long long RoundedQuotient(long long Numerator, long long Denominator)
{
    long long Quotient = Numerator / Denominator;
    long long Remainder = Numerator % Denominator;
    if (Remainder < 0) { // division truncates: step down to the floor
        Remainder += Denominator;
        --Quotient;
    }
    const long long Twice = 2 * Remainder;
    if (Twice > Denominator || (Twice == Denominator && (Quotient & 1) != 0))
        ++Quotient;
    return Quotient;
}

// A pointer pixel of a graph Size pixels across, in curve units 0..255. The
// plot area starts 3 pixels in and is Size - 6 pixels wide.
int CurveUnit(int Pixel, int Size)
{
    const long long Span = Size - 6;
    if (Span < 1)
        return 0;
    const long long Unit = RoundedQuotient((long long)(Pixel - 3) * 255, Span);
    // Far-off pointer positions would not fit in 32 bits; anything beyond
    // the range clamps alike.
    return Clamp255(std::int32_t(std::clamp<long long>(Unit, -1, 256)));
}

// The curve level at I of the straight line from (X1, Y1) to (X2, Y2),
// X1 < X2, with y counted from the top: 255 - (Y1 + (Y2 - Y1)(I - X1)/(X2 - X1)),
// rounded half to even.
std::uint8_t SegmentLevel(int X1, int Y1, int X2, int Y2, int I)
{
    const long long Run = X2 - X1;
    const long long Numerator = (255LL - Y1) * Run - (long long)(Y2 - Y1) * (I - X1);
    return std::uint8_t(RoundedQuotient(Numerator, Run));
}

// Runs a handler's body; a failure ends it and is reported, never thrown
// into Qt's event loop.
template <typename TBody>
void Guarded(QWidget* Parent, TBody&& Body)
{
    try {
        Body();
    } catch (const std::exception& Failure) {
        ShowFailure(Parent, FailureMessage(Failure));
    } catch (...) {
        ShowFailure(Parent, QStringLiteral("An unexpected failure ended the operation."));
    }
}

// ------------------------------------------------------------ glyphs

QPixmap HistogramGlyph(bool Flattened)
{
    // A framed chart, bars rising from its floor, over a scale with ticks.
    static const int Peaked[14] = {0, 1, 1, 2, 3, 5, 8, 10, 6, 3, 2, 1, 1, 0};
    static const int Fuller[14] = {3, 5, 6, 6, 7, 8, 9, 9, 8, 7, 7, 6, 5, 3};
    const int* Heights = Flattened ? Fuller : Peaked;
    QImage Glyph(18, 18, QImage::Format_ARGB32);
    Glyph.fill(Qt::transparent);
    QPainter Painter(&Glyph);
    Painter.fillRect(1, 1, 16, 12, Qt::white);
    Painter.setPen(QColor(96, 96, 96));
    Painter.drawRect(1, 1, 15, 11);
    for (int I = 0; I < 14; ++I)
        Painter.fillRect(2 + I, 12 - Heights[I], 1, Heights[I], QColor(0, 0, 128));
    Painter.setPen(Qt::black);
    Painter.drawLine(1, 15, 16, 15);
    for (int X = 1; X <= 16; X += 5)
        Painter.drawPoint(X, 16);
    Painter.end();
    return QPixmap::fromImage(Glyph);
}

QPixmap SmoothCurveGlyph()
{
    QImage Glyph(18, 16, QImage::Format_RGB32);
    Glyph.fill(Qt::white);
    QPainter Painter(&Glyph);
    Painter.setPen(Qt::black);
    QPolygon Wave;
    for (int X = 1; X <= 16; ++X) {
        const double Phase = 2 * M_PI * (X - 1) / 15.0;
        Wave << QPoint(X, int(std::nearbyint(8 - 5 * std::sin(Phase))));
    }
    Painter.drawPolyline(Wave);
    Painter.end();
    return QPixmap::fromImage(Glyph);
}

QPixmap FreeCurveGlyph()
{
    // A pencil lying from the lower left (its point) to the upper right.
    QImage Glyph(16, 16, QImage::Format_RGB32);
    Glyph.fill(Qt::white);
    QPainter Painter(&Glyph);
    Painter.setPen(Qt::black);
    Painter.drawPolygon(QPolygon({QPoint(4, 10), QPoint(11, 3), QPoint(13, 5), QPoint(6, 12)}));
    Painter.drawLine(10, 4, 12, 6); // the band by the eraser
    Painter.setBrush(Qt::black);
    Painter.drawPolygon(QPolygon({QPoint(4, 10), QPoint(6, 12), QPoint(2, 14)}));
    Painter.end();
    return QPixmap::fromImage(Glyph);
}

QToolButton* SpeedButton(QWidget* Parent, const QString& Name, QRect Place, const QPixmap& Glyph,
                         const QString& Hint)
{
    auto* Button = new QToolButton(Parent);
    Button->setObjectName(Name);
    Button->setGeometry(Place);
    Button->setCheckable(true);
    Button->setAutoRaise(true);
    // Speed buttons take no keyboard focus: they are clicked, not tabbed to.
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setCursor(Qt::PointingHandCursor);
    Button->setIcon(QIcon(Glyph));
    Button->setIconSize(Glyph.size());
    Button->setToolTip(Hint);
    return Button;
}

QPushButton* Button(QWidget* Parent, const QString& Name, const QString& Caption, QRect Place)
{
    auto* Result = new QPushButton(Caption, Parent);
    Result->setObjectName(Name);
    Result->setGeometry(Place);
    Result->setCursor(Qt::PointingHandCursor);
    return Result;
}

QLabel* Label(QWidget* Parent, const QString& Name, const QString& Caption, QRect Place)
{
    auto* Result = new QLabel(Caption, Parent);
    Result->setObjectName(Name);
    // Labels size themselves to their text, as the form's designed sizes
    // did for its font: a larger desktop font must not cut the caption.
    Result->setGeometry(QRect(Place.topLeft(), Place.size().expandedTo(Result->sizeHint())));
    return Result;
}

TImage32* Image(QWidget* Parent, const QString& Name, QPoint Place)
{
    auto* Result = new TImage32(Parent);
    Result->setObjectName(Name);
    Result->move(Place);
    return Result;
}

} // namespace

// ------------------------------------------------------------ the form

TfrmVelkCurves::TfrmVelkCurves(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Curves"));
    setFixedSize(439, 376);
    QFont Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPointSize(8);
    setFont(Font);

    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(16, 48, 313, 313);
    Panel1->SetBevelInnerLowered(true);
    img32Graph = Image(Panel1, QStringLiteral("img32Graph"), QPoint(40, 17));
    img32Graph->setCursor(Qt::CrossCursor);
    img32YRange = Image(Panel1, QStringLiteral("img32YRange"), QPoint(16, 17));
    img32XRange = Image(Panel1, QStringLiteral("img32XRange"), QPoint(40, 285));

    lblCurvesChannel = Label(this, QStringLiteral("lblCurvesChannel"), QStringLiteral("Channel:"),
                             QRect(16, 16, 42, 13));
    cmbbxCurvesChannel = new QComboBox(this);
    cmbbxCurvesChannel->setObjectName(QStringLiteral("cmbbxCurvesChannel"));
    cmbbxCurvesChannel->setGeometry(64, 12, 145, 21);
    cmbbxCurvesChannel->setCursor(Qt::PointingHandCursor);
    cmbbxCurvesChannel->setEditable(true);
    cmbbxCurvesChannel->setInsertPolicy(QComboBox::NoInsert);
    cmbbxCurvesChannel->addItems({QStringLiteral("Value"), QStringLiteral("Red"), QStringLiteral("Green"),
                                  QStringLiteral("Blue")});
    cmbbxCurvesChannel->setCurrentIndex(-1);

    grpbxCurvesType = new QGroupBox(QStringLiteral("Curves Type:"), this);
    grpbxCurvesType->setObjectName(QStringLiteral("grpbxCurvesType"));
    grpbxCurvesType->setGeometry(344, 304, 81, 60);
    spdbtnSmoothCurve = SpeedButton(grpbxCurvesType, QStringLiteral("spdbtnSmoothCurve"), QRect(8, 27, 30, 22),
                                    SmoothCurveGlyph(), QString());
    spdbtnFreeCurve = SpeedButton(grpbxCurvesType, QStringLiteral("spdbtnFreeCurve"), QRect(42, 27, 30, 22),
                                  FreeCurveGlyph(), QString());
    spdbtnSmoothCurve->setChecked(true);
    CurvesTypeGroup = new QButtonGroup(this);
    CurvesTypeGroup->addButton(spdbtnSmoothCurve);
    CurvesTypeGroup->addButton(spdbtnFreeCurve);

    grpbxHistogramType = new QGroupBox(this);
    grpbxHistogramType->setObjectName(QStringLiteral("grpbxHistogramType"));
    grpbxHistogramType->setGeometry(344, 240, 81, 50);
    spdbtnLinearHistogram = SpeedButton(grpbxHistogramType, QStringLiteral("spdbtnLinearHistogram"),
                                        QRect(8, 16, 30, 22), HistogramGlyph(false), QStringLiteral("Linear"));
    spdbtnLogHistogram = SpeedButton(grpbxHistogramType, QStringLiteral("spdbtnLogHistogram"), QRect(40, 16, 30, 22),
                                     HistogramGlyph(true), QStringLiteral("Logarithmic"));
    spdbtnLinearHistogram->setChecked(true);
    HistogramTypeGroup = new QButtonGroup(this);
    HistogramTypeGroup->addButton(spdbtnLinearHistogram);
    HistogramTypeGroup->addButton(spdbtnLogHistogram);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(344, 160, 81, 65);
    lblXCoord = Label(GroupBox1, QStringLiteral("lblXCoord"), QStringLiteral("lblXCoord"), QRect(8, 16, 45, 13));
    lblYCoord = Label(GroupBox1, QStringLiteral("lblYCoord"), QStringLiteral("lblYCoord"), QRect(8, 40, 45, 13));

    btnCurvesResetAllChannels = Button(this, QStringLiteral("btnCurvesResetAllChannels"), QStringLiteral("Reset"),
                                       QRect(344, 120, 81, 25));
    btnCurveChannelRest = Button(this, QStringLiteral("btnCurveChannelRest"), QStringLiteral("Channel Rest"),
                                 QRect(344, 90, 81, 25));
    btbtnCancel = Button(this, QStringLiteral("btbtnCancel"), QStringLiteral("Cancel"), QRect(344, 48, 81, 25));
    btbtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    btbtnOK = Button(this, QStringLiteral("btbtnOK"), QStringLiteral("OK"), QRect(344, 16, 81, 25));
    btbtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btbtnOK->setDefault(true);

    // Keyboard order; the panel, the group boxes and the speed buttons take
    // no focus, so the chain runs through the controls that do.
    setTabOrder(cmbbxCurvesChannel, btnCurvesResetAllChannels);
    setTabOrder(btnCurvesResetAllChannels, btnCurveChannelRest);
    setTabOrder(btnCurveChannelRest, btbtnCancel);
    setTabOrder(btbtnCancel, btbtnOK);

    connect(cmbbxCurvesChannel, &QComboBox::currentIndexChanged, this, [this] { ChangeCurvesChannel(); });
    // A typed name of a channel chooses it, as picking it from the list
    // would; any other text leaves the edited channel as it is.
    connect(cmbbxCurvesChannel->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& Text) {
        const int Index = cmbbxCurvesChannel->findText(Text, Qt::MatchFixedString);
        if (Index >= 0 && Index != cmbbxCurvesChannel->currentIndex())
            cmbbxCurvesChannel->setCurrentIndex(Index);
    });
    connect(spdbtnSmoothCurve, &QToolButton::clicked, this, [this] { ChangneCurvesType(spdbtnSmoothCurve); });
    connect(spdbtnFreeCurve, &QToolButton::clicked, this, [this] { ChangneCurvesType(spdbtnFreeCurve); });
    connect(spdbtnLinearHistogram, &QToolButton::clicked, this,
            [this] { ChangeHistogramType(spdbtnLinearHistogram); });
    connect(spdbtnLogHistogram, &QToolButton::clicked, this, [this] { ChangeHistogramType(spdbtnLogHistogram); });
    connect(btnCurvesResetAllChannels, &QPushButton::clicked, this, [this] { btnCurvesResetAllChannelsClick(); });
    connect(btnCurveChannelRest, &QPushButton::clicked, this, [this] { btnCurveChannelRestClick(); });
    connect(btbtnOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(btbtnCancel, &QPushButton::clicked, this, [this] { done(2); });

    img32Graph->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        img32GraphMouseDown(X, Y);
    };
    img32Graph->OnMouseMove = [this](Qt::KeyboardModifiers, int X, int Y) { img32GraphMouseMove(X, Y); };
    img32Graph->OnMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        img32GraphMouseUp(X, Y);
    };
    // The hover hint speaks of the graph: it has no meaning once the pointer
    // is elsewhere, and would otherwise stay over the whole application.
    img32Graph->OnMouseLeave = [this] {
        if (!ButtonHeld)
            SetScreenCursor(crDefault);
    };

    FormCreate();
}

TfrmVelkCurves::~TfrmVelkCurves() { FormDestroy(); }

void TfrmVelkCurves::FormCreate()
{
    img32Graph->Bitmap().SetSize(256, 256);
    img32XRange->Bitmap().SetSize(256, 12);
    img32YRange->Bitmap().SetSize(12, 256);
    CurvesTool.reset();
    ButtonHeld = false;
}

void TfrmVelkCurves::FormShow()
{
    lblXCoord->clear();
    lblYCoord->clear();
    CurvesTool.reset();
    Guarded(this, [this] {
        if (frmMain && frmMain->DocumentBitmap)
            CurvesTool = std::make_unique<TVelkCurvesTool32>(*frmMain->DocumentBitmap);
    });
    if (!CurvesTool) {
        // Without a tool there is nothing to edit: end the showing as
        // cancelled once its modal loop runs.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                done(2);
        });
    }
    {
        const QSignalBlocker Blocker(cmbbxCurvesChannel);
        if (cmbbxCurvesChannel->currentIndex() != 0)
            cmbbxCurvesChannel->setCurrentIndex(0);
        // A text typed in the last showing would otherwise still stand there.
        cmbbxCurvesChannel->setEditText(cmbbxCurvesChannel->itemText(0));
    }
    {
        const QSignalBlocker Linear(spdbtnLinearHistogram), Log(spdbtnLogHistogram);
        if (spdbtnLogHistogram->isChecked())
            spdbtnLinearHistogram->setChecked(true);
    }
    {
        const QSignalBlocker Smooth(spdbtnSmoothCurve), Free(spdbtnFreeCurve);
        if (spdbtnFreeCurve->isChecked())
            spdbtnSmoothCurve->setChecked(true);
    }
    RenderTool(rfXBar + rfYBar + rfGraph);
}

void TfrmVelkCurves::FormClose()
{
    CurvesTool.reset();
    SetScreenCursor(crDefault);
}

void TfrmVelkCurves::FormDestroy() { CurvesTool.reset(); }

void TfrmVelkCurves::showEvent(QShowEvent* Event)
{
    if (!Event->spontaneous()) {
        if (const QScreen* Screen = screen())
            move(Screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        FormShow();
    }
    QDialog::showEvent(Event);
}

void TfrmVelkCurves::done(int Result)
{
    QDialog::done(Result);
    FormClose();
}

void TfrmVelkCurves::accept() { done(1); }

void TfrmVelkCurves::reject() { done(2); }

// ------------------------------------------------------------ control handlers

void TfrmVelkCurves::RenderTool(int Flags)
{
    if (CurvesTool)
        CurvesTool->Render(Flags, img32Graph->Bitmap(), img32XRange->Bitmap(), img32YRange->Bitmap());
}

void TfrmVelkCurves::ApplyPreview()
{
    if (!CurvesTool || !frmMain)
        return;
    CurvesTool->ApplyToPreview(*frmMain->PreviewBitmap);
    frmMain->img32Viewer->Bitmap().Assign(*frmMain->PreviewBitmap);
}

void TfrmVelkCurves::ChangeCurvesChannel()
{
    const int Index = cmbbxCurvesChannel->currentIndex();
    if (!CurvesTool || Index < ccValue || Index > ccBlue)
        return;
    Guarded(this, [&] {
        // A drag belongs to the channel it started on; the keyboard can
        // switch channels while a button is held on the graph.
        if (Index != CurvesTool->Channel)
            CurvesTool->DragIndex = -1;
        CurvesTool->SetChannel(Index);
        RenderTool(rfXBar + rfYBar + rfGraph);
    });
}

void TfrmVelkCurves::ChangneCurvesType(QObject* Sender)
{
    TCurveKind NewKind;
    if (Sender == spdbtnSmoothCurve)
        NewKind = ckSmooth;
    else if (Sender == spdbtnFreeCurve)
        NewKind = ckFree;
    else
        return;
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        if (NewKind != CurvesTool->CurveKind)
            CurvesTool->DragIndex = -1;
        CurvesTool->SetCurveKind(NewKind);
        RenderTool(rfXBar + rfGraph);
    });
}

void TfrmVelkCurves::ChangeHistogramType(QObject* Sender)
{
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        if (Sender == spdbtnLinearHistogram)
            CurvesTool->SetHistogramScale(hsLinear);
        else if (Sender == spdbtnLogHistogram)
            CurvesTool->SetHistogramScale(hsLogarithmic);
        RenderTool(rfGraph);
    });
}

void TfrmVelkCurves::btnCurvesResetAllChannelsClick()
{
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        CurvesTool->ResetAllChannels();
        RenderTool(rfXBar + rfGraph);
        ApplyPreview();
    });
}

void TfrmVelkCurves::btnCurveChannelRestClick()
{
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        CurvesTool->ResetCurrentChannel();
        RenderTool(rfXBar + rfGraph);
        ApplyPreview();
    });
}

// ------------------------------------------------------------ graph editing

int TfrmVelkCurves::MapX(int X) const { return CurveUnit(X, img32Graph->Bitmap().Width()); }

int TfrmVelkCurves::MapY(int Y) const { return CurveUnit(Y, img32Graph->Bitmap().Height()); }

// The used slot nearest to x within 8 units (the lower slot on a tie), else
// the slot a new point at x belongs in.
int TfrmVelkCurves::TargetSlot(int X) const
{
    const TCurvePoint* Points = CurvesTool->Curves.Points[CurvesTool->Channel];
    int Best = std::numeric_limits<int>::max();
    int Slot = 0;
    for (int I = 0; I < CurvePointSlots; ++I) {
        if (Points[I].X == EmptySlot)
            continue;
        const int Distance = std::abs(X - Points[I].X);
        if (Distance < Best) {
            Best = Distance;
            Slot = I;
        }
    }
    if (Best > 8)
        Slot = (X + 8) / 16;
    return Slot;
}

// The four-headed arrow exactly where a press would add a point.
void TfrmVelkCurves::ApplyHoverCursor(int Slot) const
{
    const bool Used = CurvesTool->Curves.Points[CurvesTool->Channel][Slot].X != EmptySlot;
    SetScreenCursor(Used ? crDefault : crSizeAll);
}

void TfrmVelkCurves::img32GraphMouseDown(int X, int Y)
{
    velk::WakeWorkers(); // the release maps the picture: have the workers running by then
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        TVelkCurvesTool32& Tool = *CurvesTool;
        const int C = Tool.Channel;
        const int CurveX = MapX(X);
        const int CurveY = MapY(Y);
        const int Slot = TargetSlot(CurveX);
        TCurvePoint* Points = Tool.Curves.Points[C];
        if (Tool.Curves.Kind[C] == ckSmooth) {
            Tool.LeftBound = -1;
            for (int I = Slot - 1; I >= 0; --I)
                if (Points[I].X != EmptySlot) {
                    Tool.LeftBound = Points[I].X;
                    break;
                }
            Tool.RightBound = 256;
            for (int I = Slot + 1; I < CurvePointSlots; ++I)
                if (Points[I].X != EmptySlot) {
                    Tool.RightBound = Points[I].X;
                    break;
                }
            Tool.DragIndex = Slot;
            Points[Slot] = {CurveX, 255 - CurveY};
        } else if (Tool.Curves.Kind[C] == ckFree) {
            Tool.Curves.Curve[C][CurveX] = std::uint8_t(255 - CurveY);
            Tool.DragIndex = CurveX;
            Tool.LastY = CurveY;
        }
        CalculateCurve(Tool.Curves, C);
        ButtonHeld = true;
        RenderTool(rfXBar + rfGraph);
    });
}

void TfrmVelkCurves::img32GraphMouseMove(int X, int Y)
{
    if (!CurvesTool)
        return;
    Guarded(this, [&] {
        TVelkCurvesTool32& Tool = *CurvesTool;
        const int C = Tool.Channel;
        const int CurveX = MapX(X);
        const int CurveY = MapY(Y);
        const int Slot = TargetSlot(CurveX);
        const TCurveKind Kind = Tool.Curves.Kind[C];
        TCurvePoint* Points = Tool.Curves.Points[C];
        if (ButtonHeld) {
            if (Kind == ckSmooth) {
                if (Tool.DragIndex < 0 || Tool.DragIndex >= CurvePointSlots) {
                    ApplyHoverCursor(Slot);
                } else {
                    SetScreenCursor(crDefault);
                    // The point leaves the curve, and comes back only between its bounds.
                    Points[Tool.DragIndex].X = EmptySlot;
                    if (Tool.LeftBound < CurveX && CurveX < Tool.RightBound) {
                        const int Home = (CurveX + 8) / 16;
                        if (Points[Home].X == EmptySlot)
                            Tool.DragIndex = Home;
                        Points[Tool.DragIndex] = {CurveX, 255 - CurveY};
                    }
                    CalculateCurve(Tool.Curves, C);
                }
            } else if (Kind == ckFree && Tool.DragIndex != -1) {
                int X1 = Tool.DragIndex, Y1 = Tool.LastY, X2 = CurveX, Y2 = CurveY;
                if (CurveX < Tool.DragIndex) {
                    std::swap(X1, X2);
                    std::swap(Y1, Y2);
                }
                std::uint8_t* Curve = Tool.Curves.Curve[C];
                if (X1 == X2)
                    Curve[CurveX] = std::uint8_t(255 - CurveY);
                else
                    for (int I = X1; I <= X2; ++I)
                        Curve[I] = SegmentLevel(X1, Y1, X2, Y2, I);
                Tool.DragIndex = CurveX;
                Tool.LastY = CurveY;
            }
            RenderTool(rfXBar + rfGraph);
        } else if (Kind == ckSmooth && Tool.DragIndex == -1) {
            ApplyHoverCursor(Slot);
        }
        lblXCoord->setText(QString::asprintf("X: %d", CurveX));
        lblYCoord->setText(QString::asprintf("Y: %d", CurveY));
    });
}

void TfrmVelkCurves::img32GraphMouseUp(int, int)
{
    ButtonHeld = false;
    if (!CurvesTool)
        return;
    SetScreenCursor(crDefault);
    CurvesTool->DragIndex = -1;
    Guarded(this, [&] { ApplyPreview(); });
}

} // namespace velk
