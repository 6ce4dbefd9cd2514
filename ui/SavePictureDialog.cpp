/*
 * Asks for a path and settles the format from it. Execute builds the filters from
 * WritablePictureFormats, runs the dialog or Run, stores the choices, and takes the format from
 * the typed extension or, failing that, from the chosen filter. Filters are matched to formats by
 * index, so both lists must keep the same order. A cancelled run changes no field and no setting.
 */
#include "ui/SavePictureDialog.h"

#include "io/PictureSaver.h"
#include "io/ProgramSettings.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QSettings>

namespace velk {

namespace {

// A title "PNG" with the extension "png" gives "PNG (*.png)"; several patterns are separated by
// spaces.
QString FilterOf(const TPictureFormat& F)
{
    QStringList Patterns;
    for (const QString& E : F.Extensions)
        Patterns << QStringLiteral("*.") + E;
    return QStringLiteral("%1 (%2)").arg(F.Title, Patterns.join(QLatin1Char(' ')));
}

const QString KeepMetadataKey = QStringLiteral("Save/KeepMetadata");

// Qt's own save dialog with the "Keep metadata" box under its fields; the
// path typed (empty: cancelled).
QString RunFileDialog(QWidget* Parent, const QString& FileName, const QStringList& Filters, QString& Selected,
                      bool& KeepMetadata)
{
    QFileDialog Dialog(Parent, QString(), FileName, Filters.join(QStringLiteral(";;")));
    Dialog.setObjectName(QStringLiteral("dlgSavePicture"));
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.selectNameFilter(Selected);
    auto* Keep = new QCheckBox(QStringLiteral("Keep metadata"), &Dialog);
    Keep->setObjectName(QStringLiteral("chkKeepMetadata"));
    Keep->setToolTip(QStringLiteral("Write the picture's EXIF, XMP, IPTC, colour profile and resolution into the file"));
    Keep->setChecked(KeepMetadata);
    // The box gets a new row below the existing ones, across the full width.
    if (auto* Grid = qobject_cast<QGridLayout*>(Dialog.layout()))
        Grid->addWidget(Keep, Grid->rowCount(), 0, 1, Grid->columnCount());
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return QString();
    // Written back only once accepted, so cancelling leaves the caller's values alone.
    Selected = Dialog.selectedNameFilter();
    KeepMetadata = Keep->isChecked();
    return Dialog.selectedFiles().front();
}

} // namespace

QStringList TSavePictureDialog::Filters()
{
    QStringList List;
    for (const TPictureFormat& F : WritablePictureFormats())
        List << FilterOf(F);
    return List;
}

bool TSavePictureDialog::Execute(QWidget* Parent)
{
    const QStringList All = Filters();
    QString Selected = SelectedFilter.isEmpty() ? All.front() : SelectedFilter;
    // A settings file that cannot be read leaves the box at its default, and is not written.
    const bool Readable = ProgramSettingsAreReadable();
    bool Keep = Readable ? ProgramSettings().value(KeepMetadataKey, true).toBool() : true;
    const QString Chosen = Run ? Run(Parent, All, Selected) : RunFileDialog(Parent, FileName, All, Selected, Keep);
    if (Chosen.isEmpty())
        return false;
    // With Run set this is still the remembered value, as Run has no access to Keep.
    KeepMetadata = Keep;
    if (Readable)
        ProgramSettings().setValue(KeepMetadataKey, Keep);
    SelectedFilter = Selected;
    FileName = Chosen;
    Format = WritableFormatOfFileName(Chosen);
    if (Format.isEmpty()) {
        // A filter that is not in the list gives -1, which becomes 0, the first format.
        const int Index = std::max(0, int(All.indexOf(Selected)));
        const TPictureFormat& F = WritablePictureFormats()[std::size_t(Index)];
        Format = F.Name;
        // The extension is added, not exchanged: "a.xyz" with a PNG filter becomes "a.xyz.png".
        FileName += QLatin1Char('.') + F.Extensions.front();
    }
    return true;
}

} // namespace velk
