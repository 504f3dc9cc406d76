// The layer's own state and the helpers its areas share. Private to layer/.
//
// Everything the layer knows lives in one LayerState reached through
// layerState(); WinTerminate replaces it with a fresh one, so a process can
// start the program again from nothing. Error information is the one
// exception: it belongs to the calling thread.
#pragma once

#include "fonts/fonts.h"
#include "platform/device.h"
#include "platform/inspect.h"
#include "platform/pm.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace pm::layer {

// Handles of each kind come from their own range so that a handle of the
// wrong kind is never mistaken for a valid one.
constexpr LHANDLE FIRST_WINDOW = 0x00010001;
constexpr LHANDLE FIRST_PS = 0x00020001;
constexpr LHANDLE FIRST_PROFILE = 0x00030001;
constexpr LHANDLE FIRST_DIALOG = 0x00050001;
constexpr LHANDLE FIRST_HELP = 0x00060001;
constexpr LHANDLE FIRST_STRING = 0x00070001;
constexpr HATOMTBL SYSTEM_ATOM_TABLE = 0x00110001;
constexpr ATOM FIRST_ATOM = 0xC000;
constexpr HPOINTER ARROW_POINTER = 0x00040001;
constexpr HPOINTER WAIT_POINTER = 0x00040003;
constexpr HAB THE_HAB = 1;
constexpr HMQ THE_HMQ = 1;

// Deepest nesting of sent messages before a send is refused.
constexpr int MAX_SEND_DEPTH = 256;

struct WindowClass {
    PFNWP proc = nullptr;
    ULONG style = 0;
};

// What a cell's background is when the text left it alone.
constexpr std::uint32_t NO_BACKGROUND = 0xFF000000;

// One text cell as it was last drawn: its byte, the cell it covers (left
// edge x, bottom and height in client coordinates) and its colours
// (0x00RRGGBB; a background only when the text painted one).
struct ShadowCell {
    char byte = ' ';
    LONG cx = 0;
    LONG bottom = 0;
    LONG height = 0;
    std::uint32_t fore = 0;
    std::uint32_t back = NO_BACKGROUND;
};
// Per baseline, the cells of that row by their left edge, in order and
// never overlapping. A row is drawn left to right, so a vector takes it in
// at its end.
using ShadowRow = std::vector<std::pair<LONG, ShadowCell>>;

// A client's cell cursor, in the record tests read back through inspect.h.
using Cursor = inspect::CursorState;

// What a control of a dialog holds beside its text (Window::text, which is
// UTF-8 for an entry field and code page 437 for the others): its place in
// the template and its state, as the device is shown it.
struct ControlState {
    ControlKind kind = ControlKind::StaticText;
    SHORT x = 0;
    SHORT y = 0;
    SHORT cx = 0;
    SHORT cy = 0;
    bool enabled = true;
    bool checked = false;
    int textLimit = ENTRYFIELD_DEFAULT_LIMIT;
    std::vector<std::string> items;
    int selected = -1;
};

// What a screen reader is told of a client (accessible.cpp): what the
// program says of its caret and the cells it shows selected, what the
// device was last told, how far the text scrolled up since (pixels), and
// whether anything that makes the text changed since.
struct ScreenReaderState {
    std::string caretDescription;
    std::vector<RECTL> selection;
    AccessibleText told;
    LONG scrolled = 0;
    bool stale = false;
};

struct Window {
    HWND hwnd = NULLHANDLE;
    bool isFrame = false;
    HWND frame = NULLHANDLE;   // a client's frame
    HWND client = NULLHANDLE;  // a frame's client
    std::string className;
    PFNWP proc = nullptr;
    ULONG classStyle = 0;
    std::string text;

    // Dialogs: a dialog and its controls carry the dialog's handle; a
    // control its id, style (the class is className) and state. A frame's
    // id is the resource id it was made with. A dialog has an owner, whose
    // end is its end too, the value it was last dismissed with (until it is
    // shown again), and a place on the screen (normalRect) and a visibility
    // like a frame's.
    HWND dialog = NULLHANDLE;
    USHORT id = 0;
    ULONG style = 0;
    ControlState control;
    HWND owner = NULLHANDLE;
    std::optional<ULONG> dismissed;

    // Frame geometry: the rectangle of a normal frame (also the one a
    // minimized or maximized frame returns to), its state and visibility,
    // and what the device was last told.
    FrameRect normalRect;
    FrameRect maximizedRect;
    FrameState state = FrameState::Normal;
    bool visible = false;
    FrameRect toldRect;
    FrameRect toldNormal;
    FrameState toldState = FrameState::Normal;
    bool toldGeometry = false;

    // Client contents.
    LONG clientCx = 0;
    LONG clientCy = 0;
    Surface surface;
    std::optional<RECTL> invalid;
    std::string fontText;          // PP_FONTNAMESIZE as set
    const Font* font = nullptr;    // resolved from fontText
    USHORT fontSelection = 0;
    std::map<LONG, ShadowRow> shadow;
    Cursor cursor;
    ScreenReaderState screenReader;
    // The colour the client was last erased with: what a scroll uncovers
    // and a larger client adds are filled with it until they are painted.
    std::uint32_t background = 0xFFFFFF;

    // Frame controls (frame_controls.cpp, menus.cpp): a frame knows which
    // it has; a control carries its frame in `frame` and its FID_ in `id`,
    // and the state of its kind.
    ULONG controls = 0;                     // a frame's FCF_VERTSCROLL, FCF_STATUSLINE
    bool frameControl = false;
    ScrollBarState scrollBar;
    std::vector<StatusField> statusFields;
    std::vector<MenuItem> menuItems;
};

struct LogicalFont {
    const Font* font = nullptr;
    USHORT selection = 0;
};

// A presentation space draws into its client's surface (none for the
// desktop or a frame), clipped to `clip`, in the client's font or in the
// logical font selected by lcid.
// The sixteen colours of a presentation space's indexes, CLR_BACKGROUND (0)
// to CLR_PALEGRAY (15), as 0xRRGGBB (colours.cpp).
using ColourTable = std::array<std::uint32_t, 16>;
ColourTable defaultColourTable();

struct PresSpace {
    HWND client = NULLHANDLE;
    RECTL clip{};                  // client coordinates
    LONG lcid = 0;                 // 0: the client's own font
    std::map<LONG, LogicalFont> logicalFonts;
    std::optional<RECTL> dirty;    // drawn since the last present
    // Text colours (colours.cpp), as set: indexes or, with rgb, RGB values.
    COLOR color = CLR_DEFAULT;
    COLOR backColor = CLR_DEFAULT;
    LONG backMix = BM_LEAVEALONE;
    bool rgb = false;
    // The colours of the indexes, which also give CLR_DEFAULT's (the text
    // CLR_NEUTRAL's, its background and erasing CLR_BACKGROUND's).
    ColourTable table = defaultColourTable();
};

struct Profile {
    std::string path;
    bool unreadable = false;  // the file is there but is no profile that could be read: it is not written
    // (application, key) -> value bytes
    std::map<std::pair<std::string, std::string>, std::vector<unsigned char>> entries;
};

// A help instance: its library, read whole at creation, the extended help
// panels of its help table by application window id, and the frame it is
// tied to.
struct HelpInstance {
    std::shared_ptr<const HelpLibrary> library;
    bool hasHelpTable = false;
    std::map<USHORT, USHORT> extendedHelp;  // window id -> panel
    std::string title;
    bool showPanelIds = false;
    HWND frame = NULLHANDLE;
};

enum class ModalKind { Box, FontDialog, FileDialog, Dialog };

// A box or dialog waiting for its answer in a nested loop. A dialog from a
// template is answered by WinDismissDlg, with its result as the id.
struct Modal {
    ModalKind kind;
    std::optional<InputEvent> answer;
    HWND dialog = NULLHANDLE;
};

// What DM_DROP hands over, until the receiver frees it.
struct Drop {
    DRAGINFO info{};
    DRAGITEM item{};
};

// One form on the clipboard: a block the clipboard owns, or only promised
// (rendered by the owner when asked).
struct ClipboardForm {
    BYTE* block = nullptr;
    bool promised = false;
};

// The clipboard (clipboard.cpp). `forms` is the program's own content,
// offered to the device when the clipboard is closed after a change; while
// another program's content is on it, `forms` is empty and what is read of
// it is kept in `borrowed` until the clipboard closes.
struct Clipboard {
    bool open = false;
    bool changed = false;    // emptied or given a form since it was opened
    bool ours = false;       // the desktop's clipboard holds `forms`
    HWND owner = NULLHANDLE;
    std::map<ULONG, ClipboardForm> forms;
    std::map<ULONG, BYTE*> borrowed;
    // Every block made and not freed, with its size: bytes of its own, or
    // the device's bytes of another program's form, kept as they came.
    struct Block {
        std::unique_ptr<BYTE[]> bytes;
        std::unique_ptr<std::string> kept;
        std::size_t size = 0;
    };
    std::map<const BYTE*, Block> blocks;
    // Counts the offers: an offer's renderer renders only the content it
    // was made for.
    unsigned long generation = 0;
    int rendering = 0;       // WM_RENDERFMT being answered
};

struct LayerState {
    Device* installed = nullptr;
    Device fallbackDevice;
    bool initialized = false;

    std::map<std::string, WindowClass> classes;
    std::map<HWND, Window> windows;
    // Whether a screen reader listened when the clients were last looked
    // at (accessible.cpp).
    bool screenReaderListened = false;
    LHANDLE nextWindow = FIRST_WINDOW;
    HWND focus = NULLHANDLE;

    std::deque<QMSG> posted;
    std::deque<QMSG> input;        // device input turned into messages
    int sendDepth = 0;
    bool saveApplicationSent = false;
    bool quitReached = false;
    std::vector<Modal*> modals;    // innermost last
    inspect::MessageTrace trace;
    inspect::TextTrace textTrace;

    std::map<HPS, PresSpace> presSpaces;
    LHANDLE nextPs = FIRST_PS;

    std::map<HINI, Profile> profiles;
    LHANDLE nextProfile = FIRST_PROFILE;
    LHANDLE nextDialog = FIRST_DIALOG;

    std::map<HWND, HelpInstance> helpInstances;
    LHANDLE nextHelp = FIRST_HELP;
    std::vector<std::unique_ptr<Drop>> drops;
    std::map<HSTR, std::string> strings;
    LHANDLE nextString = FIRST_STRING;

    // The mouse's capture, the clipboard and the system atom table.
    HWND capture = NULLHANDLE;
    Clipboard clipboard;
    std::vector<std::string> atoms;  // the name of atom FIRST_ATOM + i
};

LayerState& layerState();
void resetLayerState();

// What a handle stands for in one of the state's tables; null for a handle
// the table does not hold.
template <typename Table>
typename Table::mapped_type* entryOf(Table& table, const typename Table::key_type& handle)
{
    auto it = table.find(handle);
    return it == table.end() ? nullptr : &it->second;
}

// --- windows.cpp ---------------------------------------------------------
Window* findWindow(HWND hwnd);
// The client of a frame or the client itself; null (with error info) for
// anything else.
Window* findClient(HWND hwnd);
Window* findFrame(HWND hwnd);
// Where a frame is: its normal rectangle, its state, and the rectangle it
// fills while maximized.
struct Geometry {
    FrameRect normal;
    FrameState state = FrameState::Normal;
    FrameRect maximized;
};
// Applies a new frame geometry, kept within the frame limits (device.h);
// sends WM_SIZE when the client size changed and tells the device unless the
// change came from it. False, with the error information set and nothing
// changed, when the client's new surface cannot be allocated.
bool changeFrameGeometry(HWND frame, const Geometry& geometry, bool fromDevice);
void activateFrame(Window& frame);
BOOL setFocusTo(HWND hwnd);

// --- frame_controls.cpp, menus.cpp ----------------------------------------
// What the frame adds around its client: the device's decoration with the
// scroll bar and status line of the frame's own controls.
FrameDecoration decorationOf(const Window& frame);
// Makes the scroll bar and status line the frame's flags ask for and gives
// the device their first state; createMenu makes its menu from the
// resource's items.
void createFrameControls(Window& frame, ULONG flags);
void createMenu(Window& frame, std::vector<MenuItem> items);
// The control of that id of the frame, NULLHANDLE when it has none.
HWND frameControlOf(HWND frame, ULONG id);
void destroyFrameControls(HWND frame);
// The user worked the frame's scroll bar: its position follows a drag,
// and the client gets WM_VSCROLL.
void takeScrollEvent(Window& frame, const InputEvent& event);
// False for an item the menu holds disabled, whose choice is dropped.
bool menuItemEnabled(HWND frame, USHORT id);

// --- mouse.cpp -------------------------------------------------------------
// A button or a move of the pointer over the frame, as messages for its
// client: where the pointer is and the keys held, moves and the release
// outside the client only for the window with the capture.
void takePointerEvent(Window& frame, const InputEvent& event, bool blocked);
void releaseCaptureOf(HWND hwnd);

// --- clipboard.cpp -------------------------------------------------------
// Another program took the clipboard: the program's content leaves it.
void clipboardTaken();
// The clipboard's owner is gone: the forms it only promised go with it.
void clipboardOwnerGone(HWND hwnd);

// --- drop.cpp ------------------------------------------------------------
// The DM_DROP record of one dropped file.
PDRAGINFO makeFileDrop(const std::string& path);

// --- queue.cpp -----------------------------------------------------------
MRESULT callWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, inspect::Delivery how);
void postMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
enum class Fetch { Message, Nothing };
// The next message in the queue's order. With wait it blocks in the device
// when nothing else is ready; Nothing means nothing is ready (without wait)
// or the device can never deliver more (with wait), or a modal answer
// arrived.
Fetch fetchMessage(QMSG& out, bool wait, bool remove);
// Queues a message that device input became, after what is posted.
void queueInputMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
bool modalOpen();

// --- modal.cpp -----------------------------------------------------------
// Runs the nested loop of one box or dialog until it is answered; nothing
// when the device can never answer. `begin` shows it.
std::optional<InputEvent> runModal(Modal& modal, const std::function<void()>& begin);

// --- dialogs.cpp ---------------------------------------------------------
inline bool isDialog(const Window& w) { return w.dialog != NULLHANDLE && w.dialog == w.hwnd; }
inline bool isControl(const Window& w) { return w.dialog != NULLHANDLE && w.dialog != w.hwnd; }
// Whether a box or a modal dialog other than this one is open above it: the
// dialog then takes no input.
bool dialogBlocked(HWND dialog);
// The user entered the dialog (the focus to `control`, or to the dialog when
// that is none of its controls) or left it.
void focusFollowsUser(Window& dialog, const InputEvent& focus);
// WinShowWindow, WinSetWindowPos and WinQueryWindowPos of a dialog.
BOOL showDialogWindow(Window& dialog, bool show);
BOOL setDialogPos(Window& dialog, LONG x, LONG y, ULONG flags);
void queryDialogPos(const Window& dialog, SWP& swp);
// WinDestroyWindow of a dialog, and of the dialogs a frame or its client
// owns when they go.
BOOL destroyDialog(HWND dialog);
void destroyOwnedDialogs(HWND frame, HWND client);

// --- controls.cpp --------------------------------------------------------
// The control of that class and style, or nothing for one we lack.
std::optional<ControlKind> controlKindOf(PCSZ className, ULONG style);
// The record the device is shown.
DialogControl controlRecord(const Window& control);
// The window procedure of every control.
MRESULT controlWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The control's text from a template, in the form it keeps it.
std::string templateText(ControlKind kind, PCSZ text);
// WinSetWindowText and WinQueryWindowText of a control.
BOOL setControlText(Window& control, PCSZ text);
std::string controlTextForProgram(const Window& control);
// What the user did to a control (ControlText, ControlClicked, ControlChosen).
void takeControlEvent(const InputEvent& event);

// --- resources.cpp -------------------------------------------------------
// The resource of that type and id in the module (NULLHANDLE: the
// program's own), or null with PMERR_RESOURCE_NOT_FOUND.
const RESOURCE* findResource(HMODULE module, ULONG type, ULONG id);
std::vector<MenuItem> menuItemsOf(const MENUTEMPLATE& menu);
IconImage iconImageOf(const ICONTEMPLATE& icon);

// --- help.cpp ------------------------------------------------------------
bool isHelpInstance(HWND hwnd);
// What a help instance answers to a message sent to it.
MRESULT helpInstanceMessage(HWND help, ULONG msg, MPARAM mp1, MPARAM mp2);
// The client that gets WM_HELP for the help key pressed in `focus`: the
// client of its frame while a help instance is tied to that frame, else
// NULLHANDLE (the key is then an ordinary key).
HWND helpKeyClient(HWND focus);


// --- paint.cpp -----------------------------------------------------------
// Gives the client a surface of cx x cy and that size; false, with the old
// surface and size kept, when there is no memory for it.
bool resizeSurface(Window& client, LONG cx, LONG cy);
void invalidate(Window& client, const RECTL& rect);
void dropPresSpacesOf(HWND hwnd);
const Font& defaultFont();
void presentRect(Window& client, const RECTL& rect);

// --- accessible.cpp ---------------------------------------------------------
// The client's cells, cursor or font changed, or its text scrolled by dy
// pixels (upward > 0): a listening screen reader hears of it once the
// screen settles.
inline void noteTextChanged(Window& client) { client.screenReader.stale = true; }
void noteTextScrolled(Window& client, LONG dy);
// Tells the device, while a screen reader listens, what changed of each
// client since it was last told. The loop calls it when the queue is idle.
void tellScreenReaders();
// The text a screen reader is given for the client now.
AccessibleText accessibleTextOf(const Window& client);

// --- colours.cpp -----------------------------------------------------------
// The RGB colour of the glyphs text is drawn in, and of the background it
// paints under them (NO_BACKGROUND when it leaves the cells alone).
std::uint32_t textColourOf(const PresSpace& ps);
// The colour GpiErase fills with.
std::uint32_t eraseColourOf(const PresSpace& ps);
std::uint32_t textBackgroundOf(const PresSpace& ps);
// --- threads.cpp ---------------------------------------------------------
// The thread that runs the loop is the one that called WinInitialize; only
// WinPostMsg may come from another one.
void noteLoopThread();
bool onLoopThread();
// WinPostMsg from another thread: the message waits under a lock until the
// loop takes it (takeOtherThreadsPosts, in the order they were posted).
BOOL postFromOtherThread(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void takeOtherThreadsPosts();
void dropOtherThreadsPosts();
// Whether a message from another thread waits or may still come (a worker
// thread runs), and waiting until one comes or the last worker has ended.
bool threadsMayPost();
void waitForThreads();
// Counts the device's wakes, so that the loop can tell a nextEvent(true)
// that ended for a wake from one that can never deliver more.
unsigned long deviceWakes();
// WinTerminate: waits for every worker thread, and forgets their posts.
void endWorkerThreads();
// Held while the table of windows changes, so that another thread's post can
// look a window up meanwhile.
std::unique_lock<std::shared_mutex> changingWindows();

// --- errors.cpp ----------------------------------------------------------
void setError(ERRORID id, const std::string& message);
void clearThreadError();

// --- rectangles ----------------------------------------------------------
inline bool isEmpty(const RECTL& r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }
inline RECTL intersect(const RECTL& a, const RECTL& b)
{
    return {std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
}
inline RECTL unite(const RECTL& a, const RECTL& b)
{
    return {std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
            std::max(a.yTop, b.yTop)};
}
inline bool meets(const RECTL& a, const RECTL& b) { return !isEmpty(intersect(a, b)); }

// Copies text into a caller's buffer of `size` bytes, cut to fit and always
// NUL-terminated; returns the bytes copied without the NUL.
LONG copyText(const std::string& text, LONG size, char* buffer);

}  // namespace pm::layer
