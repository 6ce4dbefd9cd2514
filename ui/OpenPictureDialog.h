// The picture-open dialog behind "Open Bitmap...": Qt's own file dialog with
// a preview of the selected picture (ui/PicturePreview.h), starting in
// InitialDir. Run stands in for the dialog when set (tests).
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velk {

class TOpenPictureDialog {
public:
    QString Filter = QStringLiteral("Bitmaps (*.bmp)");
    QString FileName;
    // The folder the dialog starts in (empty: Qt's choice).
    QString InitialDir;
    // Returns the chosen path, or an empty text for a cancelled dialog.
    std::function<QString(QWidget* Parent)> Run;

    // True when a file was chosen; FileName then holds it.
    bool Execute(QWidget* Parent);
};

} // namespace velk
