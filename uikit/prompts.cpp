/*
 * Three prompt classes answer the program's questions. QtPrompts shows modal Qt message boxes and
 * file dialogs and returns what the user chose. StderrPrompts prints each caption and text as a
 * line on standard error and answers no or cancel without waiting. RecordingPrompts stores every
 * caption, text and file request in its lists and answers from queues filled beforehand. The free
 * functions build the boxes and dialogs, each handed to the caller in a unique_ptr.
 */
#include "uikit/prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>

namespace uikit {

namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    }
    // Reached only for a value outside the three kinds, giving a box with no icon.
    return QMessageBox::NoIcon;
}

std::unique_ptr<QFileDialog> FileDialog(QWidget* parent, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), QString(), filter);
    // Uses Qt's own file dialog widget, not the platform one, for both open and save.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    return dialog;
}

QString Chosen(QFileDialog& dialog) {
    // A cancelled dialog, or one with no file selected, gives an empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void WriteLine(const QString& caption, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

}  // namespace

std::unique_ptr<QMessageBox> MessageBox(QWidget* parent, const QString& caption, const QString& text,
                                        MessageKind kind) {
    return std::make_unique<QMessageBox>(IconOf(kind), caption, text, QMessageBox::Ok, parent);
}

std::unique_ptr<QMessageBox> QuestionBox(QWidget* parent, const QString& caption, const QString& text) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Yes is the default, so Enter answers yes.
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

std::unique_ptr<QMessageBox> YesNoCancelBox(QWidget* parent, const QString& caption, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, caption, text,
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Yes);
    // Escape maps to Cancel, which AskYesNoCancel turns into kCancel, as it does any result other
    // than Yes or No.
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

std::unique_ptr<QFileDialog> OpenFileDialog(QWidget* parent, const QString& filter, OpenMode mode) {
    auto dialog = FileDialog(parent, filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(mode == OpenMode::kExistingFile ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return dialog;
}

std::unique_ptr<QFileDialog> SaveFileDialog(QWidget* parent, const QString& suggested, const QString& filter,
                                            const QString& defaultSuffix) {
    auto dialog = FileDialog(parent, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The dialog asks nothing about replacing an existing file.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    // The suffix is added when the chosen name has none.
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->selectFile(suggested);
    return dialog;
}

void QtPrompts::Message(QWidget* parent, const QString& caption, const QString& text, MessageKind kind) {
    MessageBox(parent, caption, text, kind)->exec();
}

bool QtPrompts::Ask(QWidget* parent, const QString& caption, const QString& text) {
    return QuestionBox(parent, caption, text)->exec() == QMessageBox::Yes;
}

Answer QtPrompts::AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) {
    switch (YesNoCancelBox(parent, caption, text)->exec()) {
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    default: return Answer::kCancel;
    }
}

QString QtPrompts::OpenFile(QWidget* parent, const QString& filter, OpenMode mode) {
    return Chosen(*OpenFileDialog(parent, filter, mode));
}

QString QtPrompts::SaveFile(QWidget* parent, const QString& suggested, const QString& filter,
                            const QString& defaultSuffix) {
    return Chosen(*SaveFileDialog(parent, suggested, filter, defaultSuffix));
}

void StderrPrompts::Message(QWidget*, const QString& caption, const QString& text, MessageKind) {
    WriteLine(caption, text);
    // m_written counts every line written, for questions as well as messages.
    ++m_written;
}

bool StderrPrompts::Ask(QWidget*, const QString& caption, const QString& text) {
    WriteLine(caption, text);
    ++m_written;
    // Nobody can answer, so every question is answered no.
    return false;
}

Answer StderrPrompts::AskYesNoCancel(QWidget*, const QString& caption, const QString& text) {
    WriteLine(caption, text);
    ++m_written;
    return Answer::kCancel;
}

void RecordingPrompts::Message(QWidget*, const QString& caption, const QString& text, MessageKind) {
    messageCaptions.push_back(caption);
    messages.push_back(text);
}

bool RecordingPrompts::Ask(QWidget*, const QString& caption, const QString& text) {
    questionCaptions.push_back(caption);
    questions.push_back(text);
    // Answers come from the queue in order. Once it runs out the answer is no, the same as
    // StderrPrompts gives.
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

Answer RecordingPrompts::AskYesNoCancel(QWidget*, const QString& caption, const QString& text) {
    questionCaptions.push_back(caption);
    questions.push_back(text);
    // An exhausted queue answers Cancel.
    if (choices.empty()) return Answer::kCancel;
    const Answer answer = choices.front();
    choices.pop_front();
    return answer;
}

QString RecordingPrompts::NextPath() {
    // Open and save requests share one queue of paths. An empty queue gives an empty path, as a
    // cancelled Qt dialog does.
    if (paths.empty()) return {};
    QString path = paths.front();
    paths.pop_front();
    return path;
}

QString RecordingPrompts::OpenFile(QWidget*, const QString&, OpenMode mode) {
    openModes.push_back(mode);
    return NextPath();
}

QString RecordingPrompts::SaveFile(QWidget*, const QString& suggested, const QString&, const QString& defaultSuffix) {
    suggestedNames.push_back(suggested);
    saveSuffixes.push_back(defaultSuffix);
    return NextPath();
}

}  // namespace uikit
