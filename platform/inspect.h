// What tests and the scenario runner read back from the layer: what a person
// would see in a client, the cursor, and the messages windows received.
#pragma once

#include "platform/device.h"
#include "platform/pm.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::inspect {

// The client's pixel surface, or null for an unknown window.
const Surface* clientSurface(HWND client);

// The bytes drawn in the text row whose baseline is at `baselineY` (client
// coordinates, lower-left origin), one byte per cell of the client's current
// font, from column 0; cells with nothing drawn read as blanks. Erasing and
// scrolling keep this in step with the pixels.
std::string textRow(HWND client, LONG baselineY);

// The colours of the cell in `column` of that text row, counted as textRow
// counts them: its glyph's colour and the background the text painted under
// it (none when the text left the background alone), each 0x00RRGGBB.
// Nothing where no text was drawn.
struct CellColours {
    std::uint32_t text = 0;
    std::optional<std::uint32_t> background;
};
std::optional<CellColours> cellColours(HWND client, LONG baselineY, LONG column);

// A client's cell cursor: whether there is one, whether it shows, and its
// cell (lower-left corner and size, client coordinates). The layer keeps
// each client's in this same record, so a test reads exactly what the layer
// holds.
struct CursorState {
    bool exists = false;
    bool visible = false;
    LONG x = 0;
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
};
// The client's cursor; no cursor for an unknown window or a frame.
CursorState cursor(HWND client);

// Every message as it reaches a window procedure (sent, or a posted one
// dispatched) and every post at the moment it is made.
enum class Delivery { Sent, Posted, Dispatched };
using MessageTrace = std::function<void(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, Delivery how)>;
void setMessageTrace(MessageTrace trace);

// Every text drawing call (GpiCharStringAt) with valid arguments, as it is
// made: the presentation space's client (NULLHANDLE for the desktop's), the
// start of the baseline and the bytes, whether or not the clip lets any of
// them show.
using TextTrace = std::function<void(HWND client, const POINTL& start, std::string_view text)>;
void setTextTrace(TextTrace trace);

// Sets the calling thread's error information as a failing call does, with
// any number of messages (a call of the layer gives one), so that a test
// can show a program every shape of report WinGetErrorInfo may hand out.
void setErrorInformation(ERRORID id, std::vector<std::string> messages);
// Blocks WinGetErrorInfo handed out on this thread that WinFreeErrorInfo
// has not taken back.
int errorInformationHeld();

// Dispatches everything that is ready (posted messages, device input already
// waiting, paints) without waiting for the device; returns once nothing is
// left and no worker thread can post any more (it waits for those that run).
// FALSE when WM_QUIT was reached.
BOOL runUntilIdle(HAB hab);

}  // namespace pm::inspect
