/*
 * Answers accessibility queries for chosen widgets from one table keyed by object address.
 * SetChartAccessible fills the table; when Qt later asks the factory about an object, the factory
 * looks it up there and builds an interface holding its own copy of the texts.
 */
#include "ui/ChartAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

#include <utility>

namespace velk {

namespace {

struct TChartTexts {
    TAccessibleText Name;
    TAccessibleText Value;
    QString Description;
};

// The charts given the interface, until each is destroyed (GUI thread only).
QHash<const QObject*, TChartTexts>& Charts()
{
    static QHash<const QObject*, TChartTexts> Registered;
    return Registered;
}

class TChartAccessible : public QAccessibleWidget {
public:
    TChartAccessible(QWidget* Chart, TChartTexts ChartTexts)
        : QAccessibleWidget(Chart, QAccessible::Chart), Texts(std::move(ChartTexts))
    {
    }

    QString text(QAccessible::Text Kind) const override
    {
        if (Kind == QAccessible::Name)
            return Texts.Name();
        if (Kind == QAccessible::Value)
            return Texts.Value();
        if (Kind == QAccessible::Description)
            return Texts.Description;
        return QAccessibleWidget::text(Kind);
    }

private:
    const TChartTexts Texts;
};

QAccessibleInterface* ChartAccessibleFactory(const QString&, QObject* Object)
{
    const auto Found = Charts().constFind(Object);
    // Null makes Qt go on to its other factories, so unregistered objects keep their usual
    // interface.
    if (Found == Charts().constEnd())
        return nullptr;
    // The cast holds because the table is filled only by SetChartAccessible, which takes widgets.
    return new TChartAccessible(static_cast<QWidget*>(Object), *Found);
}

} // namespace

void SetChartAccessible(QWidget* Chart, TAccessibleText Name, TAccessibleText Value, const QString& Description)
{
    static const bool FactoryInstalled = [] {
        QAccessible::installFactory(ChartAccessibleFactory);
        return true;
    }();
    (void)FactoryInstalled;
    Charts().insert(Chart, {std::move(Name), std::move(Value), Description});
    // Without this, a later object at the same address would be taken for this chart.
    QObject::connect(Chart, &QObject::destroyed, [Chart] { Charts().remove(Chart); });
}

} // namespace velk
