#include "uikit/prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace uikit {

void QtPrompts::Message(QWidget* parent, const QString& text, MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: QMessageBox::information(parent, m_caption, text); break;
    case MessageKind::Warning: QMessageBox::warning(parent, m_caption, text); break;
    case MessageKind::Error: QMessageBox::critical(parent, m_caption, text); break;
    }
}

bool QtPrompts::Ask(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, m_caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString QtPrompts::OpenFile(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QString QtPrompts::SaveFile(QWidget* parent, const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, QString(), suggested, filter);
}

bool RecordingPrompts::Ask(QWidget*, const QString& text) {
    questions.push_back(text);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

QString RecordingPrompts::OpenFile(QWidget*, const QString&) {
    if (paths.empty()) return {};
    QString path = paths.front();
    paths.pop_front();
    return path;
}

QString RecordingPrompts::SaveFile(QWidget* parent, const QString& suggested, const QString& filter) {
    suggestedNames.push_back(suggested);
    return OpenFile(parent, filter);
}

}  // namespace uikit
