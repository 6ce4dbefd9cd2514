/*
 * Asks for a curve file's path and keeps it with the chosen filter, so that the next dialog starts
 * from both. Loading and saving share Execute, which picks the filters and title and, for saving,
 * completes the extension. A cancelled dialog returns false before either field is written.
 */
#include "ui/CurveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace velk {

namespace {

const QString JsonFilter = QStringLiteral("Curve files (*.json)");
const QString AcvFilter = QStringLiteral("Photo curves (*.acv)");

} // namespace

QStringList TCurveFileDialog::Filters(bool Saving)
{
    if (Saving)
        return {JsonFilter, AcvFilter};
    return {QStringLiteral("All curve files (*.json *.acv)"), JsonFilter, AcvFilter};
}

bool TCurveFileDialog::ExecuteOpen(QWidget* Parent) { return Execute(Parent, false); }

bool TCurveFileDialog::ExecuteSave(QWidget* Parent) { return Execute(Parent, true); }

bool TCurveFileDialog::Execute(QWidget* Parent, bool Saving)
{
    const QStringList All = Filters(Saving);
    // The combined filter exists only for loading, so a save that follows it starts with the JSON
    // filter.
    QString Selected = All.contains(SelectedFilter) ? SelectedFilter : All.front();
    QString Chosen;
    if (Run)
        Chosen = Run(Parent, Saving, All, Selected);
    else if (Saving)
        Chosen = QFileDialog::getSaveFileName(Parent, QStringLiteral("Save Curves"), FileName,
                                              All.join(QStringLiteral(";;")), &Selected);
    else
        Chosen = QFileDialog::getOpenFileName(Parent, QStringLiteral("Load Curves"), FileName,
                                              All.join(QStringLiteral(";;")), &Selected);
    if (Chosen.isEmpty())
        return false;
    SelectedFilter = Selected;
    if (Saving) {
        // Only the last suffix counts, in any case: "a.ACV" stays as typed, while "a.b" under the
        // JSON filter becomes "a.b.json".
        const QString Suffix = QFileInfo(Chosen).suffix().toLower();
        if (Suffix != QLatin1String("json") && Suffix != QLatin1String("acv"))
            Chosen += Selected == AcvFilter ? QStringLiteral(".acv") : QStringLiteral(".json");
    }
    FileName = Chosen;
    return true;
}

} // namespace velk
