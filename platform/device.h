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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// cy = client + 2 * border + titleBar + menu. A frame with a vertical
// scroll bar (FCF_VERTSCROLL) adds its width to cx, one with a status line
// (FCF_STATUSLINE) its height to cy; other frames add neither.
struct FrameDecoration {
    LONG border = 4;
    LONG titleBar = 20;
    LONG menu = 20;
    LONG vertScroll = 16;
    LONG statusLine = 20;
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
    bool checked = false;    // MIA_CHECKED
};

// An icon as pixels, rows top-down, each 0xAARRGGBB (alpha 0: the
// background shows through).
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    POINTL hotspot{0, 0};    // from the lower-left corner
};

// The controls a dialog can hold: push buttons, static texts, entry fields,
// auto check boxes, auto radio buttons and drop-down lists (combo boxes).
enum class ControlKind { PushButton, StaticText, EntryField, CheckBox, RadioButton, DropDownList };

// A control as it is now. The layer keeps every state: a device shows it,
// and reports what the user does as an event, which the layer then applies
// and tells back with updateControl wherever it differs from what the user
// did (a text cut to the limit, a radio button's group).
struct DialogControl {
    HWND hwnd = NULLHANDLE;
    USHORT id = 0;
    ControlKind kind = ControlKind::StaticText;
    std::string text;        // code page 437; an entry field's in UTF-8
    SHORT x = 0;             // dialog units, from the dialog's lower-left corner
    SHORT y = 0;
    SHORT cx = 0;
    SHORT cy = 0;
    ULONG style = 0;         // WS_, BS_, SS_, DT_ and CBS_ flags
    bool enabled = true;     // takes the user's input
    bool checked = false;    // a check box or a radio button
    // An entry field: the most characters it takes, and the characters
    // selected, [selectionFirst, selectionLast) (equal: none).
    int textLimit = 0;
    int selectionFirst = 0;
    int selectionLast = 0;
    // A drop-down list: its items (code page 437) and the chosen one, -1
    // for none.
    std::vector<std::string> items;
    int selected = -1;
};

// Pixels per dialog unit across and up: the layer turns a template's frame
// into pixels with them, and a device lays out the controls with the same.
struct DialogUnits {
    double x = 2.0;
    double y = 2.0;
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
    // Where it shows: the frame in pixels on the screen, its decoration
    // included, from the template's dialog units through dialogUnits().
    FrameRect rect;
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
        // The frame's controls, the mouse's button, the clipboard
        Button1Up,      // x, y in client coordinates of frame (anywhere while the button was held)
        Scroll,         // the user worked the vertical scroll bar: id the SB_ command, y the position
        ClipboardTaken, // another program put its content on the clipboard
        // What the user did to a control of the dialog `frame`:
        ControlText,    // changed the text of the entry field `control`: text, UTF-8
        ControlClicked, // clicked the check box or radio button `control`
        ControlChosen,  // chose item `id` of the drop-down list `control`
    };
    Kind kind = Kind::Key;
    // The frame, or the dialog for its keys, push buttons, controls, focus
    // and Close.
    HWND frame = NULLHANDLE;
    // Controls; a dialog's Focus: the control that has the keyboard focus
    // (NULLHANDLE: the dialog itself)
    HWND control = NULLHANDLE;
    // Key
    USHORT fs = 0;
    UCHAR repeat = 1;
    UCHAR scan = 0;
    USHORT ch = 0;
    USHORT vk = 0;
    // Pointer; Wheel and Scroll: y. A pointer event's fs holds the keys
    // held with it: KC_SHIFT, KC_CTRL, KC_ALT.
    LONG x = 0;
    LONG y = 0;
    // FrameChanged
    FrameRect rect;
    FrameState state = FrameState::Normal;
    // Focus: the frame or dialog became the active window (on) or stopped
    // being it (off)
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

// --- The frame's controls and the clipboard, as devices show them ----------

// A vertical scroll bar: its range (positions from first at the top to
// last), the slider's position, and its share of the bar, visible of total
// (0 of 0: the smallest slider). A bar whose first equals its last is
// disabled.
struct ScrollBarState {
    SHORT first = 0;
    SHORT last = 0;
    SHORT position = 0;
    USHORT visible = 0;
    USHORT total = 0;
};

// One field of a status line: the id the program gives it, its name (for a
// screen reader), the least width it takes in average characters (0: the
// room left) and its text, code page 437.
struct StatusField {
    USHORT id = 0;
    std::string name;
    USHORT width = 0;
    std::string text;
};

// What the program put on the clipboard, as the desktop's other programs see
// it: one MIME type per form ("text/plain" for CF_TEXT, whose bytes are code
// page 437 text that the device converts; any other type's bytes go as they
// are). A form is rendered only when someone asks for it; its bytes stay
// valid until the clipboard next changes. Nothing when it cannot be made
// (the program failed to render it, or its content is gone).
struct ClipboardOffer {
    std::vector<std::string> types;
    std::function<std::optional<std::string_view>(const std::string& type)> render;
};

// --- What a screen reader is told of a client ------------------------------

// A client as a screen reader reads it: the lines on the screen, top to
// bottom, each the bytes drawn in its cells (code page 437; a blank where
// nothing is drawn), every one as wide as the client has whole cells.
// Offsets count the characters of the text the lines make, each line
// followed by a line end ("\n").
struct AccessibleText {
    std::vector<std::string> lines;
    // Where the characters are, for a screen reader or a magnifier that
    // asks: cells of cellWidth x cellHeight pixels, the first line's `top`
    // pixels below the client's top edge.
    LONG cellWidth = 0;
    LONG cellHeight = 0;
    LONG top = 0;
    // The cursor's cell; -1 while the client has no cursor on the lines.
    int caret = -1;
    // What the program says of the cursor's cell, code page 437.
    std::string caretDescription;
    // The cells shown selected, each a run within one line, in reading order.
    struct Run {
        int offset = 0;
        int length = 0;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> selection;
};

// One change of the text: at `offset`, `removed` gave way to `inserted`.
struct TextChange {
    int offset = 0;
    std::string removed;
    std::string inserted;
};

// What changed since the device was last told. The text changes apply in
// order, each to the text the one before it left, the first to the text
// last told: lines that scrolled out, lines that scrolled in, then the
// words within lines that were drawn anew.
struct AccessibleChanges {
    std::vector<TextChange> text;
    bool caretMoved = false;         // the caret's offset, or the text under it by a scroll
    bool descriptionChanged = false;
    bool selectionChanged = false;
};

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

    // A dialog from a template. createDialog makes it, hidden, at
    // request.rect; false when the device cannot, and the dialog then
    // fails. While it exists, setDialogText changes its title and
    // updateControl (below) its controls. showDialog shows it modally and
    // returns at once; what the user does comes back as events for the
    // dialog: Command with a push button's id, Key for the keys its
    // controls do not take (Escape, Enter, F-keys), Close for the system
    // menu's Close, and the control events. The dialog stays until
    // hideDialog or destroyDialog, which tell the value a modal one ended
    // with. The defaults create every dialog and press Escape at the next
    // nextEvent().
    virtual bool createDialog(const DialogRequest& request) { (void)request; return true; }
    virtual void setDialogText(HWND dialog, const std::string& title) { (void)dialog; (void)title; }
    virtual void showDialog(HWND dialog);
    virtual void destroyDialog(HWND dialog, ULONG result) { (void)dialog; (void)result; }

    // --- Dialogs with controls, dialogs beside their owner -----------------
    // The dialog units of this device's dialogs.
    virtual DialogUnits dialogUnits() const { return {}; }
    // The control changed (its text, check, items, choice, selection, limit
    // or whether it is enabled): show it as it is now.
    virtual void updateControl(HWND dialog, const DialogControl& control) { (void)dialog; (void)control; }
    // Shows the dialog without a loop of its own and without taking the
    // focus: above its owner, which goes on taking input beside it. The
    // user's input in it comes as for a modal one, and Focus events tell
    // when the user enters or leaves it.
    virtual void showDialogModeless(HWND dialog) { (void)dialog; }
    // Hides the dialog, shown either way; a modal one ended with `result`.
    // Also called for a modal one that ended before it ever showed
    // (dismissed as it started), which is then never shown.
    virtual void hideDialog(HWND dialog, ULONG result) { (void)dialog; (void)result; }
    // Moves the dialog to `rect` (its size stays).
    virtual void placeDialog(HWND dialog, const FrameRect& rect) { (void)dialog; (void)rect; }
    // The program gave the keyboard focus to a control of the dialog
    // (NULLHANDLE: the dialog itself): make the dialog the active window
    // and focus the control.
    virtual void focusControl(HWND dialog, HWND control) { (void)dialog; (void)control; }
    // --- Help ------------------------------------------------------------
    // Show the help window of `instance` as asked; it stays open until the
    // user closes it or endHelp. Returns at once; nothing comes back.
    virtual void showHelp(HWND instance, const HelpRequest& request) { (void)instance; (void)request; }
    // The instance is gone: close its window if it is open.
    virtual void endHelp(HWND instance) { (void)instance; }

    // --- Frame controls --------------------------------------------------
    // The frame's vertical scroll bar (FCF_VERTSCROLL), given first before
    // the frame is placed and again at each change: its width is part of
    // decoration().vertScroll. What the user does with it comes back as
    // Scroll events, SB_ENDSCROLL last once the button is released.
    virtual void setScrollBar(HWND frame, const ScrollBarState& state) { (void)frame; (void)state; }
    // The frame's status line (FCF_STATUSLINE): its fields, given first
    // (none yet) before the frame is placed and again whenever one is added;
    // its height is decoration().statusLine. setStatusText changes the text
    // of one field already given.
    virtual void setStatusLine(HWND frame, const std::vector<StatusField>& fields) { (void)frame; (void)fields; }
    virtual void setStatusText(HWND frame, USHORT field, const std::string& text)
    {
        (void)frame; (void)field; (void)text;
    }
    // An item of the frame's menu, or of the bar, was checked, unchecked,
    // enabled or disabled (MM_SETITEMATTR). Choosing a checked item does
    // not uncheck it: the program decides.
    virtual void setMenuItemState(HWND frame, USHORT id, bool checked, bool disabled)
    {
        (void)frame; (void)id; (void)checked; (void)disabled;
    }

    // --- Clipboard -------------------------------------------------------
    // The program's content is now the desktop's clipboard, replacing
    // whatever it held; an offer without types empties it. When another
    // program later takes the clipboard, the device reports ClipboardTaken.
    virtual void offerClipboard(const ClipboardOffer& offer) { (void)offer; }
    // What the clipboard holds while it is another program's: the MIME
    // types of its forms, and the bytes of one ("text/plain" as code page
    // 437 text). The defaults know of no other program.
    virtual std::vector<std::string> clipboardTypes() { return {}; }
    virtual std::optional<std::string> clipboardData(const std::string& type) { (void)type; return std::nullopt; }

    // --- What a screen reader is told ------------------------------------
    // Whether a screen reader listens now: the layer makes a client's text
    // only then, and tells the device what changed once the screen has
    // settled (the queue is idle). The text is whole each time; `changes`
    // says what is new since the device was last told, which is everything
    // the first time.
    virtual bool screenReaderListens() const { return false; }
    virtual void tellScreenReader(HWND frame, const AccessibleText& text, const AccessibleChanges& changes)
    {
        (void)frame; (void)text; (void)changes;
    }

    // --- Input ---------------------------------------------------------
    // The next event, if any. With wait false it returns at once; with wait
    // true the layer has nothing else to do (nothing posted, nothing to
    // paint) and the device may block until the user does something, or
    // until wake(). A device that can never deliver anything more returns
    // nothing even when asked to wait; once no worker thread can post either,
    // the layer then ends its loop with WM_QUIT.
    virtual std::optional<InputEvent> nextEvent(bool wait);

    // --- Threads -----------------------------------------------------------
    // Whether nextEvent(true) blocks until the user does something, as a
    // real window system does. The layer then waits there also while one of
    // the program's worker threads may still post, and wake() ends the wait.
    // A device that does not block (the headless one: it answers at once,
    // from its script) is asked to wait only once no worker thread can post
    // any more; until then the layer waits for them itself.
    virtual bool blocksForInput() const { return false; }
    // Called from any thread, when another thread has posted a message or a
    // worker thread has ended: a nextEvent(true) that is blocked returns
    // soon, with nothing if nothing else came.
    virtual void wake() {}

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
