// Messages, yes/no questions and file dialogs behind one interface, so that
// every text, every caption and every answer path can be tested without a
// person.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace uikit {

enum class MessageKind { Information, Warning, Error };

// The answers to a question about unsaved changes: save them, throw them
// away, or go back to the work (the dialog's Esc and close box).
enum class Answer { kYes, kNo, kCancel };

// Whether an open-file dialog takes a name that names no file yet.
enum class OpenMode { kExistingFile, kExistingOrNewFile };

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void Message(QWidget* parent, const QString& caption, const QString& text, MessageKind kind) = 0;
    // True for yes.
    virtual bool Ask(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A question with Yes, No and Cancel.
    virtual Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The chosen path, or empty when the user cancelled.
    virtual QString OpenFile(QWidget* parent, const QString& filter, OpenMode mode) = 0;
    // `defaultSuffix` is added to a name typed without an extension (none
    // when empty). An existing file is not questioned here: the caller asks.
    virtual QString SaveFile(QWidget* parent, const QString& suggested, const QString& filter,
                             const QString& defaultSuffix) = 0;
};

// The real dialogs, modal.
class QtPrompts : public Prompts {
public:
    void Message(QWidget* parent, const QString& caption, const QString& text, MessageKind kind) override;
    bool Ask(QWidget* parent, const QString& caption, const QString& text) override;
    Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) override;
    QString OpenFile(QWidget* parent, const QString& filter, OpenMode mode) override;
    QString SaveFile(QWidget* parent, const QString& suggested, const QString& filter,
                     const QString& defaultSuffix) override;
};

// The dialogs QtPrompts runs, built but not run, so that tests and the
// screenshot option can look at them. Qt's own widget dialogs are used on
// every desktop, so they speak the language of the translations loaded.
std::unique_ptr<QMessageBox> MessageBox(QWidget* parent, const QString& caption, const QString& text, MessageKind kind);
std::unique_ptr<QMessageBox> QuestionBox(QWidget* parent, const QString& caption, const QString& text);
// Yes, No and Cancel; Esc and the close box give Cancel.
std::unique_ptr<QMessageBox> YesNoCancelBox(QWidget* parent, const QString& caption, const QString& text);
std::unique_ptr<QFileDialog> OpenFileDialog(QWidget* parent, const QString& filter, OpenMode mode);
std::unique_ptr<QFileDialog> SaveFileDialog(QWidget* parent, const QString& suggested, const QString& filter,
                                            const QString& defaultSuffix);

// For a program that must never wait for a person (the screenshot option):
// messages go to standard error, questions are answered no (cancel where
// that is offered), file dialogs cancelled.
class StderrPrompts : public Prompts {
public:
    void Message(QWidget* parent, const QString& caption, const QString& text, MessageKind kind) override;
    bool Ask(QWidget* parent, const QString& caption, const QString& text) override;
    Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) override;
    QString OpenFile(QWidget*, const QString&, OpenMode) override { return {}; }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

    // Messages and questions written so far.
    int Written() const { return m_written; }

private:
    int m_written = 0;
};

// Records what was shown and answers from queues the test fills. Both kinds
// of question go into `questions` in the order they were asked.
class RecordingPrompts : public Prompts {
public:
    void Message(QWidget* parent, const QString& caption, const QString& text, MessageKind kind) override;
    bool Ask(QWidget* parent, const QString& caption, const QString& text) override;
    Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) override;
    QString OpenFile(QWidget* parent, const QString& filter, OpenMode mode) override;
    QString SaveFile(QWidget* parent, const QString& suggested, const QString& filter,
                     const QString& defaultSuffix) override;

    QStringList messages;
    QStringList messageCaptions;
    QStringList questions;
    QStringList questionCaptions;
    std::deque<bool> answers;    // an empty queue answers no
    std::deque<Answer> choices;  // an empty queue cancels
    std::deque<QString> paths;   // an empty queue cancels
    std::deque<OpenMode> openModes;
    QStringList suggestedNames;
    QStringList saveSuffixes;

private:
    QString NextPath();
};

}  // namespace uikit
