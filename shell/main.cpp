// The main routine: start-up, the message loop and teardown, and the
// creation of the main window (WM_CREATE).
#include "shell/main.h"

#include "core/document.h"
#include "core/layout.h"
#include "core/status_line.h"
#include "core/view_state.h"
#include "resources/resources.h"
#include "shell/client_window.h"
#include "shell/help.h"
#include "shell/msgbox.h"
#include "shell/settings.h"

#include <cstring>
#include <strings.h>

namespace {

// Title bar, system menu, menu, sizing border, minimise and maximise
// buttons, shell position, task list and icon: no accelerator table, since
// F2, F3 and the Ctrl keys are keys of the client. Beside the lines a
// scroll bar, under them a status line.
constexpr ULONG FRAME_FLAGS = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                              FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON | FCF_VERTSCROLL |
                              FCF_STATUSLINE;
constexpr size_t EXTENSION_LENGTH = 4;

HMQ messageQueue;

// `program` with its last four characters replaced by `extension`.
void replaceExtension(CHAR (&target)[CCHMAXPATH], PCSZ program, size_t length, PCSZ extension)
{
    std::memcpy(target, program, length - EXTENSION_LENGTH);
    std::strcpy(target + length - EXTENSION_LENGTH, extension);
}

// The settings file and the help library take their names from the program
// file; the help library lies beside it, the settings file where
// placeSettingsFile keeps it. A path that does not end in ".exe" (in any
// case) gives neither; nor does one too long for the path buffers, which is
// never cut to something that could name a different file.
ULONG derivePaths(PCSZ program)
{
    ViewState& vs = viewState;
    size_t length = std::strlen(program);
    if (length < EXTENSION_LENGTH || length >= CCHMAXPATH ||
        strcasecmp(program + length - EXTENSION_LENGTH, ".exe") != 0) {
        infoBox(HWND_DESKTOP, "unknown prog");
        return 0;
    }
    replaceExtension(vs.iniPath, program, length, ".INI");
    replaceExtension(vs.helpPath, program, length, ".HLP");
    placeSettingsFile(vs.iniPath);
    return STARTUP_HELPPATH;
}

void eraseClient(HWND client)
{
    HPS hps = WinGetPS(client);
    GpiErase(hps);
    WinReleasePS(hps);
}

}  // namespace

void startProgram(int argc, char** argv)
{
    ViewState& vs = viewState;
    vs.hab = WinInitialize(0);
    messageQueue = WinCreateMsgQueue(vs.hab, 0);

    ULONG flags = derivePaths(argc > 0 ? argv[0] : "");
    vs.waitPointer = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
    WinRegisterClass(vs.hab, APP_NAME, clientWndProc, CS_SIZEREDRAW, 0);

    ULONG frameFlags = FRAME_FLAGS;
    vs.hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &frameFlags, APP_NAME, APP_NAME, 0, NULLHANDLE,
                                      ID_MAINWINDOW, &vs.hwndClient);
    eraseClient(vs.hwndClient);

    // Only the first argument is a file to open; any further ones are ignored.
    if (argc > 1)
        flags |= STARTUP_FILEARG;
    WinPostMsg(vs.hwndClient, UM_STARTUP, MPFROMLONG(flags),
               (flags & STARTUP_FILEARG) ? MPFROMP(argv[1]) : nullptr);
}

void runMessageLoop()
{
    ViewState& vs = viewState;
    QMSG qmsg;
    while (WinGetMsg(vs.hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(vs.hab, &qmsg);
}

int endProgram()
{
    ViewState& vs = viewState;
    endHelp();
    // The client releases its buffers in WM_DESTROY.
    WinDestroyWindow(vs.hwndFrame);
    WinDestroyMsgQueue(messageQueue);
    WinTerminate(vs.hab);
    return 0;
}

int quarnixMain(int argc, char** argv)
{
    startProgram(argc, argv);
    runMessageLoop();
    return endProgram();
}

void createWindow(HWND hwnd)
{
    ViewState& vs = viewState;
    std::memset(&vs.fileDialog, 0, sizeof vs.fileDialog);
    vs.fileName[0] = '\0';
    vs.modified = FALSE;
    vs.helpErrorShowing = FALSE;

    vs.screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    vs.screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    vs.sizeBorderX = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    vs.sizeBorderY = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);

    // The document is empty and has no block until New, the ASCII table or
    // a load replaces it.
    vs.lineBuffer = nullptr;
    vs.lineBufferSize = 0;
    vs.lastLineIndex = 0;
    vs.bytesPerLine = 16;
    vs.loadedLength = 0;
    vs.docLength = 0;
    vs.wholeReadLimit = documentWholeReadBound();
    computeAddressFormat();
    vs.topOffset = 0;

    // The font is checked and measured inside this send, so the cell size
    // is known when the column table and the placement need it.
    WinSendMsg(hwnd, UM_APPLYFONT, nullptr, nullptr);
    buildColumnTable();

    // The frame is not yet in hwndFrame while WM_CREATE runs.
    HWND frame = WinQueryWindow(hwnd, QW_PARENT);
    readEditOptions(vs.iniPath, vs.hab);
    if (!restoreWindowPos(vs.iniPath, vs.hab, frame))
        placeFrameByDefault(hwnd);
    setDocumentTitle(hwnd, "No Name");
    setUpStatusLine(frame);
}
