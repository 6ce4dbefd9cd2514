// The picture-open dialog's preview: a thumbnail of the selected file with
// its size in pixels, decoded off the user-interface thread.
//
// Rules:
// - ReadThumbnail runs on any thread and touches no widget. Every file goes
//   to the program's one picture loader (io/PictureLoader.h), as a load
//   would, asked for a thumbnail: JPEG, and Qt's plugins that can, decode
//   scaled down, so a large photo never has to be decoded whole. The result
//   is halved down with the viewer's pyramid and scaled smoothly to fit.
// - A file with an ICC profile other than the screen's is shown in the
//   screen's colours, as the viewer shows it (imaging/ViewColourTransform.h):
//   the thumbnail's pixels are converted once they are halved down. The
//   screen is the one the dialog is on: the pane reads its profile
//   (ReadScreenProfile) at the first selection and again only on another
//   screen; when the dialog moves to a screen of another profile, the file
//   shown is decoded again for it.
// - The pane decodes each selection on the global thread pool and shows only
//   the latest one; a result that arrives after another selection, or after
//   the pane has gone, is dropped.
// - The open dialog is Qt's own (non-native, so the pane fits in), with the
//   filter given, one existing file to choose, starting in Folder.
#pragma once

#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QLabel;

namespace velk {

class TWindowScreenWatch;

struct TThumbnail {
    QImage Image;       // at most Bound x Bound, aspect kept; null on failure
    QSize PictureSize;  // of the whole picture; invalid when unknown
    QString Failure;    // why there is no thumbnail; empty on success
};

// ScreenProfile empty: an sRGB screen.
TThumbnail ReadThumbnail(const QString& FileName, int Bound, const std::vector<std::uint8_t>& ScreenProfile = {});

class TPicturePreviewPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int ThumbnailSide = 192;

    explicit TPicturePreviewPane(QWidget* Parent = nullptr);
    ~TPicturePreviewPane() override;

    // Starts decoding FileName; an empty name or a folder clears the pane.
    // The file being decoded is not started again: a click on a file reaches
    // the pane twice, as the dialog's current file and through its name box.
    void ShowFile(const QString& FileName);
    // "W × H pixels", the failure, or empty while nothing is shown or decoding.
    QString Caption() const;
    bool HasThumbnail() const;
    // True while a decode for the file shown last is under way.
    bool Decoding() const { return Pending; }

    // What decodes a selection on the pool; tests set it to hold or count
    // the decodes. Empty, the default: ReadThumbnail for the pane's screen.
    std::function<TThumbnail(const QString& FileName, int Bound)> ThumbnailReader;

private:
    struct TShared;
    // Called by name from the pool: takes the results the decodes left in Shared.
    Q_INVOKABLE void TakeArrived();
    void TakeResult(unsigned Generation, const TThumbnail& Result);
    // Reads the profile of Screen unless it is the screen read last; true
    // when the profile read differs from the one before.
    bool ReadProfileOf(QScreen* Screen);

    QLabel* lblThumbnail = nullptr;
    QLabel* lblCaption = nullptr;
    std::shared_ptr<TShared> Shared;
    unsigned Generation = 0;
    bool Pending = false;
    QString FileShown; // the file of the latest decode; empty once cleared
    bool ProfileRead = false;
    QPointer<QScreen> ProfileScreen; // of ScreenProfile; null once that screen has gone
    std::vector<std::uint8_t> ScreenProfile;
    std::unique_ptr<TWindowScreenWatch> ScreenWatch;
};

std::unique_ptr<QFileDialog> CreatePictureOpenDialog(QWidget* Parent, const QString& Filter, const QString& Folder);

} // namespace velk
