/*
 * Takes a path from Run if that is set, otherwise from a file dialog that lives only for the call.
 */
#include "ui/OpenPictureDialog.h"

#include "ui/PicturePreview.h"

#include <QFileDialog>

#include <memory>

namespace velk {

bool TOpenPictureDialog::Execute(QWidget* Parent)
{
    QString Chosen;
    if (Run) {
        Chosen = Run(Parent);
    } else {
        const std::unique_ptr<QFileDialog> Dialog = CreatePictureOpenDialog(Parent, Filter, InitialDir);
        if (Dialog->exec() == QDialog::Accepted && !Dialog->selectedFiles().isEmpty())
            Chosen = Dialog->selectedFiles().front();
    }
    // A cancelled choice leaves FileName with the result of an earlier call.
    if (Chosen.isEmpty())
        return false;
    FileName = Chosen;
    return true;
}

} // namespace velk
