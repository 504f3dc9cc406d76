// What a screen reader reads of the real window, through Qt's accessible
// interfaces on the offscreen platform: the client's text, caret and cells
// as the layer tells them, and the status line's fields by name. (The
// offscreen platform has no accessibility bus, so Qt sends no events there:
// the end-to-end test screen_reader.sh hears them.)
#include "devices/qt/client_widget.h"
#include "devices/qt/codepage.h"
#include "devices/qt/qt_device.h"
#include "tests/support/offscreen_application.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr HWND FRAME = 0x10001;

class QtAccessible : public testing::Test {
protected:
    static void SetUpTestSuite() { startOffscreenApplication(); }

    void SetUp() override
    {
        device.createFrame(FRAME, "Quarnix - a.bin");
        const pm::FrameRect rect{100, 100, 200, 100};
        device.setFrameGeometry(FRAME, rect, pm::FrameState::Normal, rect);
        device.showFrame(FRAME, true);
        frame = QApplication::topLevelWidgets().value(0);
        ASSERT_NE(frame, nullptr);
        client = frame->findChild<pm::qt::ClientWidget*>();
        ASSERT_NE(client, nullptr);
    }

    // Two lines of four cells of 8 x 16, the first 4 pixels below the top.
    static pm::AccessibleText twoLines(std::string first, std::string second)
    {
        pm::AccessibleText text;
        text.lines = {std::move(first), std::move(second)};
        text.cellWidth = 8;
        text.cellHeight = 16;
        text.top = 4;
        return text;
    }

    pm::qt::QtDevice device;
    QWidget* frame = nullptr;
    pm::qt::ClientWidget* client = nullptr;
};

TEST_F(QtAccessible, TheClientIsTextWithTheLinesCaretAndDescriptionItWasTold)
{
    pm::AccessibleText text = twoLines("0A\x0A ", "\x01 ab");
    text.caret = 6;
    text.caretDescription = "offset 01, byte 61, character a";
    pm::AccessibleChanges changes;
    changes.text = {{0, "", "0A\x0A \n\x01 ab\n"}};
    changes.caretMoved = true;
    changes.descriptionChanged = true;
    device.tellScreenReader(FRAME, text, changes);

    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(client);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::EditableText);
    EXPECT_EQ(reader->text(QAccessible::Name), QString("Quarnix - a.bin"));
    EXPECT_EQ(reader->text(QAccessible::Description), QString("offset 01, byte 61, character a"));
    QAccessibleTextInterface* lines = reader->textInterface();
    ASSERT_NE(lines, nullptr);
    // A cell holding 0x0A shows its glyph; only the line ends are line ends.
    const QString expected = QString("0A") + QChar(0x25D9) + " \n" + QChar(0x263A) + " ab\n";
    EXPECT_EQ(lines->text(0, -1), expected);
    EXPECT_EQ(lines->characterCount(), 10);
    EXPECT_EQ(lines->cursorPosition(), 6);

    // Offset 6 is row 1, column 1; a line end has no cell.
    const QRect cell = lines->characterRect(6);
    EXPECT_EQ(cell, QRect(client->mapToGlobal(QPoint(8, 20)), QSize(8, 16)));
    EXPECT_EQ(lines->offsetAtPoint(cell.center()), 6);
    EXPECT_TRUE(lines->characterRect(4).isNull());
    EXPECT_EQ(lines->offsetAtPoint(client->mapToGlobal(QPoint(100, 2))), -1);
}

// What a change tells, a stretch of the text that may cross line ends:
// only the line ends are line ends, a cell of 0x0A is its glyph.
TEST(QtScreenText, AStretchKeepsItsLineEndsWhereverItStarts)
{
    const QString circle(QChar(0x25D9));
    EXPECT_EQ(pm::qt::fromScreenText(" \ncd", 3, 4), QString(" \ncd"));
    EXPECT_EQ(pm::qt::fromScreenText("\x0A\n\x0A" "d", 3, 4), circle + "\n" + circle + "d");
    EXPECT_EQ(pm::qt::fromScreenText("\n\x0A\n", 4, 4), "\n" + circle + circle);
    EXPECT_EQ(pm::qt::fromScreenText(std::string_view("a\0", 2), 0, 4), QString("a "));
}

TEST_F(QtAccessible, SettingTheCaretClicksTheCell)
{
    device.tellScreenReader(FRAME, twoLines("ab  ", "cd  "), {{{0, "", "ab  \ncd  \n"}}, false, false, false});
    // A screen reader that puts the caret on offset 6 clicks the middle of
    // that cell, in the layer's coordinates (upward from the bottom edge).
    while (device.nextEvent(false)) {
    }
    QAccessible::queryAccessibleInterface(client)->textInterface()->setCursorPosition(6);
    const auto down = device.nextEvent(false);
    const auto up = device.nextEvent(false);
    ASSERT_TRUE(down && up);
    EXPECT_EQ(down->kind, pm::InputEvent::Kind::Button1Down);
    EXPECT_EQ(up->kind, pm::InputEvent::Kind::Button1Up);
    const QPoint middle = QRect(8, 20, 8, 16).center();
    EXPECT_EQ(down->x, middle.x());
    EXPECT_EQ(down->y, client->height() - 1 - middle.y());
}

TEST_F(QtAccessible, AStatusLineFieldIsReadByItsName)
{
    device.setStatusLine(FRAME, {{1, "Offset", 20, "Offset 00 (0)"}, {2, "Mode", 0, "OVR"}});
    device.setStatusText(FRAME, 1, "Offset 1F (31)");
    QLabel* offset = nullptr;
    for (QLabel* label : frame->findChildren<QStatusBar*>().value(0)->findChildren<QLabel*>())
        if (label->accessibleName() == "Offset")
            offset = label;
    ASSERT_NE(offset, nullptr);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(offset);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->textInterface(), nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), QString("Offset"));
    EXPECT_EQ(field->textInterface()->text(0, -1), QString("Offset 1F (31)"));
    EXPECT_EQ(field->text(QAccessible::Value), QString("Offset 1F (31)"));
}

}  // namespace
