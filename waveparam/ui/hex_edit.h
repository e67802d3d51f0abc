// The parameter panels' edit box: letters appear in capitals, the text
// scrolls horizontally, and losing the keyboard focus is reported so the panel
// can normalise the text.
#pragma once

#include <QLineEdit>

namespace lumidor {

class CHexEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CHexEdit(QWidget* parent);

    // Shows `text` in capitals, as the control's upper-case style does.
    void SetUpperText(const QString& text);

signals:
    void FocusLost(CHexEdit* edit);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace lumidor
