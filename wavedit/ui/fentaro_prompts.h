// The editor's messages and questions: messages carry the program's title
// as caption and the OK button, questions the caption "提示".
#pragma once

#include <QString>

#include "uikit/prompts.h"

namespace fentaro {

inline constexpr char kProgramTitle[] = "fentaro";
inline constexpr char kQuestionCaption[] = "提示";

void ShowProgramMessage(uikit::Prompts& prompts, QWidget* owner, const QString& text);
// True for yes.
bool AskQuestion(uikit::Prompts& prompts, QWidget* owner, const QString& text);
// Yes, No and Cancel, with the caption "提示".
uikit::Answer AskYesNoCancel(uikit::Prompts& prompts, QWidget* owner, const QString& text);

}  // namespace fentaro
