// The controls of dialogs beside push buttons and static texts: entry
// fields, auto check boxes and radio buttons, drop-down lists.
//
// The layer keeps every control's state and tells the device each change,
// whoever made it (updateControl); the device reports what the user does,
// which is applied here when the event is taken, and notified to the dialog
// as WM_CONTROL in the queue's order of input. A change the program makes
// is notified at once, with a sent WM_CONTROL, where it notifies at all: an
// entry field's text and a list's choice tell their dialog of every change,
// a check box or radio button only of the user's click.
//
// An entry field keeps its text in UTF-8, as the user may type any
// character: the window-text calls convert it from and to code page 437, and
// the program reads it whole with queryEntryFieldUtf8.
//
// Index:
//   1. UTF-8 and code page 437
//   2. a control's kind and record, telling the device, notifying the dialog
//   3. the controls' messages: BM_, EM_, LM_
//   4. window text, and the user's input
//   5. the calls
#include "layer/layer.h"

#include <cstring>
#include <string_view>

namespace pm::layer {

namespace {

// ---------------------------------------------------------------------------
// 1. UTF-8 and code page 437
// ---------------------------------------------------------------------------

constexpr char32_t REPLACEMENT = 0xFFFD;

// The characters of UTF-8 text; a byte that starts no well-formed sequence
// (an overlong form, a surrogate, a sequence cut short) is one U+FFFD.
std::u32string decodeUtf8(std::string_view bytes, bool* wellFormed = nullptr)
{
    std::u32string characters;
    bool valid = true;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = 0;  // a byte no sequence starts with
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool ok = length > 0 && i + static_cast<std::size_t>(length) <= bytes.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && c >= smallest[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!ok) {
            valid = false;
            characters += REPLACEMENT;
            ++i;
            continue;
        }
        characters += c;
        i += static_cast<std::size_t>(length);
    }
    if (wellFormed)
        *wellFormed = valid;
    return characters;
}

std::string encodeUtf8(std::u32string_view characters)
{
    std::string bytes;
    for (char32_t c : characters) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

// The lower half of code page 437 is ASCII here: the control bytes stay
// control characters rather than the glyphs the fonts draw for them.
std::string utf8FromCodePage437(std::string_view text)
{
    std::u32string characters;
    for (unsigned char byte : text)
        characters += byte < 0x80 ? char32_t{byte} : cp437ToUnicode(byte);
    return encodeUtf8(characters);
}

std::string codePage437FromUtf8(std::string_view text)
{
    std::string bytes;
    for (char32_t c : decodeUtf8(text)) {
        char byte = '?';
        if (c < 0x80) {
            byte = static_cast<char>(c);
        } else {
            for (int b = 0x80; b <= 0xFF; ++b) {
                if (cp437ToUnicode(static_cast<unsigned char>(b)) == c) {
                    byte = static_cast<char>(b);
                    break;
                }
            }
        }
        bytes += byte;
    }
    return bytes;
}

// Well-formed UTF-8 of at most `limit` characters.
std::string withinLimit(std::string_view utf8, int limit)
{
    std::u32string characters = decodeUtf8(utf8);
    if (characters.size() > static_cast<std::size_t>(std::max(limit, 0)))
        characters.resize(static_cast<std::size_t>(std::max(limit, 0)));
    return encodeUtf8(characters);
}

int characterCount(std::string_view utf8) { return static_cast<int>(decodeUtf8(utf8).size()); }

// ---------------------------------------------------------------------------
// 2. A control's kind and record, telling the device, notifying the dialog
// ---------------------------------------------------------------------------

bool isEntryField(const Window& w) { return isControl(w) && w.control.kind == ControlKind::EntryField; }
bool isList(const Window& w) { return isControl(w) && w.control.kind == ControlKind::DropDownList; }
bool isCheckable(const Window& w)
{
    return isControl(w) && (w.control.kind == ControlKind::CheckBox || w.control.kind == ControlKind::RadioButton);
}

void tellDevice(const Window& control, int selectionFirst = -1, int selectionLast = -1)
{
    DialogControl record = controlRecord(control);
    record.selectionFirst = selectionFirst;
    record.selectionLast = selectionLast;
    device().updateControl(control.dialog, record);
}

MPARAM notification(const Window& control, USHORT code) { return MPFROM2SHORT(control.id, code); }

// The program's own change, told at once.
void notifyNow(const Window& control, USHORT code)
{
    WinSendMsg(control.dialog, WM_CONTROL, notification(control, code), MPFROMHWND(control.hwnd));
}

// The user's, in the order of input.
void notifyInOrder(const Window& control, USHORT code)
{
    layerState().input.push_back(
        QMSG{control.dialog, WM_CONTROL, notification(control, code), MPFROMHWND(control.hwnd), 0, {0, 0}});
}

// The controls of the radio button's group, in the template's order: from
// the last control with WS_GROUP at or before it up to the next one.
std::vector<Window*> groupOf(const Window& radio)
{
    std::vector<Window*> group;
    for (auto& [hwnd, w] : layerState().windows) {
        if (!isControl(w) || w.dialog != radio.dialog)
            continue;
        if (w.style & WS_GROUP) {
            if (hwnd > radio.hwnd)
                break;
            group.clear();
        }
        group.push_back(&w);
    }
    return group;
}

// ---------------------------------------------------------------------------
// 3. The controls' messages
// ---------------------------------------------------------------------------

MRESULT buttonMessage(Window& w, ULONG msg, MPARAM mp1)
{
    const bool was = w.control.checked;
    if (msg == BM_SETCHECK) {
        w.control.checked = LONGFROMMP(mp1) != 0;
        if (w.control.checked != was)
            tellDevice(w);
    }
    return MRFROMLONG(was ? 1 : 0);
}

// Text longer than the new limit is cut to it.
MRESULT entryFieldMessage(Window& w, ULONG msg, MPARAM mp1)
{
    if (msg == EM_SETTEXTLIMIT) {
        w.control.textLimit = SHORT1FROMMP(mp1);
        std::string cut = withinLimit(w.text, w.control.textLimit);
        if (cut != w.text) {
            w.text = std::move(cut);
            tellDevice(w);
            notifyNow(w, EN_CHANGE);
        }
        return MRFROMLONG(TRUE);
    }
    const int count = characterCount(w.text);
    int first = std::min<int>(SHORT1FROMMP(mp1), count);
    int last = std::min<int>(SHORT2FROMMP(mp1), count);
    if (first > last)
        std::swap(first, last);
    tellDevice(w, first, last);
    return MRFROMLONG(TRUE);
}

void chooseItem(Window& w, int index)
{
    if (w.control.selected == index)
        return;
    w.control.selected = index;
    tellDevice(w);
    notifyNow(w, CBN_LBSELECT);
}

MRESULT listMessage(Window& w, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    std::vector<std::string>& items = w.control.items;
    const auto index = static_cast<SHORT>(SHORT1FROMMP(mp1));
    const bool known = index >= 0 && static_cast<std::size_t>(index) < items.size();
    switch (msg) {
    case LM_QUERYITEMCOUNT:
        return MRFROMLONG(static_cast<ULONG>(items.size()));
    case LM_INSERTITEM: {
        const std::size_t at = index >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(index), items.size())
                                          : items.size();
        const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), text ? text : "");
        if (w.control.selected >= static_cast<int>(at))
            ++w.control.selected;
        tellDevice(w);
        return MRFROMLONG(static_cast<ULONG>(at));
    }
    case LM_SELECTITEM:
        if (!known)
            return MRFROMLONG(FALSE);
        if (LONGFROMMP(mp2))
            chooseItem(w, index);
        else if (w.control.selected == index)
            chooseItem(w, -1);
        return MRFROMLONG(TRUE);
    case LM_QUERYSELECTION:
        return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(w.control.selected)));
    case LM_QUERYITEMTEXT:
        if (!known)
            return MRFROMLONG(0);
        return MRFROMLONG(static_cast<ULONG>(copyText(items[static_cast<std::size_t>(index)],
                                                      SHORT2FROMMP(mp1), static_cast<char*>(PVOIDFROMMP(mp2)))));
    case LM_DELETEALL:
        items.clear();
        w.control.selected = -1;
        tellDevice(w);
        return MRFROMLONG(TRUE);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// 4. Window text, and the user's input
// ---------------------------------------------------------------------------

void setEntryText(Window& w, std::string_view utf8)
{
    std::string text = withinLimit(utf8, w.control.textLimit);
    if (text == w.text)
        return;
    w.text = std::move(text);
    tellDevice(w);
    notifyNow(w, EN_CHANGE);
}

Window* controlOfDialog(const InputEvent& event)
{
    Window* w = findWindow(event.control);
    return w && isControl(*w) && w->dialog == event.frame && w->control.enabled ? w : nullptr;
}

void userClicked(Window& w)
{
    if (w.control.kind == ControlKind::CheckBox) {
        w.control.checked = !w.control.checked;
        tellDevice(w);
    } else if (!w.control.checked) {
        for (Window* other : groupOf(w)) {
            if (other->control.kind == ControlKind::RadioButton && other->control.checked) {
                other->control.checked = false;
                tellDevice(*other);
            }
        }
        w.control.checked = true;
        tellDevice(w);
    }
    notifyInOrder(w, BN_CLICKED);
}

Window* findEntryField(HWND hwnd)
{
    Window* w = findWindow(hwnd);
    if (!w || !isEntryField(*w)) {
        setError(w ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND, "the window is no entry field");
        return nullptr;
    }
    return w;
}

}  // namespace

std::optional<ControlKind> controlKindOf(PCSZ className, ULONG style)
{
    const auto is = [&](PCSZ name) { return className && std::strcmp(className, name) == 0; };
    if (is(WC_STATIC))
        return ControlKind::StaticText;
    if (is(WC_ENTRYFIELD))
        return ControlKind::EntryField;
    if (is(WC_COMBOBOX) && (style & CBS_DROPDOWNLIST))
        return ControlKind::DropDownList;
    if (is(WC_BUTTON)) {
        switch (style & BS_PRIMARYSTYLES) {
        case BS_PUSHBUTTON: return ControlKind::PushButton;
        case BS_AUTOCHECKBOX: return ControlKind::CheckBox;
        case BS_AUTORADIOBUTTON: return ControlKind::RadioButton;
        default: break;
        }
    }
    return std::nullopt;
}

DialogControl controlRecord(const Window& w)
{
    const ControlState& c = w.control;
    DialogControl record;
    record.hwnd = w.hwnd;
    record.id = w.id;
    record.kind = c.kind;
    record.text = w.text;
    record.x = c.x;
    record.y = c.y;
    record.cx = c.cx;
    record.cy = c.cy;
    record.style = w.style;
    record.enabled = c.enabled;
    record.checked = c.checked;
    record.textLimit = c.textLimit;
    record.selectionFirst = -1;
    record.selectionLast = -1;
    record.items = c.items;
    record.selected = c.selected;
    return record;
}

std::string templateText(ControlKind kind, PCSZ text)
{
    const std::string_view given = text ? text : "";
    if (kind == ControlKind::EntryField)
        return withinLimit(utf8FromCodePage437(given), ENTRYFIELD_DEFAULT_LIMIT);
    return std::string(given);
}

MRESULT controlWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window* w = findWindow(hwnd);
    if (!w || !isControl(*w))
        return nullptr;
    switch (msg) {
    case BM_QUERYCHECK:
    case BM_SETCHECK:
        return isCheckable(*w) ? buttonMessage(*w, msg, mp1) : nullptr;
    case EM_SETSEL:
    case EM_SETTEXTLIMIT:
        return isEntryField(*w) ? entryFieldMessage(*w, msg, mp1) : nullptr;
    case LM_QUERYITEMCOUNT:
    case LM_INSERTITEM:
    case LM_SELECTITEM:
    case LM_QUERYSELECTION:
    case LM_QUERYITEMTEXT:
    case LM_DELETEALL:
        return isList(*w) ? listMessage(*w, msg, mp1, mp2) : nullptr;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

BOOL setControlText(Window& w, PCSZ text)
{
    const std::string_view given = text ? text : "";
    switch (w.control.kind) {
    case ControlKind::EntryField:
        setEntryText(w, utf8FromCodePage437(given));
        return TRUE;
    case ControlKind::DropDownList:
        setError(PMERR_INVALID_PARAMETER, "a drop-down list shows its chosen item, not a text of its own");
        return FALSE;
    default:
        w.text = std::string(given);
        tellDevice(w);
        return TRUE;
    }
}

std::string controlTextForProgram(const Window& w)
{
    const ControlState& c = w.control;
    if (c.kind == ControlKind::EntryField)
        return codePage437FromUtf8(w.text);
    if (c.kind == ControlKind::DropDownList)
        return c.selected >= 0 ? c.items[static_cast<std::size_t>(c.selected)] : std::string();
    return w.text;
}

// A disabled control, or one of another dialog, takes nothing.
void takeControlEvent(const InputEvent& event)
{
    using Kind = InputEvent::Kind;
    Window* w = controlOfDialog(event);
    if (!w)
        return;
    switch (event.kind) {
    case Kind::ControlText:
        if (w->control.kind != ControlKind::EntryField)
            return;
        if (std::string text = withinLimit(event.text, w->control.textLimit); text != w->text) {
            w->text = std::move(text);
            notifyInOrder(*w, EN_CHANGE);
        }
        // Told back also when nothing changed: the device shows what the
        // user typed, which may be more than the field takes.
        tellDevice(*w);
        break;
    case Kind::ControlClicked:
        if (isCheckable(*w))
            userClicked(*w);
        break;
    case Kind::ControlChosen:
        if (w->control.kind == ControlKind::DropDownList && event.id < w->control.items.size() &&
            static_cast<int>(event.id) != w->control.selected) {
            w->control.selected = static_cast<int>(event.id);
            tellDevice(*w);
            notifyInOrder(*w, CBN_LBSELECT);
        }
        break;
    default:
        break;
    }
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

// ---------------------------------------------------------------------------
// 5. The calls
// ---------------------------------------------------------------------------

BOOL WinEnableWindow(HWND hwnd, BOOL enable)
{
    Window* w = findWindow(hwnd);
    if (!w || !isControl(*w)) {
        setError(w ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND, "only a dialog's controls are enabled or disabled");
        return FALSE;
    }
    if (w->control.enabled != (enable != FALSE)) {
        w->control.enabled = enable != FALSE;
        tellDevice(*w);
    }
    return TRUE;
}

MRESULT WinSendDlgItemMsg(HWND dialog, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    const HWND control = WinWindowFromID(dialog, id);
    return control ? WinSendMsg(control, msg, mp1, mp2) : nullptr;
}

LONG WinQueryDlgItemText(HWND dialog, ULONG id, LONG bufferSize, PSZ buffer)
{
    const HWND control = WinWindowFromID(dialog, id);
    if (!control) {
        copyText({}, bufferSize, buffer);
        return 0;
    }
    return WinQueryWindowText(control, bufferSize, buffer);
}

BOOL WinSetDlgItemText(HWND dialog, ULONG id, PCSZ text)
{
    const HWND control = WinWindowFromID(dialog, id);
    return control ? WinSetWindowText(control, text) : FALSE;
}

LONG queryEntryFieldUtf8(HWND entryField, LONG bufferSize, PSZ buffer)
{
    const Window* w = findEntryField(entryField);
    if (!w || bufferSize <= 0 || !buffer)
        return 0;
    // Cut before the first byte of the character that does not fit whole.
    std::size_t length = std::min(w->text.size(), static_cast<std::size_t>(bufferSize - 1));
    while (length > 0 && length < w->text.size() && (static_cast<unsigned char>(w->text[length]) & 0xC0) == 0x80)
        --length;
    return copyText(w->text.substr(0, length), bufferSize, buffer);
}

LONG queryEntryFieldUtf8Length(HWND entryField)
{
    const Window* w = findEntryField(entryField);
    return w ? static_cast<LONG>(w->text.size()) : 0;
}

BOOL setEntryFieldUtf8(HWND entryField, PCSZ text)
{
    Window* w = findEntryField(entryField);
    if (!w)
        return FALSE;
    bool wellFormed = true;
    decodeUtf8(text ? text : "", &wellFormed);
    if (!wellFormed) {
        setError(PMERR_INVALID_PARAMETER, "the text is not UTF-8");
        return FALSE;
    }
    setEntryText(*w, text ? text : "");
    return TRUE;
}
