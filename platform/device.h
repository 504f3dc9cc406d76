// The one interface between the window-system layer and what shows its windows.
//
// The layer owns every window, the message queue, the invalid areas and each
// client's pixel surface. A device only shows frames, presents the surfaces the
// layer has drawn, reports what the user does, and shows modal boxes and
// dialogs without blocking. Two devices exist: the headless one that tests
// script, and the Qt one that shows a real window.
//
// Coordinates: every rectangle and point that crosses this interface is in the
// layer's orientation, origin at the lower-left corner of the screen (frames)
// or of the client (clicks), y upward. A device whose own origin is top-left
// converts in exactly one place of its own.
//
// The base class gives every member a working default (a fixed 1024 x 768
// screen, frames that are simply remembered, boxes answered with their default
// button, dialogs cancelled), so a device overrides only what it does
// differently and callers never test for a missing member.
#pragma once

#include "help_format/help_library.h"
#include "platform/pm.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm {

// A client's pixels, rows stored top-down, each pixel 0x00RRGGBB.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// A frame rectangle on the screen (lower-left origin).
struct FrameRect {
    LONG x = 0;
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
};

// The layer keeps every frame within these, whatever the program or a device
// asks for: a width and a height from 0 to FRAME_SIZE_LIMIT, a position from
// -FRAME_POSITION_LIMIT to FRAME_POSITION_LIMIT on either axis. A client's
// surface then stays within 256 MiB, its size fits the 16 bits WM_SIZE
// carries, and no sum of positions, sizes and a screen's size overflows.
constexpr LONG FRAME_SIZE_LIMIT = 8192;
constexpr LONG FRAME_POSITION_LIMIT = 32768;

// Sizes the frame adds around its client, so that WinCalcFrameRect can turn a
// client size into a frame size: cx = client + 2 * border,
// cy = client + 2 * border + titleBar + menu.
struct FrameDecoration {
    LONG border = 4;
    LONG titleBar = 20;
    LONG menu = 20;
};

enum class FrameState { Normal, Minimized, Maximized };

struct MessageBoxRequest {
    HWND parent = NULLHANDLE;  // HWND_DESKTOP: the box stands above every window
    HWND owner = NULLHANDLE;
    std::string title;  // code page 850 text, as the program passed it
    std::string text;   // code page 850 text; lines separated by '\n'
    ULONG style = 0;    // MB_ flags: buttons, icon, default button
};

// One entry of the font catalogue, as a font dialog offers it.
struct FontChoice {
    std::string faceName;     // "Terminus", "System Monospaced", ...
    int pointSize = 0;        // whole points
    USHORT selection = 0;     // FATTR_SEL_ flags chosen
    // What a size between whole points adds, in 65536ths of a point, as the
    // dialog record's fixed-point size holds it. The catalogue's sizes are
    // whole points, so a device of ours leaves it 0.
    USHORT pointFraction = 0;
};

struct FontDialogRequest {
    HWND owner = NULLHANDLE;
    bool fixedWidthOnly = false;   // FNTS_FIXEDWIDTHONLY
    bool bitmapOnly = false;       // FNTS_BITMAPONLY
    std::string previewText;       // drawn with the layer's renderer
    FontChoice initial;            // the font the dialog starts from
};

struct FileDialogRequest {
    HWND owner = NULLHANDLE;
    bool saveAs = false;
    std::string initialFile;       // file name or a pattern such as "/data/*"
    // The longest path the program's record holds. A longer choice is
    // refused in the dialog, which says so and stays open: it is never cut.
    std::size_t maxPathBytes = CCHMAXPATH - 1;
};

// One item of a frame's menu bar or of one of its submenus, as the menu
// resource gives it.
struct MenuItem {
    USHORT id = 0;
    std::string text;        // code page 437; "~" before the mnemonic, a tab before the key name
    bool separator = false;
    bool disabled = false;
    std::vector<MenuItem> submenu;
};

// An icon as pixels, rows top-down, each 0xAARRGGBB (alpha 0: the
// background shows through).
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    POINTL hotspot{0, 0};    // from the lower-left corner
};

// The controls a dialog can hold.
enum class ControlKind { PushButton, StaticText };

struct DialogControl {
    HWND hwnd = NULLHANDLE;
    USHORT id = 0;
    ControlKind kind = ControlKind::StaticText;
    std::string text;        // code page 437
    SHORT x = 0;             // dialog units, from the dialog's lower-left corner
    SHORT y = 0;
    SHORT cx = 0;
    SHORT cy = 0;
    ULONG style = 0;         // WS_, BS_, SS_ and DT_ flags
};

struct DialogRequest {
    HWND dialog = NULLHANDLE;
    HWND owner = NULLHANDLE;
    USHORT id = 0;           // the template's id
    std::string title;
    SHORT x = 0;             // the frame in dialog units, on the desktop
    SHORT y = 0;
    SHORT cx = 0;
    SHORT cy = 0;
    ULONG style = 0;
    ULONG frameFlags = 0;    // FCF_TITLEBAR, FCF_SYSMENU
    std::vector<DialogControl> controls;
};

// What the user did, or the answer of a box or dialog the device was asked to
// show. The layer turns each into messages for the program.
struct InputEvent {
    enum class Kind {
        Key,            // a key went down or up: fs, repeat, scan, ch, vk
        Button1Down,    // x, y in client coordinates of frame
        MouseMove,      // x, y in client coordinates of frame
        FrameChanged,   // the user moved or sized the frame: rect, state
        Close,          // the frame's close button; a dialog's Close
        Focus,          // the frame was activated (on) or deactivated (off)
        Command,        // a menu command, or a dialog's push button: id
        SessionEnd,     // the desktop session ends: save settings, then close
        BoxAnswer,      // the open message box was closed with button id
        FontAnswer,     // the open font dialog ended: result, font
        FileAnswer,     // the open file dialog ended: result, text
        FontDropped,    // a font was set on the client from outside: text
        FileDropped,    // one file was dropped on the frame: text, its path
        Wheel,          // the mouse wheel turned over the frame: y notches, away from the user > 0
    };
    Kind kind = Kind::Key;
    // The frame, or the open dialog for its keys, push buttons and Close.
    HWND frame = NULLHANDLE;
    // Key
    USHORT fs = 0;
    UCHAR repeat = 1;
    UCHAR scan = 0;
    USHORT ch = 0;
    USHORT vk = 0;
    // Pointer; Wheel: y
    LONG x = 0;
    LONG y = 0;
    // FrameChanged
    FrameRect rect;
    FrameState state = FrameState::Normal;
    // Focus
    bool on = false;
    // Command id, box button (MBID_), or dialog result (DID_OK, DID_CANCEL,
    // 0 when the dialog failed)
    ULONG id = 0;
    // FontAnswer
    FontChoice font;
    // FileAnswer: the chosen path; FontDropped: the PP_FONTNAMESIZE text;
    // FileDropped: the dropped file's path
    std::string text;
};

// What the help window of one help instance is to show. The device keeps one
// window per instance, shows it (not modal, beside the program's frames) and
// raises it on each request; the user moves around in it (contents, index,
// search, links, back and forward) without the layer, and closing it ends
// nothing but the window.
struct HelpRequest {
    enum class View {
        Contents,  // the contents tree, its first panel beside it
        Index,     // the index, sorted, with a field that filters it
        Panel,     // `panel`, one of the library's
        Using,     // `panel`, the help manager's own help on using help (id 0)
    };
    View view = View::Contents;
    std::shared_ptr<const HelpLibrary> library;
    HelpPanel panel;            // Panel and Using
    std::string title;          // the window's title, code page 850 text
    bool showPanelIds = false;  // panel ids shown beside the titles
    HWND owner = NULLHANDLE;    // the frame the instance is tied to, if any
};

enum class PointerShape { Arrow, Wait };

class Device {
public:
    virtual ~Device() = default;

    // --- Screen --------------------------------------------------------
    // Size of the screen in pixels (SV_CXSCREEN, SV_CYSCREEN).
    virtual LONG screenWidth() const { return 1024; }
    virtual LONG screenHeight() const { return 768; }
    // What a frame adds around its client; also gives SV_CXSIZEBORDER.
    virtual FrameDecoration decoration() const { return {}; }
    // Where the shell proposes to put a new frame (WinQueryTaskSizePos).
    virtual FrameRect proposedFramePos() const { return {40, 40, 900, 640}; }

    // --- Frames --------------------------------------------------------
    // A frame was created (hidden). `title` is its first title.
    virtual void createFrame(HWND frame, const std::string& title) { (void)frame; (void)title; }
    virtual void destroyFrame(HWND frame) { (void)frame; }
    virtual void setTitle(HWND frame, const std::string& title) { (void)frame; (void)title; }
    // Put the frame at rect in the given state; `normal` is the rectangle a
    // minimized or maximized frame returns to (rect itself for a normal
    // one). The layer has already recorded the new geometry and sent
    // WM_SIZE; the device only follows.
    virtual void setFrameGeometry(HWND frame, const FrameRect& rect, FrameState state, const FrameRect& normal)
    {
        (void)frame; (void)rect; (void)state; (void)normal;
    }
    virtual void showFrame(HWND frame, bool visible) { (void)frame; (void)visible; }
    virtual void activateFrame(HWND frame) { (void)frame; }
    // The frame's menu bar (FCF_MENU), given before the frame is first
    // placed: its height is part of decoration().menu. Choosing an item is
    // reported as a Command event with the item's id. The key names after a
    // tab are only shown; the keys themselves still reach the program.
    virtual void setMenu(HWND frame, const std::vector<MenuItem>& bar) { (void)frame; (void)bar; }
    // The frame's icon (FCF_ICON), also shown by the dialogs it owns.
    virtual void setIcon(HWND frame, const IconImage& icon) { (void)frame; (void)icon; }

    // --- Presenting ----------------------------------------------------
    // The client's surface changed inside `dirty` (client coordinates,
    // lower-left origin); show it. The surface is the layer's and lives
    // until destroyFrame.
    virtual void presentClient(HWND frame, const Surface& surface, const RECTL& dirty)
    {
        (void)frame; (void)surface; (void)dirty;
    }
    // The program is about to be busy for a while without asking for events
    // (a long load): show at once all that was presented and set so far,
    // the pointer's shape included.
    virtual void showAll() {}

    // --- Cursor, pointer, beep -----------------------------------------
    // The client's cell cursor: created (rect in client coordinates),
    // shown or hidden, or destroyed (exists false). The device flashes it.
    virtual void setCursor(HWND frame, bool exists, const RECTL& cell, bool visible)
    {
        (void)frame; (void)exists; (void)cell; (void)visible;
    }
    virtual void setPointer(PointerShape shape) { (void)shape; }
    virtual void beep(ULONG style) { (void)style; }

    // --- Modal user interfaces -------------------------------------------
    // Show a box or standard dialog and return at once; the answer comes
    // back later as an InputEvent (BoxAnswer, FontAnswer, FileAnswer). At
    // most one is open at a time. The defaults answer at the next
    // nextEvent().
    virtual void beginMessageBox(const MessageBoxRequest& request);
    virtual void beginFontDialog(const FontDialogRequest& request);
    virtual void beginFileDialog(const FileDialogRequest& request);

    // A dialog from a template, in four steps. createDialog makes it,
    // hidden; false when the device cannot, and WinDlgBox then fails. While
    // it exists, setDialogText changes its title (window: the dialog) or a
    // control's text (window: the control). showDialog shows it modally and
    // returns at once; what the user does comes back as events for the
    // dialog: Command with a push button's id, Key for Escape, Close for the
    // system menu's Close. The dialog stays until destroyDialog, which tells
    // the value it ended with. The defaults create every dialog and press
    // Escape at the next nextEvent().
    virtual bool createDialog(const DialogRequest& request) { (void)request; return true; }
    virtual void setDialogText(HWND dialog, HWND window, const std::string& text)
    {
        (void)dialog; (void)window; (void)text;
    }
    virtual void showDialog(HWND dialog);
    virtual void destroyDialog(HWND dialog, ULONG result) { (void)dialog; (void)result; }
    // --- Help ------------------------------------------------------------
    // Show the help window of `instance` as asked; it stays open until the
    // user closes it or endHelp. Returns at once; nothing comes back.
    virtual void showHelp(HWND instance, const HelpRequest& request) { (void)instance; (void)request; }
    // The instance is gone: close its window if it is open.
    virtual void endHelp(HWND instance) { (void)instance; }

    // --- Input ---------------------------------------------------------
    // The next event, if any. With wait false it returns at once; with wait
    // true the layer has nothing else to do (nothing posted, nothing to
    // paint) and the device may block until the user does something. A
    // device that can never deliver anything more returns nothing even when
    // asked to wait; the layer then ends its loop with WM_QUIT.
    virtual std::optional<InputEvent> nextEvent(bool wait);

protected:
    std::optional<InputEvent> pendingAnswer_;
};

// How a box and a dialog end when the user gives no answer of their own, the
// same for every device: the button a message box of this style answers
// with when nobody chooses; the answer of a box closed without a button
// (Escape, its Close): its second button if it has one, else its only one;
// and Escape pressed in a dialog, as a device reports it.
ULONG defaultBoxButton(ULONG style);
ULONG boxWayOut(ULONG style);
InputEvent escapeKey(HWND dialog);

// The device the layer uses. Install it before WinInitialize; the caller keeps
// ownership. Without one the layer uses a default Device.
void installDevice(Device* device);
Device& device();

}  // namespace pm
