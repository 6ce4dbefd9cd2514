// The image control: shows its own 32-bit bitmap from its top-left corner,
// 1:1 and at exactly the bitmap's size unless told to zoom, and reports the
// pointer in control pixels.
//
// Rules:
// - The control owns its bitmap; others write into it and the control
//   follows the bitmap's notifications: a resize fixes the control's size to
//   the bitmap's (at the zoom), a change schedules a repaint (Qt merges those
//   until the next paint), and a paint converts only the exposed pixels.
// - Alpha never shows: every pixel is painted as if it were opaque.
// - Zoom is a power of two, step -4 (1/16) .. 4 (16x); step 0, the default,
//   is exactly the 1:1 control. Above 1:1 each pixel becomes a square block.
//   Below 1:1 the control shows a level of a pyramid of halved pictures
//   (imaging/ViewPyramid), built on the first paint that needs it after the
//   picture changed, so a control that stays at 1:1 never builds one.
// - A fit size shows the picture at any size below 1:1: the area average
//   (ShrinkPicture) of the smallest pyramid level at least that large, made
//   on the first paint after the picture or the size changed.
// - The control can show another picture of the bitmap's size in its place
//   (ShowInstead), optionally mapped through three lookup tables: only the
//   pixels exposed are mapped, at the level shown. A mapped showing ends by
//   itself when the control's own bitmap next changes.
// - In the screen's colours: given the pictures' ICC profile, a paint turns
//   the pixels it exposes (mapped or not, at the level shown) from that
//   profile into the screen's (imaging/ViewColourTransform.h), rows on the
//   pool, as its last step. Nothing else changes: the bitmap, the picture
//   shown instead and every level keep the file's values. Untagged pictures,
//   and sRGB ones on an sRGB screen, are painted exactly as without it.
// - The screen is the one the control's window is on (ui/WindowScreen.h):
//   when the window moves to another screen the transform is made again
//   from that screen's profile and the control repaints; a control that
//   counts device pixels takes the new screen's ratio for its size. A
//   profile is read only for a tagged picture, and not again while the
//   screen stays the same.
// - While a button is held Qt keeps the pointer with the control, so moves and
//   the release arrive from anywhere, with coordinates beyond the bitmap.
//   The second press of a double click is reported as a press like any other.
// - A control that counts device pixels (SetCountsDevicePixels, the viewer)
//   shows the picture in the screen's own pixels: at 1:1 one picture pixel
//   is one device pixel, a zoom step doubles or halves device pixels, and
//   the pointer is reported in device pixels of the picture as shown. Its
//   size in Qt's (logical) units is the shown size over the device pixel
//   ratio, rounded up; the part beyond the picture shows the window colour.
//   Other controls (the graph) show each pixel as a whole block of device
//   pixels at a whole ratio.
#pragma once

#include "imaging/GR32_VelkLutLib.h"
#include "imaging/ViewColourTransform.h"
#include "imaging/ViewPyramid.h"
#include "platform/Bitmap32.h"
#include "ui/ScreenColourProfile.h"

#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velk {

class TWindowScreenWatch;

class TImage32 : public QWidget {
    Q_OBJECT

public:
    using TMouseEvent = std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TMouseMoveEvent = std::function<void(Qt::KeyboardModifiers Shift, int X, int Y)>;
    // Makes the buffer a paint converts into; a null image stands for a
    // failed allocation, after which the paint shows black and tries again
    // next time. Tests replace it; nullptr restores the default.
    using TPaintBufferAllocator = QImage (*)(QSize Size);
    // Builds the levels of the pyramid (TViewPyramid::Build by default); it
    // may throw std::bad_alloc, after which the paint shows the viewer empty
    // with a short message in it, frees the levels and tries again next
    // time. Tests replace it; nullptr restores the default.
    using TLevelsBuilder = void (*)(TViewPyramid& Pyramid, const TBitmap32& Picture, int Depth);

    // Reads the profile of the screen the control is on; ScreenColourProfile
    // (ui/ScreenColourProfile.h) unless a test replaces it.
    using TScreenProfileReader = velk::TScreenProfileReader;

    static constexpr int MinZoomStep = -4;
    static constexpr int MaxZoomStep = 4;

    explicit TImage32(QWidget* Parent = nullptr);
    ~TImage32() override;

    TBitmap32& Bitmap() { return FBitmap; }
    const TBitmap32& Bitmap() const { return FBitmap; }

    // Pointer events in control pixels, (0, 0) at the top-left corner.
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    // The pointer left the control (with a button held, Qt reports it after the release).
    std::function<void()> OnMouseLeave;

    QSize sizeHint() const override;

    // Zoom by 2^Step, clamped to MinZoomStep .. MaxZoomStep; resizes the
    // control and ends a fit size.
    void SetZoomStep(int Step);
    // While fitting: the step of the pyramid level the fit shrinks.
    int ZoomStep() const { return FZoomStep; }
    // Shows the picture shrunk to Size (each side clamped to 1 .. the
    // bitmap's); the bitmap's own size is the same as step 0.
    void SetFitSize(QSize Size);
    bool Fitting() const { return FFitSize.isValid(); }
    // The control's size for the bitmap at a zoom step.
    QSize SizeAtZoom(int Step) const;
    // The size the picture is shown at: at the zoom step, or the fit size.
    QSize ShownSize() const;

    // Shows Picture (of the bitmap's size, kept alive by the caller) instead
    // of the bitmap, through tables 0..2 of Tables when given (copied here;
    // fewer than three tables of 256 entries map nothing). While Picture's
    // size differs from the bitmap's, the bitmap shows.
    // nullptr Picture shows the bitmap again and drops Picture's pyramid.
    // Calling again with the same Picture keeps its pyramid, also after a
    // mapped showing ended by itself: Picture must not change meanwhile.
    void ShowInstead(const TBitmap32* Picture, const TVelkLut* Tables = nullptr);
    const TBitmap32* ShownInstead() const { return Other; }
    bool ShowsMapped() const { return Other && Mapped; }
    // The pixels the control shows at its zoom below 1:1 (the pyramid level),
    // or the picture itself at 1:1 and above; builds the level if needed.
    const TBitmap32& ShownLevel();

    static void SetPaintBufferAllocator(TPaintBufferAllocator Allocator);
    static void SetLevelsBuilder(TLevelsBuilder Builder);
    // nullptr restores ScreenColourProfile. The open dialog's preview reads
    // through the same reader (ReadScreenProfile).
    static void SetScreenProfileReader(TScreenProfileReader Reader);

    // The ICC profile of the pictures the control shows (empty: none), read
    // from the file with the picture; the screen's profile is read now.
    // Returns why the profile cannot be used (the pictures are then shown as
    // they are), else an empty text.
    QString SetPictureProfile(const std::vector<std::uint8_t>& Profile);
    // True when paints convert into the screen's colours.
    bool ShowsInScreenColours() const { return bool(ScreenColours); }
    // Why the profile of the screen the window moved to cannot be used (the
    // pictures are then shown as they are), as SetPictureProfile returns it.
    std::function<void(const QString& Warning)> OnScreenColoursWarning;
    // After the window moved to another screen and the control followed it.
    std::function<void()> OnScreenChanged;

    void SetCountsDevicePixels(bool On);
    bool CountsDevicePixels() const { return FDevicePixels; }
    // Device pixels per logical pixel as the control counts them: the
    // screen's when it counts device pixels, else 1.
    qreal PixelRatio() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    void FitToBitmap();
    void BitmapChanged();
    bool ShowsOther() const;
    void ChooseFitLevel();
    QSize ControlSize() const;
    // Converts the pixels of ShownArea (in shown pixels) of Level into Exposed from its corner.
    void ConvertShown(const TBitmap32& Level, const QRect& ShownArea);
    int PointerPixel(qreal Coordinate) const;
    // The window is on Screen now (TWindowScreenWatch).
    void FollowScreen(QScreen* Screen);
    // The transform from PictureProfile into the screen's profile, read now.
    QString MakeScreenColours();
    bool FDevicePixels = false;
    void PaintShortOfMemory(const QRect& Area);

    TBitmap32 FBitmap;
    TNotifyList::Handle ChangeSubscription = 0;
    TNotifyList::Handle ResizeSubscription = 0;
    // Opaque copy of the exposed pixels, kept between paints so that a drag
    // on the graph does not allocate on every repaint.
    QImage Exposed;

    int FZoomStep = 0;
    QSize FFitSize; // invalid unless fitting
    // The fitted pictures, of the bitmap and of the picture shown instead.
    TBitmap32 OwnFit, OtherFit;
    bool OwnFitStale = true, OtherFitStale = true;
    // Levels of the bitmap, and of the picture shown instead; stale until rebuilt.
    TViewPyramid OwnPyramid;
    bool OwnPyramidStale = true;
    const TBitmap32* Other = nullptr;
    const TBitmap32* OtherPyramidOf = nullptr;
    TViewPyramid OtherPyramid;
    bool OtherPyramidStale = true;
    bool Mapped = false;
    TVelkLut Tables;
    std::shared_ptr<const TViewColourTransform> ScreenColours; // null: pixels shown as they are
    std::vector<std::uint8_t> PictureProfile;
    // The screen ScreenColours was made for (null once that screen has gone),
    // and the device pixel ratio the control's size was set at.
    QPointer<QScreen> ProfileScreen;
    qreal SizedAtRatio = 1.0;
    // Last, so that it goes first: it calls FollowScreen.
    std::unique_ptr<TWindowScreenWatch> ScreenWatch;
};

} // namespace velk
