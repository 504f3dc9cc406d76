// Menu commands, the file dialogs and closing.
//
// Commands that replace the document ask first when it has unsaved changes.
// Open and Save As only post the load or save: it runs when the loop
// delivers the message, with the path kept in the file dialog record.
#include "shell/commands.h"

#include "core/document.h"
#include "core/undo.h"
#include "core/view_state.h"
#include "resources/resources.h"
#include "shell/about.h"
#include "shell/edit_commands.h"
#include "shell/font.h"
#include "shell/help.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr ULONG FILEDLG_RECORD_SIZE = 328;
constexpr ULONG DISCARD_STYLE = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_MOVEABLE;

void prepareFileDialog(ULONG kind)
{
    ViewState& vs = viewState;
    vs.fileDialog.cbSize = FILEDLG_RECORD_SIZE;
    vs.fileDialog.fl = FDS_CENTER | kind | FDS_ENABLEFILELB;
    vs.fileDialog.pfnDlgProc = nullptr;
}

// The Open dialog starts in the document's directory: its path up to and
// including the last separator, then "*"; a document without one gives "*".
void openFile(HWND hwnd)
{
    ViewState& vs = viewState;
    prepareFileDialog(FDS_OPEN_DIALOG);
    const char* lastSeparator = std::strrchr(vs.fileName, '/');
    int directoryLength = lastSeparator ? static_cast<int>(lastSeparator - vs.fileName + 1) : 0;
    std::snprintf(vs.fileDialog.szFullFile, sizeof vs.fileDialog.szFullFile, "%.*s*", directoryLength,
                  vs.fileName);
    WinFileDlg(HWND_DESKTOP, hwnd, &vs.fileDialog);
    if (vs.fileDialog.lReturn == DID_OK)
        WinPostMsg(hwnd, UM_LOADFILE, MPFROMP(vs.fileDialog.szFullFile), nullptr);
}

// The document takes the new name only once the save has succeeded.
void saveFileAs(HWND hwnd)
{
    ViewState& vs = viewState;
    prepareFileDialog(FDS_SAVEAS_DIALOG);
    std::snprintf(vs.fileDialog.szFullFile, sizeof vs.fileDialog.szFullFile, "%.*s", CCHMAXPATH - 1,
                  vs.fileName);
    WinFileDlg(HWND_DESKTOP, hwnd, &vs.fileDialog);
    if (vs.fileDialog.lReturn == DID_OK)
        WinPostMsg(hwnd, UM_SAVEFILE, MPFROMP(vs.fileDialog.szFullFile), nullptr);
}

// The dropped file's folder and name joined into `path`; FALSE when the
// drop holds anything but one file, or its path does not fit.
BOOL droppedPath(PDRAGINFO info, CHAR (&path)[CCHMAXPATH])
{
    PDRAGITEM item = DrgQueryDragitemCount(info) == 1 ? DrgQueryDragitemPtr(info, 0) : nullptr;
    if (!item)
        return FALSE;
    const ULONG folderLength = DrgQueryStrNameLen(item->hstrContainerName);
    const ULONG nameLength = DrgQueryStrNameLen(item->hstrSourceName);
    if (nameLength == 0 || folderLength + nameLength >= CCHMAXPATH)
        return FALSE;
    DrgQueryStrName(item->hstrContainerName, CCHMAXPATH, path);
    DrgQueryStrName(item->hstrSourceName, CCHMAXPATH - folderLength, path + folderLength);
    return TRUE;
}

}  // namespace

// Opens the file as Open does, with the path kept in the file dialog
// record; a drop that names no file it can take only beeps.
void dropFile(HWND hwnd, PDRAGINFO info)
{
    ViewState& vs = viewState;
    if (!DrgAccessDraginfo(info))
        return;
    CHAR path[CCHMAXPATH];
    const BOOL named = droppedPath(info, path);
    DrgFreeDraginfo(info);
    if (!named) {
        WinAlarm(HWND_DESKTOP, WA_ERROR);
        return;
    }
    if (!confirmDiscard(hwnd, vs.modified))
        return;
    std::strcpy(vs.fileDialog.szFullFile, path);
    WinPostMsg(hwnd, UM_LOADFILE, MPFROMP(vs.fileDialog.szFullFile), nullptr);
}

BOOL confirmDiscard(HWND owner, BOOL modified)
{
    if (!modified)
        return TRUE;
    ULONG answer = WinMessageBox(HWND_DESKTOP, owner, "   Discard changes?", APP_NAME, 0, DISCARD_STYLE);
    return answer == MBID_YES ? TRUE : FALSE;
}

BOOL closeWindow(HWND hwnd)
{
    ViewState& vs = viewState;
    return confirmDiscard(hwnd, vs.modified);
}

BOOL runCommand(HWND hwnd, USHORT id)
{
    ViewState& vs = viewState;
    // A command between two typed bytes makes them two steps of undo.
    endTypingRun();
    switch (id) {
    case IDM_NEW:
        if (confirmDiscard(hwnd, vs.modified))
            newDocument(hwnd);
        return TRUE;
    case IDM_OPEN:
        if (!confirmDiscard(hwnd, vs.modified))
            return TRUE;
        openFile(hwnd);
        return FALSE;
    case IDM_SAVE:
        // A document without a name is not redirected to Save As: the save
        // itself reports that it cannot write to "".
        WinPostMsg(hwnd, UM_SAVEFILE, MPFROMP(vs.fileName), nullptr);
        return FALSE;
    case IDM_SAVEAS:
        saveFileAs(hwnd);
        return TRUE;
    case IDM_FONT:
        chooseFont(hwnd, &vs.fontMetrics);
        return TRUE;
    case IDM_ABOUT:
        showAbout(hwnd);
        return TRUE;
    case IDM_ASCIITABLE:
        if (confirmDiscard(hwnd, vs.modified))
            loadAsciiTable(hwnd);
        return TRUE;
    case IDM_EXIT:
        WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        return TRUE;
    default:
        if (runEditCommand(hwnd, id))
            return TRUE;
        // The Help commands end in default processing too.
        runHelpCommand(hwnd, id);
        return FALSE;
    }
}
