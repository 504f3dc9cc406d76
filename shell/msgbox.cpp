// Message boxes and the report of a failed window-system call.
//
// An information text gets a buffer as long as it is; the texts of an error
// report are built in buffers of a fixed size, and snprintf cuts a longer
// text at the buffer's end and always leaves a NUL.
#include "shell/msgbox.h"

#include "resources/resources.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr ULONG INFO_STYLE = MB_OK | MB_INFORMATION | MB_MOVEABLE;
constexpr ULONG ERROR_STYLE = MB_OKCANCEL | MB_ERROR | MB_MOVEABLE;
constexpr size_t FALLBACK_SIZE = 200;   // an information text when there is no heap
constexpr size_t CLASS_NAME_SIZE = 40;
constexpr size_t MESSAGES_SIZE = 200;
constexpr size_t REPORT_SIZE = 300;

// "ä" of "Einträge" is byte 0x84 in the code page the boxes show.
constexpr const char* REPORT_FORMAT =
    "     %s    \n"
    "     Fehler  0x%X    \n"
    "     %ld Eintr\x84"
    "ge in Fehlertabelle:   \n"
    "     %s   ";

// Appends `text` to the NUL-terminated `buffer`, cutting at its end.
void appendCut(char* buffer, size_t size, const char* text)
{
    size_t used = std::strlen(buffer);
    if (used + 1 < size)
        std::snprintf(buffer + used, size - used, "%s", text);
}

}  // namespace

// The text is shown whole, however long its arguments are (a path, say):
// its block is as long as the formatted text.
void infoBox(HWND owner, PCSZ format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    size_t size = length > 0 ? static_cast<size_t>(length) + 1 : 1;
    char* text = static_cast<char*>(std::malloc(size));
    // Without heap the text is still shown, cut to a buffer on the stack:
    // a box that silently vanished would hide what the user must know.
    char fallback[FALLBACK_SIZE];
    if (text == nullptr) {
        text = fallback;
        size = sizeof fallback;
    }
    std::vsnprintf(text, size, format, arguments);
    va_end(arguments);

    WinMessageBox(HWND_DESKTOP, owner, text, APP_NAME, 0, INFO_STYLE);
    if (text != fallback)
        std::free(text);
}

void errorBox(HWND window, PCSZ text)
{
    CHAR className[CLASS_NAME_SIZE] = "";
    WinQueryClassName(window, sizeof className, className);
    ULONG answer = WinMessageBox(HWND_DESKTOP, window, text, className, 0, ERROR_STYLE);
    if (answer == MBID_CANCEL)
        WinSendMsg(window, WM_CLOSE, nullptr, nullptr);
}

void reportApiError(HAB hab, HWND window, PCSZ callName)
{
    ERRINFO* info = WinGetErrorInfo(hab);
    if (info == nullptr)
        return;

    // The block holds an array of offsets, each locating one message text;
    // every offset counts from the start of the block.
    const char* block = reinterpret_cast<const char*>(info);
    const ULONG* offsets = reinterpret_cast<const ULONG*>(block + info->offaoffszMsg);
    CHAR messages[MESSAGES_SIZE] = "";
    for (ULONG i = 0; i < info->cDetailLevel; ++i)
        appendCut(messages, sizeof messages, block + offsets[i]);

    CHAR report[REPORT_SIZE];
    std::snprintf(report, sizeof report, REPORT_FORMAT, callName, info->idError,
                  static_cast<long>(info->cDetailLevel), messages);
    WinFreeErrorInfo(info);
    errorBox(window, report);
}
