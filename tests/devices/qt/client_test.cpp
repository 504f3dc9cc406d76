// The real window's client on Qt's offscreen platform: when the program's
// pixels are drawn on the screen.
#include "devices/qt/qt_device.h"
#include "tests/support/offscreen_application.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr HWND FRAME = 0x10001;
constexpr std::uint32_t PAGE = 0x00FF0000;

class CountPaints : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class QtClient : public testing::Test {
protected:
    static void SetUpTestSuite() { startOffscreenApplication(); }

    void SetUp() override
    {
        device.createFrame(FRAME, "Quarnix");
        setSize(300, 200);
        present(300, 200);
        device.showFrame(FRAME, true);
        settle();
        QWidget* frame = QApplication::topLevelWidgets().value(0);
        ASSERT_NE(frame, nullptr);
        client = frame->findChild<QWidget*>();
        ASSERT_NE(client, nullptr);
        client->installEventFilter(&counter);
    }

    void setSize(LONG cx, LONG cy)
    {
        const pm::FrameRect rect{100, 100, cx, cy};
        device.setFrameGeometry(FRAME, rect, pm::FrameState::Normal, rect);
    }

    // One surface for the frame, as the layer keeps it: the device may read
    // it until the frame goes.
    void present(int width, int height)
    {
        surface = {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, PAGE)};
        device.presentClient(FRAME, surface, RECTL{0, 0, width, height});
    }

    // What the device has to do now, as the layer asks for it between
    // messages.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            device.nextEvent(false);
    }

    pm::Surface surface;
    pm::qt::QtDevice device;
    QWidget* client = nullptr;
    CountPaints counter;
};

// After the program resizes its window the client is drawn once, with the
// page the program presents, not first with its old picture at the new size.
TEST_F(QtClient, ResizedClientWaitsForTheProgramsPage)
{
    setSize(400, 260);
    settle();
    EXPECT_EQ(counter.paints, 0);
    present(client->width(), client->height());
    settle();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(client->grab().toImage().pixel(client->width() - 1, client->height() - 1) & 0xFFFFFF, PAGE);
}

// Where the program's picture does not reach, the client is white.
TEST_F(QtClient, ClientBeyondThePictureIsWhite)
{
    present(client->width() / 2, client->height());
    settle();
    const QImage shown = client->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, PAGE);
    EXPECT_EQ(shown.pixel(client->width() - 1, 0) & 0xFFFFFF, 0xFFFFFFu);
}

// A program that never presents after the resize still gets its window
// drawn once the layer has nothing left to do and waits.
TEST_F(QtClient, ResizedClientIsDrawnWhenTheLayerWaits)
{
    setSize(400, 260);
    settle();
    ASSERT_EQ(counter.paints, 0);
    QTimer::singleShot(50, [this] { device.queue(pm::InputEvent{}); });
    ASSERT_TRUE(device.nextEvent(true).has_value());
    settle();
    EXPECT_GE(counter.paints, 1);
}

}  // namespace
