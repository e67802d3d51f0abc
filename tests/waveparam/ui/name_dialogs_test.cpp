// The head type and dot-mode name dialogs on their own: what they show, how
// the ID is read, which names they refuse; and the program's screenshots.
#include <QTest>

#include "lumidor_fixture.h"
#include "uikit/codepage.h"
#include "uikit/dialog_controls.h"
#include "waveparam/ui/lumidor_app.h"
#include "waveparam/ui/name_dialogs.h"

using namespace lumidortest;
using lumidor::CDlgDotModeName;
using lumidor::CDlgHeadType;
using uikit::FindControl;

namespace {

// Finds an edit box by its control ID among the dialog's direct children only.
QLineEdit* EditOf(const QDialog& dialog, int id) { return FindControl<QLineEdit>(&dialog, id); }

// Clicks OK as a user would, so the dialog's own save handler runs with its checks, instead of the
// dialog being accepted directly.
void PressSave(QDialog& dialog) { QTest::mouseClick(FindControl<QPushButton>(&dialog, uikit::kIdOk), Qt::LeftButton); }

}  // namespace

TEST(HeadTypeDialog, ShowsTheNameAndTheIdInFourCapitalHexDigits) {
    EnsureApp();
    uikit::RecordingPrompts prompts;
    CDlgHeadType dialog(nullptr, prompts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("喷头类型定义"));
    // Before any SetHeadType the ID box 1022 holds zero, padded to four digits.
    EXPECT_EQ(EditOf(dialog, 1022)->text(), QString("0X0000"));
    const struct Case {
        int32_t id;
        const char* shown;
    } cases[] = {{0x30, "0X0030"}, {0xabc, "0X0ABC"}, {0x12345, "0X12345"}, {-1, "0XFFFFFFFF"}};
    // The ID is shown with at least four upper-case hex digits after 0X: 0xabc gains one leading
    // zero, 0x12345 keeps all five, and -1 shows all 32 bits as FFFFFFFF. The name box 1023 shows
    // the code-page bytes decoded back to the same text.
    for (const Case& c : cases) {
        dialog.SetHeadType(*uikit::ToCodePage(QStringLiteral("喷头")), c.id);
        EXPECT_EQ(EditOf(dialog, 1022)->text(), QString(c.shown));
        EXPECT_EQ(EditOf(dialog, 1023)->text(), QStringLiteral("喷头"));
    }
}

TEST(HeadTypeDialog, ReadsTheIdAsHexadecimalAndKeepsItWhenTheTextDoesNotScan) {
    EnsureApp();
    const struct Case {
        const char* typed;
        int32_t id;
    } cases[] = {
        {"0X0100", 0x100}, {"1000", 0x1000}, {"0x30", 0x30}, {" ff", 0xff},
        {"-1", -1},        {"zz", 0x2000},   {"", 0x2000},   {"0x", 0},
    };
    // Every case starts from ID 0x2000. Text with no hex digits, such as zz or the empty string,
    // leaves 0x2000, but 0x with nothing after it reads as 0. Plain 1000 is read as hex, giving
    // 0x1000; a leading space is skipped, and -1 keeps its sign.
    for (const Case& c : cases) {
        uikit::RecordingPrompts prompts;
        CDlgHeadType dialog(nullptr, prompts);
        dialog.SetHeadType("old", 0x2000);
        EditOf(dialog, 1022)->setText(c.typed);
        EditOf(dialog, 1023)->setText("new");
        PressSave(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.typed;
        EXPECT_EQ(dialog.GetHeadTypeID(), c.id) << c.typed;
        EXPECT_EQ(dialog.GetName(), "new");
        // No case brings up a message, not even text that does not scan.
        EXPECT_TRUE(prompts.messages.isEmpty());
    }
}

TEST(NameDialogs, RefuseNamesTooLongOrOutsideTheCodePageAndKeepTheFocusOnTheName) {
    EnsureApp();
    const QString tooLong = QStringLiteral("名称太长:最多 259 个字节,现为 260 个字节。");
    const QString notInCodePage = QStringLiteral("名称中有代码页 CP936 无法表示的字符,请修改名称。");
    const struct Case {
        QString name;
        QString message;
    } cases[] = {
        {QString(260, QChar('a')), tooLong},
        {QString(130, QChar(0x55b7)), tooLong},  // 喷, two bytes each in CP936
        {QStringLiteral("雪人☃"), notInCodePage},
        {QStringLiteral("emoji 😀"), notInCodePage},
    };
    // Both dialogs run the same cases. Only the name box ID differs: 1023 in the head type dialog
    // and 1021 in the dot-mode one.
    for (bool headType : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name.toStdString());
            uikit::RecordingPrompts prompts;
            std::unique_ptr<QDialog> dialog;
            int nameId;
            if (headType) {
                dialog = std::make_unique<CDlgHeadType>(nullptr, prompts);
                nameId = 1023;
            } else {
                dialog = std::make_unique<CDlgDotModeName>(nullptr, prompts);
                nameId = 1021;
            }
            ShowActive(dialog.get());
            QLineEdit* name = EditOf(*dialog, nameId);
            name->setText(c.name);
            // The focus goes to OK first, so the focus check below shows that the dialog itself
            // returns it to the name box after the refusal.
            FindControl<QPushButton>(dialog.get(), uikit::kIdOk)->setFocus();
            PressSave(*dialog);
            EXPECT_EQ(prompts.messages, QStringList{c.message});
            // A refused name leaves the dialog open and not accepted, with exactly one message
            // recorded.
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_NE(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(QApplication::focusWidget(), name);

            // One byte shorter fits.
            name->setText(QString(259, QChar('b')));
            // After a refusal, the same dialog accepts 259 one-byte characters, the longest name
            // allowed, and GetName returns those bytes.
            PressSave(*dialog);
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            const std::string saved = headType ? static_cast<CDlgHeadType&>(*dialog).GetName()
                                               : static_cast<CDlgDotModeName&>(*dialog).GetName();
            EXPECT_EQ(saved, std::string(259, 'b'));
        }
    }
}

TEST(DotModeNameDialog, ShowsThePresetNameAndCancelKeepsIt) {
    EnsureApp();
    uikit::RecordingPrompts prompts;
    CDlgDotModeName dialog(nullptr, prompts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("喷打波形名称"));
    const std::string preset = *uikit::ToCodePage(QStringLiteral("小点"));
    // SetName takes bytes in the code page and the box shows them decoded. Cancel leaves GetName
    // with the preset even though the box was edited.
    dialog.SetName(preset);
    EXPECT_EQ(EditOf(dialog, 1021)->text(), QStringLiteral("小点"));
    EditOf(dialog, 1021)->setText("other");
    QTest::mouseClick(FindControl<QPushButton>(&dialog, uikit::kIdCancel), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.GetName(), preset);
}

TEST(Program, RendersEachWindowToAPicture) {
    EnsureApp();
    testsupport::TempDir dir;
    // A parameter file with one head type, ID 0x1000, holding one dot mode, so each window has
    // data to draw.
    const std::string text =
        ParamFileText({{QStringLiteral("喷头"), 0x1000, {SeededDotMode(QStringLiteral("小点"), 1)}}});
    testsupport::WriteFile(dir / "p.ini", std::vector<uint8_t>(text.begin(), text.end()));
    const QString params = QString::fromStdString(dir / "p.ini");
    // Each run is a separate application object that writes one window to a PNG and returns. A run
    // passes on exit code 0 and a readable picture more than 100 pixels wide.
    for (const char* window : {"main", "headtype", "dotmode", "about", "question", "open"}) {
        const QString png = QString::fromStdString(dir / (std::string(window) + ".png"));
        EXPECT_EQ(lumidor::CLumidorApp({"lumidor", "--screenshot", png, "--window", window, params}).Run(), 0);
        const QImage image(png);
        EXPECT_FALSE(image.isNull()) << window;
        EXPECT_GT(image.width(), 100) << window;
    }
    // An unknown window name gives exit code 2.
    EXPECT_EQ(lumidor::CLumidorApp({"lumidor", "--screenshot", params + ".png", "--window", "nope"}).Run(), 2);
    // A refused file is told on standard error; the picture is taken all the
    // same, and nothing waits for a person.
    testsupport::WriteFile(dir / "binary.dat", {0x00, 0x01, '[', 'A', ']'});
    const QString refused = QString::fromStdString(dir / "refused.png");
    EXPECT_EQ(
        lumidor::CLumidorApp({"lumidor", "--screenshot", refused, QString::fromStdString(dir / "binary.dat")}).Run(),
        3);
    EXPECT_FALSE(QImage(refused).isNull());
    // A picture path inside a directory that does not exist gives a non-zero exit code.
    EXPECT_NE(lumidor::CLumidorApp({"lumidor", "--screenshot", QString::fromStdString(dir / "none/x.png")}).Run(), 0);
}
