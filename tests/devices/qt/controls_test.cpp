// The real window's dialogs with controls, through the layer, on Qt's
// offscreen platform: text typed into the line edit and a radio button
// clicked reach the program as a person meant them, every control is named
// for a screen reader, and a post from a worker thread wakes Qt's loop.
#include "devices/qt/qt_device.h"
#include "tests/support/every_control.h"
#include "tests/support/offscreen_application.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace every_control;

struct Notification {
    USHORT id;
    USHORT code;
    bool operator==(const Notification&) const = default;
};

std::vector<Notification>& notified()
{
    static std::vector<Notification> list;
    return list;
}

MRESULT recordingDialogProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CONTROL || msg == WM_COMMAND)
        notified().push_back({SHORT1FROMMP(mp1), msg == WM_CONTROL ? SHORT2FROMMP(mp1) : USHORT{0}});
    return WinDefDlgProc(dialog, msg, mp1, mp2);
}

MRESULT clientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

class QtControls : public testing::Test {
protected:
    static void SetUpTestSuite() { startOffscreenApplication(); }

    void SetUp() override
    {
        notified().clear();
        pm::installDevice(&device);
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "QtControls", clientProc, 0, 0);
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "QtControls", "Owner", 0, NULLHANDLE, 0, &client);
        WinSetWindowPos(frame, HWND_TOP, 50, 50, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    }

    void TearDown() override
    {
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(1);
        WinTerminate(hab);
        pm::installDevice(nullptr);
    }

    // What the layer has to do now, as the program's loop would do it.
    void pump()
    {
        QMSG q{};
        for (int round = 0; round < 3; ++round) {
            while (WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE))
                WinDispatchMsg(hab, &q);
        }
    }

    QDialog* shownDialog() const
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->windowTitle() == "Find")
                return dialog;
        }
        return nullptr;
    }

    QRadioButton* radio(QDialog& dialog, const char* text) const
    {
        for (QRadioButton* button : dialog.findChildren<QRadioButton*>()) {
            if (button->text() == QString::fromUtf8(text))
                return button;
        }
        return nullptr;
    }

    pm::qt::QtDevice device;
    HAB hab = NULLHANDLE;
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
};

TEST_F(QtControls, TypedTextAndClickedRadioButtonReachTheProgram)
{
    const HWND dialog = WinCreateDlg(HWND_DESKTOP, client, recordingDialogProc, &TEMPLATE, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    WinSendDlgItemMsg(dialog, HEX, BM_SETCHECK, MPFROMSHORT(1), nullptr);
    WinShowWindow(dialog, TRUE);
    QDialog* window = shownDialog();
    ASSERT_NE(window, nullptr);
    auto* edit = window->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);

    // Typed as a person types, a character beyond any code page included.
    QTest::keyClicks(edit, "DE");
    QKeyEvent snowman(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xE2\x98\x83"));
    QApplication::sendEvent(edit, &snowman);
    pump();
    char text[16];
    queryEntryFieldUtf8(WinWindowFromID(dialog, PATTERN), sizeof text, text);
    EXPECT_STREQ(text, "DE\xE2\x98\x83");
    EXPECT_EQ(edit->text(), QString::fromUtf8("DE\xE2\x98\x83"));
    EXPECT_EQ(notified(), (std::vector<Notification>(3, {PATTERN, EN_CHANGE})));

    // The radio button the user clicks is checked by the layer, and the
    // other of its group, checked before, no longer is.
    QRadioButton* textButton = radio(*window, "&Text");
    QRadioButton* hexButton = radio(*window, "&Hex");
    ASSERT_NE(textButton, nullptr);
    ASSERT_NE(hexButton, nullptr);
    EXPECT_TRUE(hexButton->isChecked());
    notified().clear();
    QTest::mouseClick(textButton, Qt::LeftButton);
    pump();
    EXPECT_EQ(notified(), (std::vector<Notification>{{TEXT, BN_CLICKED}}));
    EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dialog, TEXT, BM_QUERYCHECK, nullptr, nullptr)), 1u);
    EXPECT_TRUE(textButton->isChecked());
    EXPECT_FALSE(hexButton->isChecked());

    // Enter in the line edit is the default push button's, through the
    // dialog's default processing, which hides it.
    notified().clear();
    QTest::keyClick(edit, Qt::Key_Return);
    pump();
    EXPECT_EQ(notified(), (std::vector<Notification>{{FIND, 0}}));
    EXPECT_FALSE(window->isVisible());
    WinDestroyWindow(dialog);
}

// A screen reader names each control: the entry field and the list by the
// static text before them, whose mnemonic moves the focus there; the others
// by their own text.
TEST_F(QtControls, EveryControlIsNamed)
{
    const HWND dialog = WinCreateDlg(HWND_DESKTOP, client, recordingDialogProc, &TEMPLATE, nullptr);
    WinShowWindow(dialog, TRUE);
    QDialog* window = shownDialog();
    ASSERT_NE(window, nullptr);
    auto* edit = window->findChild<QLineEdit*>();
    auto* list = window->findChild<QComboBox*>();
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(edit->accessibleName(), QStringLiteral("Pattern:"));
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Encoding:"));
    int buddies = 0;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == edit) {
            EXPECT_EQ(label->text(), QStringLiteral("&Pattern:"));
        }
        buddies += label->buddy() != nullptr;
    }
    EXPECT_EQ(buddies, 2);
    // The list hangs below the box: the box itself is one line high.
    EXPECT_LT(list->height(), 48);
    WinDestroyWindow(dialog);
}

void postLater(void* argument)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WinPostMsg(*static_cast<HWND*>(argument), WM_USER + 1, nullptr, nullptr);
}

// WinGetMsg waits in Qt's loop, where no input comes; the worker's post
// ends the wait. Should it not, an event five seconds later ends it
// instead, and the test fails rather than hang.
TEST_F(QtControls, PostFromAWorkerWakesTheLoop)
{
    bool timedOut = false;
    QObject guard;  // the timer goes with the test
    QTimer::singleShot(5000, &guard, [this, &timedOut] {
        timedOut = true;
        pm::InputEvent focus;
        focus.kind = pm::InputEvent::Kind::Focus;
        focus.frame = frame;
        focus.on = true;
        device.queue(focus);
    });
    pump();
    const TID worker = startWorkerThread(postLater, &client);
    QMSG q{};
    ASSERT_TRUE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_USER + 1);
    EXPECT_EQ(q.hwnd, client);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(waitWorkerThread(worker));
}

}  // namespace
