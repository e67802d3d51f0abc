// The program's real dialogs: messages with the program's title, questions
// with the caption "提示", and file dialogs that leave the question about an
// existing file to the command.
#pragma once

#include "uikit/prompts.h"

namespace fentaro {

inline constexpr char kProgramTitle[] = "fentaro";
inline constexpr char kQuestionCaption[] = "提示";

class FentaroPrompts : public uikit::Prompts {
public:
    FentaroPrompts() : m_messages(QString::fromUtf8(kProgramTitle)) {}
    void Message(QWidget* parent, const QString& text, uikit::MessageKind kind) override;
    bool Ask(QWidget* parent, const QString& text) override;
    QString OpenFile(QWidget* parent, const QString& filter) override;
    // A name typed without extension gets ".bin" when the filter is the
    // waveform filter; an existing file is not questioned here.
    QString SaveFile(QWidget* parent, const QString& suggested, const QString& filter) override;

private:
    uikit::QtPrompts m_messages;
};

}  // namespace fentaro
