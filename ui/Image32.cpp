#include "ui/Image32.h"

#include "ui/ScreenColourProfile.h"
#include "ui/WindowScreen.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk {

namespace {

// The pixel under a pointer position; with fractional device scaling the
// position can lie inside a pixel.
int PixelOf(qreal Coordinate) { return int(std::floor(Coordinate)); }

// Target := Source with every alpha set to $FF, four pixels at a time where
// the processor allows.
void CopyOpaque(const TColor32* Source, std::uint32_t* Target, int Count)
{
    int I = 0;
#if defined(__SSE2__)
    const __m128i Opaque = _mm_set1_epi32(int(0xFF000000u));
    for (; I + 4 <= Count; I += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Target + I),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + I)), Opaque));
#endif
    for (; I < Count; ++I)
        Target[I] = Source[I] | 0xFF000000u;
}

QImage DefaultPaintBuffer(QSize Size) { return QImage(Size, QImage::Format_RGB32); }

TImage32::TPaintBufferAllocator PaintBufferAllocator = &DefaultPaintBuffer;

void DefaultLevelsBuilder(TViewPyramid& Pyramid, const TBitmap32& Picture, int Depth) { Pyramid.Build(Picture, Depth); }

TImage32::TLevelsBuilder LevelsBuilder = &DefaultLevelsBuilder;

// A side of the control at a zoom step: shifted left above 1:1 (Qt limits a
// widget's side), halved with the odd pixel kept below it, as the pyramid does.
int SideAtZoom(int Side, int Step)
{
    if (Step >= 0)
        return int(std::min<long long>((long long)Side << Step, QWIDGETSIZE_MAX));
    for (int K = 0; K < -Step && Side > 1; ++K)
        Side = (Side + 1) / 2;
    return Side;
}

} // namespace

TImage32::TImage32(QWidget* Parent) : QWidget(Parent)
{
    // Every exposed pixel is painted opaque, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    ResizeSubscription = FBitmap.OnResize.Subscribe([this] { FitToBitmap(); });
    ChangeSubscription = FBitmap.OnChange.Subscribe([this] { BitmapChanged(); });
    FitToBitmap();
    ProfileScreen = screen();
    ScreenWatch = std::make_unique<TWindowScreenWatch>(this, [this](QScreen* Screen) { FollowScreen(Screen); });
}

TImage32::~TImage32()
{
    ScreenWatch.reset();
    FBitmap.OnChange.Unsubscribe(ChangeSubscription);
    FBitmap.OnResize.Unsubscribe(ResizeSubscription);
}

void TImage32::SetPaintBufferAllocator(TPaintBufferAllocator Allocator)
{
    PaintBufferAllocator = Allocator ? Allocator : &DefaultPaintBuffer;
}

void TImage32::SetLevelsBuilder(TLevelsBuilder Builder) { LevelsBuilder = Builder ? Builder : &DefaultLevelsBuilder; }
void TImage32::SetScreenProfileReader(TScreenProfileReader Reader) { velk::SetScreenProfileReader(Reader); }

QString TImage32::SetPictureProfile(const std::vector<std::uint8_t>& Profile)
{
    PictureProfile = Profile;
    ProfileScreen = screen();
    return MakeScreenColours();
}

QString TImage32::MakeScreenColours()
{
    std::string Warning;
    auto Transform = PictureProfile.empty()
                         ? nullptr
                         : ViewColourTransform(PictureProfile, ReadScreenProfile(ProfileScreen), &Warning);
    if (Transform != ScreenColours) {
        ScreenColours = std::move(Transform);
        update();
    }
    return QString::fromStdString(Warning);
}

void TImage32::FollowScreen(QScreen* Screen)
{
    bool Changed = false;
    if (FDevicePixels && devicePixelRatioF() != SizedAtRatio) {
        FitToBitmap();
        update();
        Changed = true;
    }
    if (Screen && Screen != ProfileScreen) {
        ProfileScreen = Screen;
        Changed = true;
        // An untagged picture needs no screen's profile; the next tagged one reads it.
        if (!PictureProfile.empty()) {
            const QString Warning = MakeScreenColours();
            if (!Warning.isEmpty() && OnScreenColoursWarning)
                OnScreenColoursWarning(Warning);
        }
    }
    if (Changed && OnScreenChanged)
        OnScreenChanged();
}

QSize TImage32::sizeHint() const { return ControlSize(); }

qreal TImage32::PixelRatio() const { return FDevicePixels ? devicePixelRatioF() : 1.0; }

QSize TImage32::ControlSize() const
{
    const QSize Shown = ShownSize();
    const qreal Ratio = PixelRatio();
    if (Ratio == 1.0)
        return Shown;
    return QSize(int(std::ceil(Shown.width() / Ratio)), int(std::ceil(Shown.height() / Ratio)));
}

void TImage32::SetCountsDevicePixels(bool On)
{
    if (On == FDevicePixels)
        return;
    FDevicePixels = On;
    FitToBitmap();
    update();
}

int TImage32::PointerPixel(qreal Coordinate) const { return PixelOf(Coordinate * PixelRatio()); }

QSize TImage32::ShownSize() const
{
    if (!Fitting() || FBitmap.Empty())
        return SizeAtZoom(FZoomStep);
    return QSize(std::clamp(FFitSize.width(), 1, FBitmap.Width()), std::clamp(FFitSize.height(), 1, FBitmap.Height()));
}

QSize TImage32::SizeAtZoom(int Step) const
{
    if (FBitmap.Empty())
        return QSize(0, 0);
    return QSize(SideAtZoom(FBitmap.Width(), Step), SideAtZoom(FBitmap.Height(), Step));
}

void TImage32::SetZoomStep(int Step)
{
    Step = std::clamp(Step, MinZoomStep, MaxZoomStep);
    if (Step == FZoomStep && !Fitting())
        return;
    FZoomStep = Step;
    FFitSize = QSize();
    OwnFit.SetSize(0, 0);
    OtherFit.SetSize(0, 0);
    FitToBitmap();
    update();
}

void TImage32::SetFitSize(QSize Size)
{
    if (FBitmap.Empty() || Size == QSize(FBitmap.Width(), FBitmap.Height())) {
        SetZoomStep(0);
        return;
    }
    FFitSize = Size;
    OwnFitStale = OtherFitStale = true;
    FitToBitmap();
    update();
}

void TImage32::ChooseFitLevel()
{
    // The smallest level that still holds every pixel of the fit.
    const QSize Size = ShownSize();
    int Step = 0;
    while (Step > MinZoomStep) {
        const QSize Smaller = SizeAtZoom(Step - 1);
        if (Smaller.width() < Size.width() || Smaller.height() < Size.height())
            break;
        --Step;
    }
    FZoomStep = Step;
}

void TImage32::FitToBitmap()
{
    if (Fitting())
        ChooseFitLevel();
    const QSize Shown = ShownSize();
    SizedAtRatio = PixelRatio();
    setFixedSize(ControlSize());
    // A smaller picture needs a smaller buffer; a large one should not stay
    // allocated after the picture has gone.
    if (Exposed.width() > Shown.width() || Exposed.height() > Shown.height())
        Exposed = QImage();
}

void TImage32::BitmapChanged()
{
    OwnPyramidStale = true;
    OwnFitStale = true;
    // The preview step has made the bitmap current; the other picture's
    // levels stay for the next mapped showing.
    if (Other && Mapped) {
        Other = nullptr;
        Mapped = false;
    }
    update();
}

void TImage32::ShowInstead(const TBitmap32* Picture, const TVelkLut* NewTables)
{
    if (Picture != OtherPyramidOf) {
        OtherPyramid.Clear();
        OtherPyramidStale = true;
        OtherFit.SetSize(0, 0);
        OtherFitStale = true;
        OtherPyramidOf = Picture;
    }
    Other = Picture;
    // Only three full tables can map a pixel; anything less shows Picture as it is.
    Mapped = Picture && NewTables && NewTables->Tables.size() >= 3 &&
             std::all_of(NewTables->Tables.begin(), NewTables->Tables.begin() + 3,
                         [](const std::vector<std::uint8_t>& Table) { return Table.size() == 256; });
    if (Mapped)
        Tables = *NewTables;
    else
        ClearLut(Tables);
    update();
}

bool TImage32::ShowsOther() const
{
    // A picture of another size than the bitmap cannot stand in for it.
    return Other && Other->Width() == FBitmap.Width() && Other->Height() == FBitmap.Height();
}

const TBitmap32& TImage32::ShownLevel()
{
    const bool UseOther = ShowsOther();
    const TBitmap32& Picture = UseOther ? *Other : FBitmap;
    if (FZoomStep >= 0 && !Fitting())
        return Picture;
    const TBitmap32* Level = &Picture;
    if (FZoomStep < 0) {
        TViewPyramid& Pyramid = UseOther ? OtherPyramid : OwnPyramid;
        bool& Stale = UseOther ? OtherPyramidStale : OwnPyramidStale;
        if (Stale || Pyramid.Depth() < -FZoomStep) {
            // Every level at once: the zoom can then change without a rebuild.
            LevelsBuilder(Pyramid, Picture, -MinZoomStep);
            Stale = false;
        }
        Level = &Pyramid.Level(-FZoomStep);
    }
    if (!Fitting())
        return *Level;
    TBitmap32& Fit = UseOther ? OtherFit : OwnFit;
    bool& FitStale = UseOther ? OtherFitStale : OwnFitStale;
    const QSize Size = ShownSize();
    if (FitStale || Fit.Width() != Size.width() || Fit.Height() != Size.height()) {
        ShrinkPicture(*Level, Fit, Size.width(), Size.height());
        FitStale = false;
    }
    return Fit;
}

void TImage32::paintEvent(QPaintEvent* Event)
{
    const QRect Area = Event->rect() & rect();
    if (Area.isEmpty() || FBitmap.Empty())
        return;
    const qreal Ratio = PixelRatio();
    // The shown pixels under Area: the same pixels at a ratio of 1.
    QRect ShownArea = Area;
    if (Ratio != 1.0)
        ShownArea = QRect(QPoint(int(std::floor(Area.left() * Ratio)), int(std::floor(Area.top() * Ratio))),
                          QPoint(int(std::ceil((Area.right() + 1) * Ratio)) - 1,
                                 int(std::ceil((Area.bottom() + 1) * Ratio)) - 1)) &
                    QRect(QPoint(0, 0), ShownSize());
    if (ShownArea.isEmpty())
        return;
    if (Exposed.width() < ShownArea.width() || Exposed.height() < ShownArea.height()) {
        Exposed = PaintBufferAllocator(ShownArea.size().expandedTo(Exposed.size()));
        if (Exposed.isNull()) {
            // No memory for the buffer: nothing can be converted this time.
            QPainter(this).fillRect(Area, Qt::black);
            return;
        }
    }
    const TBitmap32* Level = nullptr;
    try {
        Level = &ShownLevel();
    } catch (const std::bad_alloc&) {
        PaintShortOfMemory(Area);
        return;
    }
    ConvertShown(*Level, ShownArea);
    if (ScreenColours)
        ScreenColours->ConvertRows(reinterpret_cast<TColor32*>(Exposed.bits()), std::size_t(Exposed.bytesPerLine()) / 4,
                                   ShownArea.width(), ShownArea.height());
    QPainter Painter(this);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (Ratio == 1.0) {
        Painter.drawImage(Area.topLeft(), Exposed, QRect(QPoint(0, 0), Area.size()));
        return;
    }
    // Beyond the picture's last device pixel, up to the control's edge.
    Painter.fillRect(Area, palette().window());
    Exposed.setDevicePixelRatio(Ratio);
    Painter.drawImage(QPointF(ShownArea.left() / Ratio, ShownArea.top() / Ratio), Exposed,
                      QRectF(QPointF(0, 0), QSizeF(ShownArea.size())));
    Exposed.setDevicePixelRatio(1.0);
}

void TImage32::ConvertShown(const TBitmap32& Level, const QRect& Area)
{
    // Above 1:1 a shown pixel is the level's pixel at its position shifted
    // right by the step; at 1:1 and below the shift is 0.
    const int Shift = Fitting() ? 0 : std::max(FZoomStep, 0);
    const bool Mapping = ShowsOther() && Mapped;
    const std::uint8_t* Red = Mapping ? Tables.Tables[0].data() : nullptr;
    const std::uint8_t* Green = Mapping ? Tables.Tables[1].data() : nullptr;
    const std::uint8_t* Blue = Mapping ? Tables.Tables[2].data() : nullptr;
    const auto MappedPixel = [&](TColor32 C) {
        return 0xFF000000u | (TColor32(Red[(C >> 16) & 0xFF]) << 16) | (TColor32(Green[(C >> 8) & 0xFF]) << 8) |
               TColor32(Blue[C & 0xFF]);
    };
    for (int Row = 0; Row < Area.height(); ++Row) {
        const TColor32* Line = Level.ScanLine((Area.top() + Row) >> Shift);
        auto* Target = reinterpret_cast<std::uint32_t*>(Exposed.scanLine(Row));
        if (Shift == 0) {
            const TColor32* Source = Line + Area.left();
            // Format_RGB32 is the $AARRGGBB layout with the top byte required
            // to be $FF; setting it makes the copy opaque whatever alpha the
            // pixels carry.
            if (Mapping)
                for (int Column = 0; Column < Area.width(); ++Column)
                    Target[Column] = MappedPixel(Source[Column]);
            else
                CopyOpaque(Source, Target, Area.width());
        } else {
            for (int Column = 0; Column < Area.width(); ++Column) {
                const TColor32 C = Line[(Area.left() + Column) >> Shift];
                Target[Column] = Mapping ? MappedPixel(C) : C | 0xFF000000u;
            }
        }
    }
}

// No memory for the levels of a zoomed-out view: what was built of them is
// freed, and the viewer shows empty, saying why, until a later paint finds
// the memory.
void TImage32::PaintShortOfMemory(const QRect& Area)
{
    OwnPyramid.Clear();
    OtherPyramid.Clear();
    OwnPyramidStale = OtherPyramidStale = true;
    OwnFit.SetSize(0, 0);
    OtherFit.SetSize(0, 0);
    OwnFitStale = OtherFitStale = true;
    QPainter Painter(this);
    Painter.fillRect(Area, Qt::black);
    Painter.setPen(Qt::white);
    const QRect Visible = visibleRegion().boundingRect();
    Painter.drawText(Visible.isEmpty() ? rect() : Visible, Qt::AlignCenter | Qt::TextWordWrap,
                     tr("Not enough memory to show the picture at this zoom"));
}

void TImage32::mousePressEvent(QMouseEvent* Event)
{
    if (OnMouseDown)
        OnMouseDown(Event->button(), Event->modifiers(), PointerPixel(Event->position().x()),
                    PointerPixel(Event->position().y()));
}

void TImage32::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // Qt delivers the second press of a double click as this event alone.
    mousePressEvent(Event);
}

void TImage32::mouseMoveEvent(QMouseEvent* Event)
{
    if (OnMouseMove)
        OnMouseMove(Event->modifiers(), PointerPixel(Event->position().x()), PointerPixel(Event->position().y()));
}

void TImage32::mouseReleaseEvent(QMouseEvent* Event)
{
    if (OnMouseUp)
        OnMouseUp(Event->button(), Event->modifiers(), PointerPixel(Event->position().x()),
                  PointerPixel(Event->position().y()));
}

void TImage32::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave();
}

} // namespace velk
