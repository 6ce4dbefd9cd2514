// What assistive technology reads of a chart widget that Qt knows nothing
// about (the Curves dialog's graph): the role of a chart, a name and a value
// its owner tells whenever they are read, and a fixed description.
//
// Rules:
// - SetChartAccessible gives one widget this interface until the widget is
//   destroyed; the first call installs the factory behind it, once per run.
//   Call it before anything reads the widget: Qt keeps the first interface.
// - Name and Value are called whenever a reader asks, on the GUI thread: they
//   must only read. The owner tells readers of changes itself
//   (QAccessibleEvent NameChanged, QAccessibleValueChangeEvent).
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velk {

using TAccessibleText = std::function<QString()>;

void SetChartAccessible(QWidget* Chart, TAccessibleText Name, TAccessibleText Value, const QString& Description);

} // namespace velk
