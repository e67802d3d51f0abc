#include "waveparam/ui/lumidor_app.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <string>

#include "common/fixed_text.h"
#include "uikit/prompts.h"
#include "uikit/screenshot.h"
#include "waveparam/ui/about_dlg.h"
#include "waveparam/ui/lumidor_dlg.h"
#include "waveparam/ui/lumidor_prompts.h"
#include "waveparam/ui/name_dialogs.h"

namespace lumidor {

namespace {

// The value after `option`, or empty.
QString OptionValue(const QStringList& arguments, const QString& option) {
    const auto at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// The first argument that is neither an option nor an option's value.
QString ParamFileArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(QStringLiteral("--"))) ++i;
        else return arguments.at(i);
    }
    return {};
}

// The window to render: the main dialog, or one of its dialogs filled from
// the first head type and dot mode.
std::unique_ptr<QWidget> WindowToRender(const QString& name, CLumidorDlg& main, uikit::Prompts& prompts) {
    const quorvel::CPrintWaveParamSet& set = main.ParamSet();
    const quorvel::PRINT_WAVE_PARAM* head = set.m_nHeadTypeNums > 0 ? &set.m_arrHeadType[0] : nullptr;
    if (name == QStringLiteral("headtype")) {
        auto dialog = std::make_unique<CDlgHeadType>(&main, prompts);
        if (head != nullptr) dialog->SetHeadType(std::string(quorvel::FixedText(head->szHeadName)), head->nHeadTypeID);
        return dialog;
    }
    if (name == QStringLiteral("dotmode")) {
        auto dialog = std::make_unique<CDlgDotModeName>(&main, prompts);
        if (head != nullptr && head->nPrintDotModeNum > 0)
            dialog->SetName(std::string(quorvel::FixedText(head->arrDotMode[0].szWaveName)));
        return dialog;
    }
    if (name == QStringLiteral("about")) return std::make_unique<CAboutDlg>(&main);
    // What "保存" asks and what "装载配置文件" shows, for a look at Qt's own texts.
    if (name == QStringLiteral("question"))
        return uikit::QuestionBox(&main, kMessageCaption, QStringLiteral("保存完毕,是否退出?"));
    if (name == QStringLiteral("open"))
        return uikit::OpenFileDialog(&main, QString(), uikit::OpenMode::kExistingOrNewFile);
    return nullptr;
}

}  // namespace

int CLumidorApp::Run() {
    if (const auto shot = uikit::ScreenshotArgument(m_arguments)) return RenderScreenshot(*shot);
    uikit::QtPrompts prompts;
    CLumidorDlg dialog(prompts);
    dialog.exec();
    return 0;
}

int CLumidorApp::RenderScreenshot(const QString& path) {
    // Nothing may wait for a person here: messages go to standard error.
    uikit::StderrPrompts prompts;
    CLumidorDlg main(prompts);
    const QString paramFile = ParamFileArgument(m_arguments);
    if (!paramFile.isEmpty()) main.LoadFile(paramFile);
    main.show();
    const QString windowName = OptionValue(m_arguments, QStringLiteral("--window"));
    std::unique_ptr<QWidget> other = WindowToRender(windowName, main, prompts);
    if (!windowName.isEmpty() && windowName != QStringLiteral("main") && !other) {
        std::fprintf(stderr, "lumidor: unknown window \"%s\" (main, headtype, dotmode, about, question, open)\n",
                     qPrintable(windowName));
        return 2;
    }
    QWidget* window = other ? other.get() : &main;
    window->show();
    QApplication::processEvents();
    if (!uikit::SaveScreenshot(window, path)) {
        std::fprintf(stderr, "lumidor: cannot write the screenshot %s\n", qPrintable(path));
        return 1;
    }
    return prompts.Written() > 0 ? 3 : 0;
}

}  // namespace lumidor
