// A label that shows the underline of its mnemonic while its text stays the
// plain caption: the key itself is a shortcut of the form's (QLabel's own
// mnemonic would need a "&" in the text, which every reader of the text
// would then see).
#pragma once

#include <QLabel>

namespace velk {

class TMnemonicLabel : public QLabel {
    Q_OBJECT

public:
    // Underlines the character of Caption at MnemonicAt.
    TMnemonicLabel(const QString& Caption, int MnemonicAt, QWidget* Parent = nullptr);
    // The caption as painted: the text with "&" before the mnemonic.
    QString MarkedText() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int MnemonicAt;
};

} // namespace velk
