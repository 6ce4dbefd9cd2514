// The question asked before a correction that is not saved would go (the
// window closing, another picture opening): "Save changes to NAME?" with
// Save (the default), Discard and Cancel. Closing the box is Cancel. Run
// stands in for the message box when set (tests).
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velk {

class TSaveChangesQuestion {
public:
    enum TAnswer { Save, Discard, Cancel };
    std::function<TAnswer(QWidget* Parent, const QString& Name)> Run;

    TAnswer Ask(QWidget* Parent, const QString& Name);
};

} // namespace velk
