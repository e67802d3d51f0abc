// The parameter tool's messages and questions, all with the main dialog's
// caption.
#pragma once

#include <QString>

#include "uikit/prompts.h"

namespace lumidor {

inline const QString kMessageCaption = QStringLiteral("喷打波形参数设置工具");

inline void ShowMessage(uikit::Prompts& prompts, QWidget* owner, const QString& text,
                        uikit::MessageKind kind = uikit::MessageKind::Warning) {
    prompts.Message(owner, kMessageCaption, text, kind);
}

// True for yes.
inline bool Ask(uikit::Prompts& prompts, QWidget* owner, const QString& text) {
    return prompts.Ask(owner, kMessageCaption, text);
}

}  // namespace lumidor
