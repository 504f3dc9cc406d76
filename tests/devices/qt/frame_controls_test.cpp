// The real window's frame controls and clipboard on Qt's offscreen platform:
// the scroll bar and the status line as widgets beside the client, what the
// user does with the bar, check marks and disabled items of the menu, and
// the clipboard's forms rendered only when a paste asks.
#include "devices/qt/client_widget.h"
#include "devices/qt/frame_controls.h"
#include "devices/qt/frame_window.h"
#include "devices/qt/menu_bar.h"
#include "devices/qt/qt_device.h"
#include "tests/support/offscreen_application.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace {

constexpr HWND FRAME = 0x10001;

class QtFrameControls : public testing::Test {
protected:
    static void SetUpTestSuite() { startOffscreenApplication(); }

    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    pm::qt::FrameWindow* frame() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<pm::qt::FrameWindow*>(w))
                return f;
        return nullptr;
    }

    void show(LONG cx, LONG cy)
    {
        const pm::FrameRect rect{100, 100, cx, cy};
        device.setFrameGeometry(FRAME, rect, pm::FrameState::Normal, rect);
        device.showFrame(FRAME, true);
        events();
    }

    // Runs Qt's events and takes what the device queued.
    std::vector<pm::InputEvent> events()
    {
        std::vector<pm::InputEvent> out;
        for (int i = 0; i < 5; ++i)
            while (std::optional<pm::InputEvent> e = device.nextEvent(false))
                out.push_back(*e);
        return out;
    }

    std::vector<std::pair<USHORT, SHORT>> scrolls()
    {
        std::vector<std::pair<USHORT, SHORT>> out;
        for (const pm::InputEvent& e : events())
            if (e.kind == pm::InputEvent::Kind::Scroll)
                out.emplace_back(static_cast<USHORT>(e.id), static_cast<SHORT>(e.y));
        return out;
    }

    static void mouse(QWidget* w, QEvent::Type type, QPoint at)
    {
        QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }

    pm::qt::QtDevice device;
};

// The bar stands right of the client, as wide as the decoration says, and
// shows the layer's range, position and share.
TEST_F(QtFrameControls, ScrollBarStandsBesideTheClientAtTheDecorationsWidth)
{
    device.createFrame(FRAME, "Quarnix");
    device.setScrollBar(FRAME, {});
    show(400, 300);
    pm::qt::FrameWindow* w = frame();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->scrollBar, nullptr);
    EXPECT_EQ(w->statusLine, nullptr);
    const LONG width = device.decoration().vertScroll;
    EXPECT_GT(width, 4);
    EXPECT_EQ(w->scrollBar->width(), width);
    EXPECT_EQ(w->client->width() + width, w->width());
    EXPECT_EQ(w->scrollBar->geometry().left(), w->client->geometry().right() + 1);
    EXPECT_EQ(w->scrollBar->height(), w->client->height());
    EXPECT_FALSE(w->scrollBar->isEnabled());  // first and last the same
    EXPECT_EQ(w->scrollBar->focusPolicy(), Qt::NoFocus);

    device.setScrollBar(FRAME, {0, 90, 30, 10, 100});
    EXPECT_TRUE(w->scrollBar->isEnabled());
    EXPECT_EQ(w->scrollBar->minimum(), 0);
    EXPECT_EQ(w->scrollBar->maximum(), 90);
    EXPECT_EQ(w->scrollBar->value(), 30);
    // Qt's share pageStep / (range + pageStep) is the layer's visible / total.
    EXPECT_EQ(w->scrollBar->pageStep(), 10);
}

// An arrow or the bar beside the slider asks the program, and the slider
// stays until the program moves it; a drag reports where it holds the
// slider and where it drops it. Every action ends with SB_ENDSCROLL.
TEST_F(QtFrameControls, UserActionsOnTheBarAreReportedNotDone)
{
    device.createFrame(FRAME, "Quarnix");
    device.setScrollBar(FRAME, {0, 90, 30, 10, 100});
    show(400, 300);
    pm::qt::FrameScrollBar* bar = frame()->scrollBar;
    using Scrolls = std::vector<std::pair<USHORT, SHORT>>;
    events();

    const QPoint downArrow(bar->width() / 2, bar->height() - 2);
    mouse(bar, QEvent::MouseButtonPress, downArrow);
    mouse(bar, QEvent::MouseButtonRelease, downArrow);
    EXPECT_EQ(scrolls(), (Scrolls{{SB_LINEDOWN, 30}, {SB_ENDSCROLL, 30}}));
    EXPECT_EQ(bar->value(), 30);

    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(scrolls(), (Scrolls{{SB_PAGEUP, 30}}));
    EXPECT_EQ(bar->value(), 30);

    bar->setSliderDown(true);
    bar->setSliderPosition(55);
    bar->setSliderPosition(70);
    bar->setSliderDown(false);
    EXPECT_EQ(scrolls(), (Scrolls{{SB_SLIDERTRACK, 55}, {SB_SLIDERTRACK, 70}, {SB_SLIDERPOSITION, 70}}));

    // The program moves the slider; while the user holds it, it stays.
    device.setScrollBar(FRAME, {0, 90, 40, 10, 100});
    EXPECT_EQ(bar->value(), 40);
    bar->setSliderDown(true);
    bar->setSliderPosition(80);
    device.setScrollBar(FRAME, {0, 90, 41, 10, 100});
    EXPECT_EQ(bar->sliderPosition(), 80);
    bar->setSliderDown(false);
}

// One label per field, named for a screen reader, in a line as high as the
// decoration says; a frame without the flag has no such line.
TEST_F(QtFrameControls, StatusLineFieldsAreLabelsNamedByTheirField)
{
    device.createFrame(FRAME, "Quarnix");
    device.setStatusLine(FRAME, {});
    show(400, 300);
    pm::qt::FrameWindow* w = frame();
    ASSERT_NE(w->statusLine, nullptr);
    EXPECT_EQ(w->statusLine->height(), device.decoration().statusLine);
    EXPECT_EQ(w->client->height() + w->statusLine->height(), w->height());
    EXPECT_EQ(w->statusLine->geometry().top(), w->client->geometry().bottom() + 1);
    EXPECT_FALSE(w->statusLine->isSizeGripEnabled());

    device.setStatusLine(FRAME, {{1, "offset", 12, ""}, {2, "mode", 0, ""}});
    device.setStatusText(FRAME, 1, "1F3A");
    device.setStatusText(FRAME, 2, "\x84\x01");
    auto* offset = qobject_cast<QLabel*>(pm::qt::statusField(*w->statusLine, 1));
    auto* mode = qobject_cast<QLabel*>(pm::qt::statusField(*w->statusLine, 2));
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(offset->accessibleName(), QStringLiteral("offset"));
    EXPECT_EQ(offset->text(), QStringLiteral("1F3A"));
    EXPECT_EQ(mode->text(), QString::fromUtf8("\u00E4\u0001"));
    EXPECT_GE(offset->minimumWidth(), 12 * offset->fontMetrics().averageCharWidth());
    // What a screen reader is given for the field: its name and its text.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(offset);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("offset"));
    EXPECT_EQ(device.decoration().statusLine, pm::qt::statusLineHeight());

    // A field added later: the line is made again, the texts kept.
    device.setStatusLine(FRAME, {{1, "offset", 12, "1F3A"}, {2, "mode", 0, "INS"}, {3, "length", 0, ""}});
    EXPECT_EQ(w->statusLine->findChildren<QLabel*>().size(), 3);
    EXPECT_EQ(qobject_cast<QLabel*>(pm::qt::statusField(*w->statusLine, 2))->text(), QStringLiteral("INS"));
}

TEST_F(QtFrameControls, CheckMarksAndDisabledItemsAreThePrograms)
{
    QMenuBar bar;
    pm::MenuItem options{110, "~Options", false, false, {}};
    options.submenu = {{150, "~Font", false, false, {}}, {160, "~Dots", false, false, {}, true}};
    std::vector<USHORT> chosen;
    pm::qt::fillMenuBar(bar, {options}, [&](USHORT id) { chosen.push_back(id); });
    QMenu* menu = bar.actions()[0]->menu();
    QAction* font = menu->actions()[0];
    QAction* dots = menu->actions()[1];
    EXPECT_FALSE(font->isCheckable());  // never checked: no mark to show
    EXPECT_TRUE(dots->isCheckable());
    EXPECT_TRUE(dots->isChecked());

    dots->trigger();
    EXPECT_TRUE(dots->isChecked());  // choosing it is not unchecking it
    pm::qt::setMenuItemState(bar, 160, false, false);
    EXPECT_FALSE(dots->isChecked());
    pm::qt::setMenuItemState(bar, 150, true, false);
    EXPECT_TRUE(font->isChecked());
    pm::qt::setMenuItemState(bar, 150, true, true);
    EXPECT_FALSE(font->isEnabled());
    pm::qt::setMenuItemState(bar, 110, false, true);
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(chosen, std::vector<USHORT>{160});
}

// The offer goes on the clipboard unrendered; a paste renders the form it
// asks for once, text converted from code page 437. Another program's
// content takes the offer's place, and is read converted back.
TEST_F(QtFrameControls, ClipboardFormsAreRenderedWhenPasted)
{
    std::vector<std::string> asked;
    const std::string octets("\x00\xFF", 2);
    pm::ClipboardOffer offer;
    offer.types = {"text/plain", "application/octet-stream"};
    offer.render = [&](const std::string& type) -> std::optional<std::string_view> {
        asked.push_back(type);
        if (type == "text/plain")
            return std::string_view("\x84 ok\n");
        return std::string_view(octets);
    };
    device.offerClipboard(offer);
    EXPECT_TRUE(asked.empty());
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->hasText());
    EXPECT_EQ(held->text(), QString::fromUtf8("\u00E4 ok\n"));
    EXPECT_EQ(held->data(QStringLiteral("application/octet-stream")), QByteArray(octets.data(), 2));
    EXPECT_EQ(asked, (std::vector<std::string>{"text/plain", "application/octet-stream"}));
    events();

    QGuiApplication::clipboard()->setText(QString::fromUtf8("\u00E9t\u00E9 \u20AC\r\n"));
    const std::vector<pm::InputEvent> reported = events();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, pm::InputEvent::Kind::ClipboardTaken);
    const std::vector<std::string> types = device.clipboardTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), "text/plain"), types.end());
    EXPECT_EQ(device.clipboardData("text/plain"), "\x82t\x82 ?\r\n");
    EXPECT_EQ(device.clipboardData("application/octet-stream"), std::nullopt);

    // Emptied by the program: nothing on it, nothing reported.
    device.offerClipboard(offer);
    device.offerClipboard({});
    EXPECT_TRUE(events().empty());
    const QMimeData* after = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!after || !after->hasText());
    EXPECT_TRUE(device.clipboardTypes().empty());
}

}  // namespace
