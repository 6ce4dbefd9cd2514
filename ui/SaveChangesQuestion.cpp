/*
 * Asks through Run when it is set, otherwise through a modal message box, and turns the button
 * pressed into a TAnswer.
 */
#include "ui/SaveChangesQuestion.h"

#include <QMessageBox>

namespace velk {

TSaveChangesQuestion::TAnswer TSaveChangesQuestion::Ask(QWidget* Parent, const QString& Name)
{
    if (Run)
        return Run(Parent, Name);
    QMessageBox Box(QMessageBox::Warning, QStringLiteral("Velk Curves"),
                    QStringLiteral("Save changes to %1?").arg(Name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, Parent);
    Box.setDefaultButton(QMessageBox::Save);
    switch (Box.exec()) {
    case QMessageBox::Save: return Save;
    case QMessageBox::Discard: return Discard;
    // Any result but Save or Discard counts as Cancel.
    default: return Cancel;
    }
}

} // namespace velk
