// The parameter panels' edit box: letters appear in capitals, the text
// scrolls horizontally, and losing the keyboard focus is reported so the panel
// can normalise the text. Enter confirms the value here: it does not reach
// the dialog's default button.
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
    void Confirmed(CHexEdit* edit);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace lumidor
