#include "wavedit/ui/fentaro_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace fentaro {

void FentaroPrompts::Message(QWidget* parent, const QString& text, uikit::MessageKind kind) {
    m_messages.Message(parent, text, kind);
}

bool FentaroPrompts::Ask(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QString::fromUtf8(kQuestionCaption), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString FentaroPrompts::OpenFile(QWidget* parent, const QString& filter) {
    return m_messages.OpenFile(parent, filter);
}

QString FentaroPrompts::SaveFile(QWidget* parent, const QString& suggested, const QString& filter) {
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (filter.contains(QStringLiteral("*.bin"))) dialog.setDefaultSuffix(QStringLiteral("bin"));
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace fentaro
