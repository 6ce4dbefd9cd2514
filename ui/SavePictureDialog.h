// The picture-save dialog behind "Save Bitmap As...": a file name and the
// format to write it in.
//
// Rules:
// - The filters are one per writable format (BMP, PNG, JPEG, then TIFF and
//   WebP where a Qt plugin can write them), BMP first and selected.
// - The format follows a typed extension that names a writable format;
//   otherwise the chosen filter's, and the file name gets that format's
//   extension.
// - "Keep metadata" (on by default) says whether the file keeps the
//   picture's EXIF, XMP, IPTC, colour profile and resolution; the choice is
//   remembered in the program's settings ("Save/KeepMetadata"). The dialog
//   is Qt's own (non-native), so that the box fits in.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace velk {

class TSavePictureDialog {
public:
    QString FileName;     // after Execute: the path to write
    QByteArray Format;    // after Execute: the format to write it in
    QString SelectedFilter;
    bool KeepMetadata = true; // after Execute: the "Keep metadata" box as it was left
    // Stands in for the file dialog when set (tests): returns the typed path
    // (empty: cancelled) and may set the chosen filter.
    std::function<QString(QWidget* Parent, const QStringList& Filters, QString& SelectedFilter)> Run;

    static QStringList Filters();

    // True when a file was chosen; FileName and Format then hold it.
    bool Execute(QWidget* Parent);
};

} // namespace velk
