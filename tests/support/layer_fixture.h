// A small world for testing the window-system layer on its own: a headless
// device, one window class whose procedure records what it receives and
// lets a test step in, and helpers to make standard windows.
#pragma once

#include "devices/headless/headless_device.h"
#include "platform/inspect.h"
#include "platform/pm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Received {
    HWND hwnd;
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
    pm::inspect::Delivery how;
};

class LayerTest : public ::testing::Test {
protected:
    using Handler = std::function<std::optional<MRESULT>(HWND, ULONG, MPARAM, MPARAM)>;

    void SetUp() override
    {
        current() = this;
        pm::installDevice(&device);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "Test", testProc, 0, 0));
        ASSERT_TRUE(WinRegisterClass(hab, "Redraw", testProc, CS_SIZEREDRAW, 0));
        pm::inspect::setMessageTrace([this](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, pm::inspect::Delivery how) {
            trace.push_back({hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2), how});
        });
    }

    void TearDown() override
    {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
        current() = nullptr;
    }

    // A hidden standard window of `cls`; returns the frame.
    HWND create(HWND* client, const char* cls = "Test", const char* title = "T")
    {
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
        return WinCreateStdWindow(HWND_DESKTOP, 0, &flags, cls, title, 0, NULLHANDLE, 0, client);
    }

    // A visible, active window whose client is cx x cy.
    HWND createSized(HWND* client, LONG cx, LONG cy, const char* cls = "Test")
    {
        const HWND frame = create(client, cls);
        RECTL r{0, 0, cx, cy};
        WinCalcFrameRect(frame, &r, FALSE);
        WinSetWindowPos(frame, HWND_TOP, 10, 10, r.xRight - r.xLeft, r.yTop - r.yBottom,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
        return frame;
    }

    // The messages received, in order, leaving out the ones a test does not
    // ask about.
    std::vector<std::pair<ULONG, pm::inspect::Delivery>> deliveries(const std::vector<ULONG>& only) const
    {
        std::vector<std::pair<ULONG, pm::inspect::Delivery>> out;
        for (const Received& r : trace)
            if (std::find(only.begin(), only.end(), r.msg) != only.end())
                out.emplace_back(r.msg, r.how);
        return out;
    }

    int count(ULONG msg, pm::inspect::Delivery how) const
    {
        return static_cast<int>(std::count_if(trace.begin(), trace.end(),
                                              [&](const Received& r) { return r.msg == msg && r.how == how; }));
    }

    // The error id of the last failure, consuming it; 0 when none.
    ERRORID lastError()
    {
        ERRINFO* info = WinGetErrorInfo(hab);
        if (!info)
            return 0;
        const ERRORID id = info->idError;
        WinFreeErrorInfo(info);
        return id;
    }

    static MRESULT testProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        LayerTest* self = current();
        if (self && self->handler)
            if (std::optional<MRESULT> result = self->handler(hwnd, msg, mp1, mp2))
                return *result;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

    static LayerTest*& current()
    {
        static LayerTest* test = nullptr;
        return test;
    }

    // A dialog procedure that lets a test step in and leaves the rest to
    // default processing; what it receives is in the trace.
    static MRESULT dialogProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        LayerTest* self = current();
        if (self && self->dialogHandler)
            if (std::optional<MRESULT> result = self->dialogHandler(dialog, msg, mp1, mp2))
                return *result;
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    }
    Handler dialogHandler;

    pm::HeadlessDevice device;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    Handler handler;
    std::vector<Received> trace;
};

using pm::inspect::Delivery;
constexpr Delivery Sent = Delivery::Sent;
constexpr Delivery Posted = Delivery::Posted;
constexpr Delivery Dispatched = Delivery::Dispatched;
constexpr ULONG UM_A = WM_USER + 1;
constexpr ULONG UM_B = WM_USER + 2;
constexpr ULONG UM_C = WM_USER + 3;
