// Qt's own texts (standard buttons, file dialogs, wizard buttons) in Chinese,
// beside the programs' Chinese texts, from the translations that come with
// Qt; the programs translate none of Qt's texts themselves.
#pragma once

class QCoreApplication;

namespace uikit {

// Installs Qt's Chinese translations ("qtbase_zh_CN" from Qt's translations
// folder) into `app` and makes Chinese the default locale; false, after a
// line on standard error, when they cannot be loaded (Qt then speaks
// English).
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace uikit
