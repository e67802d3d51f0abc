/*
 * Thin wrappers that give each message the program's title and each question the "提示" caption.
 */
#include "wavedit/ui/fentaro_prompts.h"

namespace fentaro {

void ShowProgramMessage(uikit::Prompts& prompts, QWidget* owner, const QString& text) {
    prompts.Message(owner, QString::fromUtf8(kProgramTitle), text, uikit::MessageKind::Warning);
}

bool AskQuestion(uikit::Prompts& prompts, QWidget* owner, const QString& text) {
    return prompts.Ask(owner, QString::fromUtf8(kQuestionCaption), text);
}

uikit::Answer AskYesNoCancel(uikit::Prompts& prompts, QWidget* owner, const QString& text) {
    return prompts.AskYesNoCancel(owner, QString::fromUtf8(kQuestionCaption), text);
}

}  // namespace fentaro
