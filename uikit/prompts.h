// Messages, yes/no questions and file dialogs behind one interface, so that
// every text and every answer path can be tested without a person.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

namespace uikit {

enum class MessageKind { Information, Warning, Error };

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void Message(QWidget* parent, const QString& text,
                         MessageKind kind = MessageKind::Warning) = 0;
    // True for yes.
    virtual bool Ask(QWidget* parent, const QString& text) = 0;
    // The chosen path, or empty when the user cancelled.
    virtual QString OpenFile(QWidget* parent, const QString& filter) = 0;
    virtual QString SaveFile(QWidget* parent, const QString& suggested, const QString& filter) = 0;
};

// Real dialogs, with the program's name as caption.
class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QString caption) : m_caption(std::move(caption)) {}
    void Message(QWidget* parent, const QString& text, MessageKind kind) override;
    bool Ask(QWidget* parent, const QString& text) override;
    QString OpenFile(QWidget* parent, const QString& filter) override;
    QString SaveFile(QWidget* parent, const QString& suggested, const QString& filter) override;

private:
    QString m_caption;
};

// Records what was shown and answers from queues the test fills.
class RecordingPrompts : public Prompts {
public:
    void Message(QWidget*, const QString& text, MessageKind) override { messages.push_back(text); }
    bool Ask(QWidget*, const QString& text) override;
    QString OpenFile(QWidget*, const QString&) override;
    QString SaveFile(QWidget*, const QString& suggested, const QString&) override;

    QStringList messages;
    QStringList questions;
    std::deque<bool> answers;    // an empty queue answers no
    std::deque<QString> paths;   // an empty queue cancels
    QStringList suggestedNames;
};

}  // namespace uikit
