// Working modal dialogs from a test: a script that acts on whichever modal
// window is open, one step per window state, and the steps that fill the
// wave dialogs and the node wizard.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "wavedit/ui/wave_dialogs.h"
#include "wavedit/ui/wave_wizard.h"

namespace fentarotest {

using fentaro::CNodePage;
using fentaro::CWizard;

using Step = std::function<void(QWidget*)>;

// Runs one step each time a modal window is open; a modal window left over
// when the steps are used up is cancelled and counted as a failure.
class ModalScript {
public:
    explicit ModalScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(5);
    }
    size_t Done() const { return m_next; }

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (m_next >= m_steps.size()) {
            ADD_FAILURE() << "unexpected window " << modal->windowTitle().toStdString();
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        m_steps[m_next++](modal);
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
};

template <typename T>
inline T* As(QWidget* modal) {
    T* widget = qobject_cast<T*>(modal);
    EXPECT_NE(widget, nullptr) << "modal window " << modal->windowTitle().toStdString();
    return widget;
}

inline Step NameAndCount(const QString& name, const QString& count) {
    return [=](QWidget* modal) {
        auto* dialog = As<fentaro::CWaveNameDlg>(modal);
        dialog->m_editName->setText(name);
        dialog->m_editNodeCount->setText(count);
        dialog->m_buttonOK->click();
    };
}

inline Step Choose(int index) {
    return [=](QWidget* modal) {
        auto* dialog = As<fentaro::CWaveChoiceDlg>(modal);
        dialog->m_comboWave->setCurrentIndex(index);
        dialog->m_buttonOK->click();
    };
}

inline CNodePage* Page(QWidget* modal) { return static_cast<CNodePage*>(As<CWizard>(modal)->currentPage()); }

// Types a node's three numbers (empty strings stay empty) and presses Next.
inline Step TypeNode(const QString& value, const QString& sampling, const QString& offset) {
    return [=](QWidget* modal) {
        CNodePage* page = Page(modal);
        page->m_editData->setText(value);
        page->m_editSampling->setText(sampling);
        page->m_editOffset->setText(offset);
        As<CWizard>(modal)->next();
    };
}

inline Step Next() {
    return [](QWidget* modal) { As<CWizard>(modal)->next(); };
}

inline Step Finish() {
    return [](QWidget* modal) { As<CWizard>(modal)->button(QWizard::FinishButton)->click(); };
}

inline Step Cancel() {
    return [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); };
}

}  // namespace fentarotest
