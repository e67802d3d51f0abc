#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "support/temp_dir.h"
#include "uikit/codepage.h"
#include "uikit/dialog_units.h"
#include "uikit/screenshot.h"

using namespace testsupport;

TEST(CodePage, ChineseTextRoundTripsThroughTheFilesCodePage) {
    const QString text = QStringLiteral("喷打波形参数设置工具");
    const auto bytes = uikit::ToCodePage(text);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 20u);  // two bytes a character in CP936
    EXPECT_EQ(uikit::FromCodePage(*bytes), text);
}

TEST(CodePage, TextTheCodePageCannotHoldIsRefused) {
    EXPECT_FALSE(uikit::ToCodePage(QStringLiteral("snow ☃ man")).has_value());
    ScopedEnv latin("QUORVEL_CODEPAGE", "ISO-8859-1");
    EXPECT_FALSE(uikit::ToCodePage(QStringLiteral("波形")).has_value());
    EXPECT_EQ(uikit::ToCodePage(QStringLiteral("abc")), std::string("abc"));
}

TEST(CodePage, UndecodableBytesShowAsReplacementNotNothing) {
    const QString shown = uikit::FromCodePage(std::string("a\xFF" "b"));
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0), QChar('a'));
    EXPECT_EQ(shown.at(2), QChar('b'));
}

TEST(DialogUnits, ScaleWithTheFont) {
    int argc = 1;
    char name[] = "uikit_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const uikit::DialogUnits units(uikit::DialogFont());
    EXPECT_GT(units.BaseX(), 3);
    EXPECT_GT(units.BaseY(), units.BaseX());
    EXPECT_EQ(units.X(4), units.BaseX());
    EXPECT_EQ(units.Y(8), units.BaseY());
    EXPECT_EQ(units.Rect(4, 8, 8, 16), QRect(units.BaseX(), units.BaseY(), 2 * units.BaseX(),
                                              2 * units.BaseY()));

    QLabel label(QStringLiteral("波形"));
    label.resize(80, 30);
    label.show();
    TempDir dir;
    const QString path = QString::fromStdString(dir / "shot.png");
    EXPECT_TRUE(uikit::SaveScreenshot(&label, path));
    EXPECT_GT(ReadFile(dir / "shot.png").size(), 100u);
    EXPECT_EQ(uikit::ScreenshotArgument({"prog", "--screenshot", "a.png"}), QString("a.png"));
    EXPECT_FALSE(uikit::ScreenshotArgument({"prog", "--screenshot"}).has_value());
}
