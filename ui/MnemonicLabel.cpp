/*
 * Builds a marked copy of the caption at each paint and lets the style draw it, so text() never
 * holds the marker.
 */
#include "ui/MnemonicLabel.h"

#include <QPainter>
#include <QStyle>

namespace velk {

TMnemonicLabel::TMnemonicLabel(const QString& Caption, int Mnemonic, QWidget* Parent)
    : QLabel(Caption, Parent), MnemonicAt(Mnemonic)
{
}

QString TMnemonicLabel::MarkedText() const
{
    QString Marked = text();
    Marked.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // With "A&B" and mnemonic 2, doubling gives "A&&B", and the one earlier "&" moves the
    // insertion to 3: "A&&&B" paints as A&B with B underlined. An index outside the text marks
    // nothing.
    if (MnemonicAt >= 0 && MnemonicAt < text().size())
        Marked.insert(MnemonicAt + int(text().left(MnemonicAt).count(QLatin1Char('&'))), QLatin1Char('&'));
    return Marked;
}

// As QLabel paints a plain text, with the mnemonic shown.
void TMnemonicLabel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const Qt::Alignment Align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&Painter, contentsRect(), int(Align) | Qt::TextShowMnemonic, palette(), isEnabled(),
                          MarkedText(), foregroundRole());
}

} // namespace velk
