// The file dialogs behind "Load Curves..." and "Save Curves...".
//
// Rules:
// - Filters: our JSON curve files (*.json) first, then .acv curves; loading
//   offers both at once as well.
// - A saved name without the ".json" or ".acv" extension gets the chosen
//   filter's, so that the format is always the one the name says.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace velk {

class TCurveFileDialog {
public:
    QString FileName;       // after Execute*: the chosen path
    QString SelectedFilter;
    // Stands in for the file dialog when set (tests): gets Saving and the
    // filters, returns the typed path (empty: cancelled), may set the filter.
    std::function<QString(QWidget* Parent, bool Saving, const QStringList& Filters, QString& SelectedFilter)> Run;

    static QStringList Filters(bool Saving);

    bool ExecuteOpen(QWidget* Parent);
    bool ExecuteSave(QWidget* Parent);

private:
    bool Execute(QWidget* Parent, bool Saving);
};

} // namespace velk
