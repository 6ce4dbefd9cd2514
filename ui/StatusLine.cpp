/*
 * Builds the status bar's texts from the viewer's state and the memory budget, changing neither.
 */
#include "ui/StatusLine.h"

#include "ui/Image32.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>

namespace velk {

namespace {

QString ZoomText(const TImage32& Viewer)
{
    // The division needs a bitmap with a width; StatusLineText returns early for an empty one. 740
    // pixels shown of 2000 give "Fit 37 %".
    if (Viewer.Fitting())
        return QStringLiteral("Fit %1 %").arg(std::nearbyint(100.0 * Viewer.ShownSize().width() / Viewer.Bitmap().Width()));
    const int Step = Viewer.ZoomStep();
    // Each step doubles or halves: 2 gives 100 << 2 = 400, and -4 gives 100 / 16 = 6.25.
    return QStringLiteral("%1 %").arg(Step >= 0 ? QString::number(100 << Step) : QString::number(100.0 / double(1 << -Step)));
}

} // namespace

QString StatusLineText(const TImage32& Viewer, const QString& FileName, bool Deep)
{
    const TBitmap32& Shown = Viewer.Bitmap();
    if (Shown.Empty())
        return QString();
    QStringList Parts;
    if (!FileName.isEmpty())
        Parts << QFileInfo(FileName).fileName();
    Parts << QStringLiteral("%1 \u00d7 %2 pixels").arg(Shown.Width()).arg(Shown.Height())
          << (Deep ? QStringLiteral("16-bit") : QStringLiteral("8-bit")) << ZoomText(Viewer);
    return Parts.join(QStringLiteral("   "));
}

// The count is named only above one: 1 gives "The oldest step ... was dropped", 3 gives "The
// oldest 3 steps ... were dropped".
QString DroppedStepsMessage(int Dropped, const TPictureBudget& Budget)
{
    return QStringLiteral("The oldest %1 of the undo history %2 dropped to stay within %3 of memory (%4).")
        .arg(Dropped == 1 ? QStringLiteral("step") : QStringLiteral("%1 steps").arg(Dropped))
        .arg(Dropped == 1 ? QStringLiteral("was") : QStringLiteral("were"))
        .arg(QString::fromStdString(MemoryText(Budget.AvailableBytes)))
        .arg(QString::fromUtf8(Budget.Source));
}

} // namespace velk
