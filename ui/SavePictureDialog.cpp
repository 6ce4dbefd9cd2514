/*
 * Offers one filter per writable format, asks for a path through Run or Qt's dialog, then settles
 * the format from the path or else the filter.
 */
#include "ui/SavePictureDialog.h"

#include "io/PictureSaver.h"

#include <QFileDialog>

namespace velk {

namespace {

QString FilterOf(const TPictureFormat& F)
{
    QStringList Patterns;
    for (const QString& E : F.Extensions)
        Patterns << QStringLiteral("*.") + E;
    return QStringLiteral("%1 (%2)").arg(F.Title, Patterns.join(QLatin1Char(' ')));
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
    const QString Chosen = Run ? Run(Parent, All, Selected)
                               : QFileDialog::getSaveFileName(Parent, QString(), FileName,
                                                              All.join(QStringLiteral(";;")), &Selected);
    if (Chosen.isEmpty())
        return false;
    // Nothing is stored before the cancel check, so cancelling leaves all three members as they
    // were.
    SelectedFilter = Selected;
    FileName = Chosen;
    Format = WritableFormatOfFileName(Chosen);
    if (Format.isEmpty()) {
        // Filters() keeps the order of WritablePictureFormats(), so one index serves both; an
        // unlisted filter gives -1, raised to 0.
        const int Index = std::max(0, int(All.indexOf(Selected)));
        const TPictureFormat& F = WritablePictureFormats()[std::size_t(Index)];
        Format = F.Name;
        // Appended, not substituted: an unrecognised ending stays in the name.
        FileName += QLatin1Char('.') + F.Extensions.front();
    }
    return true;
}

} // namespace velk
