#include "waveparam/ui/hex_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QValidator>

namespace lumidor {

namespace {

// Turns typed and pasted letters into capitals; every text is accepted.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

}  // namespace

CHexEdit::CHexEdit(QWidget* parent) : QLineEdit(parent) { setValidator(new UpperCaseValidator(this)); }

void CHexEdit::SetUpperText(const QString& text) { setText(text.toUpper()); }

void CHexEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The edit's own context menu takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason) emit FocusLost(this);
}

void CHexEdit::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit Confirmed(this);
    }
}

}  // namespace lumidor
