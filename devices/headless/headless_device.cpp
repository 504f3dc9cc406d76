// The scripted device: what the tests inject comes out of nextEvent in
// order, boxes and dialogs are answered from queues once the layer waits,
// and everything a person would have noticed goes to the log.
//
// Index: what the log lines look like; Answers, queued for boxes and
// dialogs; Input, the helpers that queue events for the newest frame (the
// mouse's button, the scroll bar and another program's clipboard among
// them); Device, the members the layer calls: frames, their controls and the
// clipboard, boxes and dialogs (each logged and recorded with the answer it
// gets), help, and nextEvent.
#include "devices/headless/headless_device.h"

#include "fonts/fonts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <utility>

namespace pm {

namespace {

// A byte outside printable ASCII as \xHH.
void appendHex(std::string& out, unsigned char c)
{
    // The backslash, the x, two digits and the closing zero take five bytes, so the buffer is
    // ample. The byte 0x0A comes out as \x0A.
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// Newlines as \n and every byte outside printable ASCII as \xHH, so that a
// log line is one line of plain text.
std::string escaped(const std::string& text)
{
    std::string out;
    // Read as unsigned char so that bytes from 0x80 up compare as large values; as a signed char
    // they would be negative.
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c > 0x7E)
            appendHex(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Marks a log line whose answer came from no queue, so a test can tell a scripted answer from a
// fallback.
std::string defaultMark(bool queued) { return queued ? "" : " (default)"; }

// A test may ask for any size; the frame around it is cut to what a LONG
// holds, and the layer then keeps it within its limits.
LONG saturated(long long value)
{
    // A value beyond either end becomes that end; a plain cast could turn a huge size into a
    // negative one.
    return static_cast<LONG>(std::clamp<long long>(value, std::numeric_limits<LONG>::min(),
                                                   std::numeric_limits<LONG>::max()));
}

// Scan codes are ours to choose; keys carry their virtual key, characters
// their low seven bits.
UCHAR scanOfKey(USHORT vk) { return static_cast<UCHAR>(vk); }
// A character of 0xE9 gives scan code 0x69, so characters 128 apart share a code.
UCHAR scanOfChar(unsigned char ch) { return static_cast<UCHAR>(ch & 0x7F); }

// The character a key carries besides its virtual key.
USHORT charOfKey(USHORT vk)
{
    // Zero stands for no character, and pressKey then leaves KC_CHAR out of the flags.
    switch (vk) {
    case VK_ENTER:
    case VK_NEWLINE: return 0x0D;
    case VK_BACKSPACE: return 0x08;
    case VK_TAB: return 0x09;
    case VK_SPACE: return 0x20;
    default: return 0;
    }
}

}  // namespace

HeadlessDevice::HeadlessDevice(LONG screenWidth, LONG screenHeight)
    : screenWidth_(screenWidth), screenHeight_(screenHeight)
{
}

// The line is kept first and then passed to the sink, if one is set, so both see the same lines in
// the same order.
void HeadlessDevice::record(const std::string& line)
{
    log_.push_back(line);
    if (sink_)
        sink_(line);
}

// The recorded requests go with the lines, so both cover the same stretch of a test. Queued input,
// queued answers and open boxes are left alone.
void HeadlessDevice::clearLog()
{
    log_.clear();
    requests_ = {};
}

void HeadlessDevice::push(InputEvent event) { input_.push_back(std::move(event)); }

// The frame is the newest one at the moment of queueing, not of delivery: an event queued before a
// second frame is created still goes to the first. Without a frame the handle is NULLHANDLE.
InputEvent HeadlessDevice::eventFor(InputEvent::Kind kind) const
{
    InputEvent event;
    event.kind = kind;
    event.frame = currentFrame();
    return event;
}

// --- Answers ----------------------------------------------------------------

void HeadlessDevice::queueAnswer(Answer answer) { answers_.push_back(answer); }

// Message boxes and dialogs draw on this one queue, oldest first, so a test must queue in the
// order they will appear. Nothing means the caller falls back to its default.
std::optional<HeadlessDevice::Answer> HeadlessDevice::takeAnswer()
{
    if (answers_.empty())
        return std::nullopt;
    Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

// An empty optional is a person cancelling the dialog, which differs from queueing no answer: that
// cancels too but is logged as the default.
void HeadlessDevice::queueFileAnswer(std::optional<std::string> path) { fileAnswers_.push_back(std::move(path)); }

// The font is stored with each answer but is used only when the answer is Ok.
void HeadlessDevice::queueFontAnswer(FontAnswer answer, const FontChoice& font)
{
    fontAnswers_.emplace_back(answer, font);
}

// --- Input ------------------------------------------------------------------

void HeadlessDevice::sendKey(USHORT fs, UCHAR scan, USHORT ch, USHORT vk)
{
    // One stroke is two events. The release repeats the press with KC_KEYUP and KC_PREVDOWN added,
    // and it is queued second so that the layer sees the key go down before it comes up.
    InputEvent down = eventFor(InputEvent::Kind::Key);
    down.fs = fs;
    down.scan = scan;
    down.ch = ch;
    down.vk = vk;
    InputEvent up = down;
    up.fs = static_cast<USHORT>(fs | KC_KEYUP | KC_PREVDOWN);
    push(down);
    push(up);
}

void HeadlessDevice::pressKey(USHORT vk, USHORT modifiers)
{
    const USHORT ch = charOfKey(vk);
    USHORT fs = static_cast<USHORT>(KC_VIRTUALKEY | KC_SCANCODE | modifiers);
    // VK_ENTER carries 0x0D and so counts as a character too, while a key without one keeps ch at
    // 0 and goes out as a virtual key alone.
    if (ch)
        fs = static_cast<USHORT>(fs | KC_CHAR);
    sendKey(fs, scanOfKey(vk), ch, vk);
}

void HeadlessDevice::typeChar(unsigned char ch)
{
    USHORT fs = KC_CHAR | KC_SCANCODE;
    USHORT vk = 0;
    // Space is the one typed character that also has a virtual key, as charOfKey has it the other
    // way round.
    if (ch == ' ') {
        fs = static_cast<USHORT>(fs | KC_VIRTUALKEY);
        vk = VK_SPACE;
    }
    sendKey(fs, scanOfChar(ch), ch, vk);
}

void HeadlessDevice::pressLetter(char letter, USHORT modifiers)
{
    // The cast keeps a negative char away from toupper, whose behaviour would be undefined. The
    // capital also gives the scan code, so a and A are the same physical key.
    const auto upper = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(letter)));
    USHORT ch = (modifiers & KC_SHIFT) ? upper : static_cast<USHORT>(std::tolower(upper));
    // Ctrl overrides the case chosen above and gives the control code: C is 0x43, and 0x43 & 0x1F
    // is 3, with or without Shift.
    if (modifiers & KC_CTRL)
        ch = static_cast<USHORT>(upper & 0x1F);
    sendKey(static_cast<USHORT>(KC_CHAR | KC_SCANCODE | modifiers), scanOfChar(upper), ch, 0);
}

void HeadlessDevice::click(LONG x, LONG y, USHORT modifiers)
{
    buttonDown(x, y, modifiers);
    buttonUp(x, y, modifiers);
}

// The user's change is the device's own knowledge at once: the layer does
// not tell a device back what the device reported.
void HeadlessDevice::changeFrame(const FrameRect& rect, FrameState state)
{
    // Checked before frameInfo_ is indexed, which would otherwise create an entry for NULLHANDLE.
    const HWND frame = currentFrame();
    if (frame == NULLHANDLE)
        return;
    FrameInfo& info = frameInfo_[frame];
    // normal is the rectangle to restore to. A maximized rectangle travels in the event but is not
    // kept, or restore() would bring the frame back at full size.
    if (state != FrameState::Maximized)
        info.normal = rect;
    info.state = state;
    InputEvent event = eventFor(InputEvent::Kind::FrameChanged);
    event.rect = rect;
    event.state = state;
    push(event);
}

// Works back from the wanted client area to the frame around it. With a border of 2, a title bar
// of 20, a menu of 18 and no status line, a client height of 100 needs 100 + 4 + 20 + 18 = 142.
// The position stays, and a maximized or minimized frame becomes normal.
void HeadlessDevice::sizeClientTo(LONG cx, LONG cy)
{
    const FrameDecoration d = decoration();
    const FrameInfo& info = frameInfo_[currentFrame()];
    // The bar and the status line take room only once the program has set them, so the same client
    // size can need a different frame later.
    const LONG scrollBar = info.scrollBar ? d.vertScroll : 0;
    const LONG statusLine = info.statusLine ? d.statusLine : 0;
    FrameRect rect = info.normal;
    // The sum is made in long long, because a client size near the LONG limit plus the decoration
    // would overflow a LONG.
    rect.cx = saturated(static_cast<long long>(cx) + 2 * d.border + scrollBar);
    rect.cy = saturated(static_cast<long long>(cy) + 2 * d.border + d.titleBar + d.menu + statusLine);
    changeFrame(rect, FrameState::Normal);
}

// Starts from the normal rectangle and keeps its size, so moving a maximized frame also restores
// it.
void HeadlessDevice::moveFrameTo(LONG x, LONG y)
{
    FrameRect rect = frameInfo_[currentFrame()].normal;
    rect.x = x;
    rect.y = y;
    changeFrame(rect, FrameState::Normal);
}

// Passes the normal rectangle along unchanged, so that restore() still finds the size and place
// from before.
void HeadlessDevice::minimize() { changeFrame(frameInfo_[currentFrame()].normal, FrameState::Minimized); }

void HeadlessDevice::restore() { changeFrame(frameInfo_[currentFrame()].normal, FrameState::Normal); }

void HeadlessDevice::setFocus(bool on)
{
    InputEvent event = eventFor(InputEvent::Kind::Focus);
    event.on = on;
    push(event);
}

void HeadlessDevice::closeFrame() { push(eventFor(InputEvent::Kind::Close)); }

// Queues the id without looking at the menu, so even a disabled item's command gets through;
// chooseMenuItem is the way that checks.
void HeadlessDevice::command(ULONG id)
{
    InputEvent event = eventFor(InputEvent::Kind::Command);
    event.id = id;
    push(event);
}

void HeadlessDevice::dropFont(const std::string& fontText)
{
    InputEvent event = eventFor(InputEvent::Kind::FontDropped);
    event.text = fontText;
    push(event);
}

void HeadlessDevice::dropFile(const std::string& path)
{
    InputEvent event = eventFor(InputEvent::Kind::FileDropped);
    event.text = path;
    push(event);
}

// The signed count of notches travels in the event's y, which for the mouse's other events is a
// position.
void HeadlessDevice::turnWheel(LONG notches)
{
    InputEvent event = eventFor(InputEvent::Kind::Wheel);
    event.y = notches;
    push(event);
}

namespace {

// A menu text as a person reads it: without the mnemonic mark and the key
// name, in lower case.
std::string shownText(const std::string& text)
{
    // "~Open\tCtrl+O" reads "open". Without a tab find gives npos and substr keeps the whole text.
    std::string shown;
    for (char c : text.substr(0, text.find('\t'))) {
        if (c != '~')
            shown += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return shown;
}

// Looks at this one level only and takes the first match; separators and disabled items cannot be
// chosen. The pointer leads into the vector, so it holds only until the menu changes.
const MenuItem* findChoice(const std::vector<MenuItem>& items, const std::string& text)
{
    const std::string wanted = shownText(text);
    for (const MenuItem& item : items) {
        if (!item.separator && !item.disabled && shownText(item.text) == wanted)
            return &item;
    }
    return nullptr;
}

}  // namespace

// Goes from an item of the bar to an item directly in its submenu. A false result means that
// nothing was queued, because one of the two is missing, disabled or a separator.
bool HeadlessDevice::chooseMenuItem(const std::string& bar, const std::string& item)
{
    const MenuItem* barItem = findChoice(menu(), bar);
    const MenuItem* chosen = barItem ? findChoice(barItem->submenu, item) : nullptr;
    if (!chosen)
        return false;
    command(chosen->id);
    return true;
}

void HeadlessDevice::endSession() { push(eventFor(InputEvent::Kind::SessionEnd)); }

// --- The mouse's button, the scroll bar and the clipboard -------------------

void HeadlessDevice::pushPointer(InputEvent::Kind kind, LONG x, LONG y, USHORT modifiers)
{
    InputEvent event = eventFor(kind);
    event.x = x;
    event.y = y;
    event.fs = modifiers;
    push(event);
}

void HeadlessDevice::buttonDown(LONG x, LONG y, USHORT modifiers)
{
    pushPointer(InputEvent::Kind::Button1Down, x, y, modifiers);
}

void HeadlessDevice::mouseMove(LONG x, LONG y, USHORT modifiers)
{
    pushPointer(InputEvent::Kind::MouseMove, x, y, modifiers);
}

void HeadlessDevice::buttonUp(LONG x, LONG y, USHORT modifiers)
{
    pushPointer(InputEvent::Kind::Button1Up, x, y, modifiers);
}

// Three points give a press, two moves and a release. The last point gets both a move and the
// release; a single point is a plain click, and no points queue nothing.
void HeadlessDevice::drag(const std::vector<POINTL>& points, USHORT modifiers)
{
    if (points.empty())
        return;
    buttonDown(points.front().x, points.front().y, modifiers);
    for (std::size_t i = 1; i < points.size(); ++i)
        mouseMove(points[i].x, points[i].y, modifiers);
    buttonUp(points.back().x, points.back().y, modifiers);
}

void HeadlessDevice::pushScroll(USHORT command, SHORT position)
{
    InputEvent event = eventFor(InputEvent::Kind::Scroll);
    event.id = command;
    event.y = position;
    push(event);
}

// The bar itself stays where the program last put it, as a real one does
// until the program answers; a dragged slider is where it was dropped.
void HeadlessDevice::scroll(USHORT command)
{
    // Without a scroll bar the command is still queued, at position 0.
    const ScrollBarState* bar = scrollBar();
    const SHORT position = bar ? bar->position : 0;
    pushScroll(command, position);
    pushScroll(SB_ENDSCROLL, position);
}

void HeadlessDevice::dragSlider(const std::vector<SHORT>& positions)
{
    if (positions.empty())
        return;
    // The layer sees a track event for each position, then the final position, then the end of
    // scrolling.
    for (SHORT position : positions)
        pushScroll(SB_SLIDERTRACK, position);
    pushScroll(SB_SLIDERPOSITION, positions.back());
    pushScroll(SB_ENDSCROLL, positions.back());
    // Set at once, before the queued events are delivered, so that a scroll() called right after
    // reports the dropped position. Looking up with find avoids creating an entry when there is no
    // frame.
    if (auto info = frameInfo_.find(currentFrame()); info != frameInfo_.end() && info->second.scrollBar)
        info->second.scrollBar->position = positions.back();
}

// Plays another program taking the clipboard. The layer is told only if it held the clipboard
// itself, so a second call in a row queues no event.
void HeadlessDevice::setClipboard(ClipboardForms forms)
{
    otherForms_ = std::move(forms);
    if (offer_) {
        offer_.reset();
        push(eventFor(InputEvent::Kind::ClipboardTaken));
    }
}

// What a person would paste now: the other program's forms, or the layer's offer rendered at this
// moment.
HeadlessDevice::ClipboardForms HeadlessDevice::clipboard()
{
    if (!offer_)
        return otherForms_;
    ClipboardForms forms;
    // A type the offer cannot render is left out. The rendered bytes are only a view, so they are
    // copied into a string at once.
    for (const std::string& type : offer_->types)
        if (std::optional<std::string_view> bytes = offer_->render(type))
            forms.emplace_back(type, std::string(*bytes));
    return forms;
}

// Frames are kept in order of creation; when the newest is destroyed the one before it becomes
// current again.
HWND HeadlessDevice::currentFrame() const { return frames_.empty() ? NULLHANDLE : frames_.back(); }

// Tells whether an answer is still waiting to be delivered. nextEvent removes the answer as it
// hands it out, so this can turn false while the dialog itself still shows.
bool HeadlessDevice::boxOpen() const { return !open_.empty(); }

const std::vector<MenuItem>& HeadlessDevice::menu() const
{
    // Lets the function return a reference even when there is no frame.
    static const std::vector<MenuItem> none;
    auto found = frameInfo_.find(currentFrame());
    return found == frameInfo_.end() ? none : found->second.menu;
}

// Null when there is no frame or it has no bar yet; otherwise it points into the frame's own
// record and dies with the frame.
const ScrollBarState* HeadlessDevice::scrollBar() const
{
    auto found = frameInfo_.find(currentFrame());
    return found == frameInfo_.end() || !found->second.scrollBar ? nullptr : &*found->second.scrollBar;
}

const std::vector<StatusField>* HeadlessDevice::statusLine() const
{
    auto found = frameInfo_.find(currentFrame());
    return found == frameInfo_.end() || !found->second.statusLine ? nullptr : &*found->second.statusLine;
}

const IconImage* HeadlessDevice::icon() const
{
    auto found = frameInfo_.find(currentFrame());
    return found == frameInfo_.end() || !found->second.icon ? nullptr : &*found->second.icon;
}

// --- Device -----------------------------------------------------------------

void HeadlessDevice::createFrame(HWND frame, const std::string& title)
{
    (void)title;
    // The new frame becomes the current one, and events queued from now on go to it.
    frames_.push_back(frame);
    frameInfo_[frame] = {};
}

// Events already queued for the frame are not withdrawn from the input.
void HeadlessDevice::destroyFrame(HWND frame)
{
    std::erase(frames_, frame);
    frameInfo_.erase(frame);
}

void HeadlessDevice::setTitle(HWND frame, const std::string& title)
{
    (void)frame;
    record("title " + escaped(title));
}

// A frame maximized by the program, as one restored maximised from the
// settings file, is restored by the user to the rectangle the layer gives.
void HeadlessDevice::setFrameGeometry(HWND frame, const FrameRect&, FrameState state, const FrameRect& normal)
{
    FrameInfo& info = frameInfo_[frame];
    info.normal = normal;
    info.state = state;
}

void HeadlessDevice::setPointer(PointerShape shape)
{
    // The layer may set the same shape again and again; only a change reaches the log.
    if (shape == pointer_)
        return;
    pointer_ = shape;
    record(shape == PointerShape::Wait ? "pointer wait" : "pointer arrow");
}

void HeadlessDevice::beep(ULONG style)
{
    (void)style;
    record("beep");
}

// The answer is settled and logged here, but it waits in open_ until nextEvent delivers it. That
// lets the layer finish its other work while the box is up.
void HeadlessDevice::beginMessageBox(const MessageBoxRequest& request)
{
    const std::optional<Answer> given = takeAnswer();
    InputEvent answer;
    answer.kind = InputEvent::Kind::BoxAnswer;
    answer.frame = currentFrame();
    // The style's default button stands unless a queued answer replaces it below.
    answer.id = defaultBoxButton(request.style);
    std::string mark = defaultMark(given.has_value());
    // A queued button is passed on without a check that the box has it. Fail answers 0, and what
    // remains takes the box's way out as its style defines it.
    if (given && given->kind == Answer::Kind::Button)
        answer.id = given->button;
    else if (given && given->kind == Answer::Kind::Fail) {
        answer.id = 0;
        mark = " (fail)";
    } else if (given)
        answer.id = boxWayOut(request.style);
    char style[16];
    // The style is logged in hexadecimal; an unsigned int of 32 bits takes at most eight digits
    // and the closing zero.
    std::snprintf(style, sizeof style, "%X", static_cast<unsigned>(request.style));
    record("box " + escaped(request.title) + "|" + escaped(request.text) + "|" + style + mark);
    requests_.boxes.push_back({request, answer});
    // NULLHANDLE marks a box that is no dialog, so forgetOpen, called with a dialog's handle,
    // leaves it alone.
    open_.push_back({answer, NULLHANDLE});
}

void HeadlessDevice::beginFontDialog(const FontDialogRequest& request)
{
    // Noted before the answer is popped, since the queue may be empty by the time the mark is
    // written.
    const bool queued = !fontAnswers_.empty();
    InputEvent answer;
    answer.kind = InputEvent::Kind::FontAnswer;
    answer.frame = currentFrame();
    answer.id = static_cast<ULONG>(DID_CANCEL);
    std::string line = "fontdlg cancel";
    if (queued) {
        // Copied out, because pop_front destroys the element.
        const auto [kind, font] = fontAnswers_.front();
        fontAnswers_.pop_front();
        if (kind == FontAnswer::Ok) {
            answer.id = static_cast<ULONG>(DID_OK);
            answer.font = font;
            line = "fontdlg " + escaped(formatFontNameSize({font.pointSize, font.faceName, font.selection}));
        } else if (kind == FontAnswer::Fail) {
            answer.id = 0;
            line = "fontdlg fail";
        }
    }
    record(line + defaultMark(queued));
    requests_.fontDialogs.push_back({request, answer});
    open_.push_back({answer, NULLHANDLE});
}

// A path longer than the program can hold is refused as the dialog would
// refuse it: the line says so and the dialog takes the next answer.
void HeadlessDevice::beginFileDialog(const FileDialogRequest& request)
{
    const std::string head =
        std::string("filedlg ") + (request.saveAs ? "saveas " : "open ") + escaped(request.initialFile) + " -> ";
    // Goes on until a path fits, a cancel comes up or the queue is empty. With room for 10 bytes a
    // path of 12 is logged as refused and dropped, and the next answer is tried. A length equal to
    // the limit fits.
    while (!fileAnswers_.empty() && fileAnswers_.front() && fileAnswers_.front()->size() > request.maxPathBytes) {
        const std::string& path = *fileAnswers_.front();
        record(head + escaped(path) + " refused: " + std::to_string(path.size()) + " bytes, at most " +
               std::to_string(request.maxPathBytes) + " fit");
        fileAnswers_.pop_front();
    }
    // Taken after the loop: if every queued path was refused, the dialog is cancelled and its line
    // carries the default mark.
    const bool queued = !fileAnswers_.empty();
    InputEvent answer;
    answer.kind = InputEvent::Kind::FileAnswer;
    answer.frame = currentFrame();
    answer.id = static_cast<ULONG>(DID_CANCEL);
    std::string chosen = "cancel";
    if (queued) {
        std::optional<std::string> path = fileAnswers_.front();
        fileAnswers_.pop_front();
        if (path) {
            answer.id = static_cast<ULONG>(DID_OK);
            answer.text = *path;
            chosen = escaped(*path);
        }
    }
    record(head + chosen + defaultMark(queued));
    requests_.fileDialogs.push_back({request, answer});
    open_.push_back({answer, NULLHANDLE});
}

void HeadlessDevice::setMenu(HWND frame, const std::vector<MenuItem>& bar) { frameInfo_[frame].menu = bar; }

void HeadlessDevice::setIcon(HWND frame, const IconImage& icon) { frameInfo_[frame].icon = icon; }

void HeadlessDevice::setScrollBar(HWND frame, const ScrollBarState& state) { frameInfo_[frame].scrollBar = state; }

void HeadlessDevice::setStatusLine(HWND frame, const std::vector<StatusField>& fields)
{
    frameInfo_[frame].statusLine = fields;
}

// Text for a frame without a status line is dropped, and so is text for a field id that the line
// does not have.
void HeadlessDevice::setStatusText(HWND frame, USHORT field, const std::string& text)
{
    std::optional<std::vector<StatusField>>& line = frameInfo_[frame].statusLine;
    if (!line)
        return;
    for (StatusField& f : *line)
        if (f.id == field)
            f.text = text;
}

const AccessibleText* HeadlessDevice::accessibleText() const
{
    auto found = frameInfo_.find(currentFrame());
    return found == frameInfo_.end() || !found->second.accessible ? nullptr : &*found->second.accessible;
}

// Hands over the lines and leaves the list empty, so each call returns only what was told since
// the last one.
std::vector<std::string> HeadlessDevice::takeToldLines() { return std::exchange(told_, {}); }

namespace {

// Text of a screen reader's lines from `offset` on, its lines `width`
// cells wide: a line end as \n, every cell as a log line writes a byte, so
// that a cell holding 0x0A reads \x0A.
std::string escapedText(const std::string& text, int offset, std::size_t width)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Line ends are found by position, not by value: each line takes width + 1 characters, the
        // last being its end. With width 3 and offset 2, character 0 is at position 2, a cell, and
        // character 1 at position 3, a line end.
        if ((static_cast<std::size_t>(offset) + i) % (width + 1) == width)
            out += "\\n";
        else if (c < 0x20 || c > 0x7E)
            appendHex(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The first line speaks for all of them, as the text is a grid of lines of equal width.
std::size_t widthOf(const AccessibleText& text) { return text.lines.empty() ? 0 : text.lines.front().size(); }

}  // namespace

void HeadlessDevice::tellScreenReader(HWND frame, const AccessibleText& text, const AccessibleChanges& changes)
{
    std::optional<AccessibleText>& kept = frameInfo_[frame].accessible;
    // Read before kept is replaced: removed text lay in the old grid and inserted text lies in the
    // new one, and after a resize their line ends fall at different places.
    const std::size_t wasWidth = kept ? widthOf(*kept) : 0;
    kept = text;
    for (const TextChange& change : changes.text)
        told_.push_back("text " + std::to_string(change.offset) + "|" +
                        escapedText(change.removed, change.offset, wasWidth) + "|" +
                        escapedText(change.inserted, change.offset, widthOf(text)));
    // The caret's line carries the description as well, so a changed description gets a line of
    // its own only when the caret stayed put.
    if (changes.caretMoved)
        told_.push_back("caret " + std::to_string(text.caret) + "|" + escaped(text.caretDescription));
    else if (changes.descriptionChanged)
        told_.push_back("description|" + escaped(text.caretDescription));
    if (changes.selectionChanged) {
        std::string runs;
        // A run of 2 characters at offset 3 is written as 3+2, and several runs are parted by
        // spaces.
        for (const AccessibleText::Run& run : text.selection)
            runs += " " + std::to_string(run.offset) + "+" + std::to_string(run.length);
        told_.push_back("selection" + (runs.empty() ? std::string(" none") : runs));
    }
}

namespace {

// Searches depth first through submenus of any depth, an item before what lies inside it, and
// returns the first match. Separators are passed over even if their id is the same.
MenuItem* menuItemWithId(std::vector<MenuItem>& items, USHORT id)
{
    for (MenuItem& item : items) {
        if (item.id == id && !item.separator)
            return &item;
        if (MenuItem* inside = menuItemWithId(item.submenu, id))
            return inside;
    }
    return nullptr;
}

}  // namespace

// An id that the menu lacks changes nothing. The new state counts at once for chooseMenuItem,
// which refuses disabled items.
void HeadlessDevice::setMenuItemState(HWND frame, USHORT id, bool checked, bool disabled)
{
    if (MenuItem* item = menuItemWithId(frameInfo_[frame].menu, id)) {
        item->checked = checked;
        item->disabled = disabled;
    }
}

// The counterpart of setClipboard: the program now owns the clipboard, so the other program's
// forms are gone. The bytes are rendered later, when clipboard() asks.
void HeadlessDevice::offerClipboard(const ClipboardOffer& offer)
{
    offer_ = offer;
    otherForms_.clear();
}

// Lists the other program's forms only, so it is empty while the layer's own offer stands.
std::vector<std::string> HeadlessDevice::clipboardTypes()
{
    std::vector<std::string> types;
    for (const auto& [type, bytes] : otherForms_)
        types.push_back(type);
    return types;
}

std::optional<std::string> HeadlessDevice::clipboardData(const std::string& type)
{
    for (const auto& [held, bytes] : otherForms_)
        if (held == type)
            return bytes;
    return std::nullopt;
}

namespace {

// What ends a dialog nobody answered: its default push button, else Escape.
InputEvent defaultDialogAnswer(const DialogRequest& request)
{
    // The first push button with BS_DEFAULT wins, and its press looks to the layer like any other
    // command of the dialog.
    for (const DialogControl& control : request.controls) {
        if (control.kind == ControlKind::PushButton && (control.style & BS_DEFAULT)) {
            InputEvent press;
            press.kind = InputEvent::Kind::Command;
            press.frame = request.dialog;
            press.id = control.id;
            return press;
        }
    }
    return escapeKey(request.dialog);
}

}  // namespace

namespace {

// A text always gives at least one line, and a newline at its end gives an empty last one: "a\n"
// becomes "a" and "".
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

std::string titleOf(const HelpLibrary& library, USHORT id)
{
    // An entry whose panel is missing keeps its line in the contents, with an empty title.
    const HelpPanel* panel = library.panel(id);
    return panel ? panel->title : std::string();
}

}  // namespace

namespace {

// The words of a control's log line after "control ID".
std::string controlWords(const DialogControl& c)
{
    std::string words;
    switch (c.kind) {
    case ControlKind::PushButton: words = "button " + escaped(c.text); break;
    case ControlKind::StaticText: words = "static " + escaped(c.text); break;
    case ControlKind::EntryField: words = "entry " + escaped(c.text); break;
    case ControlKind::CheckBox: words = std::string("checkbox ") + (c.checked ? "[x] " : "[ ] ") + escaped(c.text); break;
    case ControlKind::RadioButton: words = std::string("radio ") + (c.checked ? "(o) " : "( ) ") + escaped(c.text); break;
    case ControlKind::DropDownList: {
        // A selection of -1 or past the last item reads (none). With items A and B and the second
        // selected, the words are "list B of A|B".
        const bool chosen = c.selected >= 0 && static_cast<std::size_t>(c.selected) < c.items.size();
        words = "list " + (chosen ? escaped(c.items[static_cast<std::size_t>(c.selected)]) : std::string("(none)")) + " of";
        for (std::size_t i = 0; i < c.items.size(); ++i)
            words += (i ? "|" : " ") + escaped(c.items[i]);
        break;
    }
    }
    return "control " + std::to_string(c.id) + " " + words + (c.enabled ? "" : " (disabled)");
}

DialogControl* controlWithId(DialogRequest& request, USHORT id)
{
    for (DialogControl& c : request.controls) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

}  // namespace

// A dialog fails to be made when the next answer says so; any other answer
// is taken when a dialog shows modally, as a person answers what is shown.
bool HeadlessDevice::createDialog(const DialogRequest& request)
{
    // Only looks at the next answer: one of another kind stays in the queue for the moment the
    // dialog, or a box before it, shows.
    if (!answers_.empty() && answers_.front().kind == Answer::Kind::Fail) {
        answers_.pop_front();
        record("dialog " + std::to_string(request.id) + " fail");
        return false;
    }
    // The device works on its own copy of the request, which setDialogText and updateControl keep
    // up to date.
    dialogs_[request.dialog] = {request, defaultDialogAnswer(request), false, DialogInfo::Showing::Never};
    return true;
}

void HeadlessDevice::setDialogText(HWND dialog, const std::string& title)
{
    auto found = dialogs_.find(dialog);
    if (found == dialogs_.end())
        return;
    DialogInfo& info = found->second;
    // Kept even while the dialog is not showing, as logShown writes the title it has by then.
    info.request.title = title;
    if (info.showing == DialogInfo::Showing::Modal || info.showing == DialogInfo::Showing::Modeless)
        record("dialog " + std::to_string(info.request.id) + " title " + escaped(title));
}

void HeadlessDevice::updateControl(HWND dialog, const DialogControl& control)
{
    auto found = dialogs_.find(dialog);
    if (found == dialogs_.end())
        return;
    DialogInfo& info = found->second;
    for (DialogControl& c : info.request.controls) {
        // Matched by window handle, not by id, so controls that share an id stay apart.
        if (c.hwnd != control.hwnd)
            continue;
        // Taken before the control is overwritten, so that setting a control to what it already
        // shows logs nothing.
        const std::string before = controlWords(c);
        c = control;
        const std::string now = controlWords(c);
        const bool shows =
            info.showing == DialogInfo::Showing::Modal || info.showing == DialogInfo::Showing::Modeless;
        if (shows && now != before)
            record("dialog " + std::to_string(info.request.id) + " " + now);
    }
}

void HeadlessDevice::logShown(const DialogInfo& info)
{
    record("dialog " + std::to_string(info.request.id) + " " + escaped(info.request.title));
    for (const DialogControl& control : info.request.controls)
        record("  " + controlWords(control));
}

// Gives the lines of logShown, but with titles and controls as they are now, oldest dialog first.
std::vector<std::string> HeadlessDevice::shownDialogs() const
{
    std::vector<std::string> lines;
    for (HWND dialog : shownOrder_) {
        // at() relies on shownOrder_ naming only dialogs that exist, which holds because
        // destroyDialog calls forgetOpen before it erases the record.
        const DialogInfo& info = dialogs_.at(dialog);
        lines.push_back("dialog " + std::to_string(info.request.id) + " " + escaped(info.request.title));
        for (const DialogControl& control : info.request.controls)
            lines.push_back("  " + controlWords(control));
    }
    return lines;
}

void HeadlessDevice::showDialog(HWND dialog)
{
    auto found = dialogs_.find(dialog);
    if (found == dialogs_.end())
        return;
    DialogInfo& info = found->second;
    // Each time it shows it takes an answer of its own.
    info.answer = defaultDialogAnswer(info.request);
    info.queued = false;
    if (const std::optional<Answer> given = takeAnswer()) {
        info.queued = true;
        // The answer starts as the default, so the kind has to be set along with the id: without a
        // default button it is an Escape key. The frame is the dialog in either case.
        if (given->kind == Answer::Kind::Button) {
            info.answer.kind = InputEvent::Kind::Command;
            info.answer.id = given->button;
        } else if (given->kind == Answer::Kind::Escape) {
            info.answer = escapeKey(dialog);
        } else {
            // An answer that is neither a button nor Escape closes the dialog; by now it is too
            // late to fail its creation.
            info.answer.kind = InputEvent::Kind::Close;
        }
    }
    info.showing = DialogInfo::Showing::Modal;
    logShown(info);
    requests_.dialogs.push_back({info.request, info.answer});
    // A copy goes on the stack of open boxes, and the dialog's handle with it, so that hiding the
    // dialog can withdraw the answer.
    open_.push_back({info.answer, dialog});
    shownOrder_.push_back(dialog);
    // Comes last, so that refusals are logged after the dialog's own lines. Accepted input is
    // queued as events, which nextEvent delivers before the dialog's answer.
    takeWaitingInput(info);
}

// A modeless dialog takes no queued answer and gets no entry in open_, so nextEvent does not end
// it by itself. Its recorded request holds an empty event as the answer.
void HeadlessDevice::showDialogModeless(HWND dialog)
{
    auto found = dialogs_.find(dialog);
    if (found == dialogs_.end())
        return;
    DialogInfo& info = found->second;
    info.showing = DialogInfo::Showing::Modeless;
    logShown(info);
    requests_.dialogs.push_back({info.request, InputEvent{}});
    shownOrder_.push_back(dialog);
    takeWaitingInput(info);
}

// Withdraws an answer not yet delivered, so that nextEvent cannot send it to a dialog that is gone
// or hidden.
void HeadlessDevice::forgetOpen(HWND dialog)
{
    std::erase_if(open_, [&](const OpenUi& ui) { return ui.dialog == dialog; });
    std::erase(shownOrder_, dialog);
}

void HeadlessDevice::hideDialog(HWND dialog, ULONG result)
{
    auto found = dialogs_.find(dialog);
    if (found == dialogs_.end())
        return;
    DialogInfo& info = found->second;
    const std::string id = std::to_string(info.request.id);
    // A dialog ended before it ever showed is logged like a modal one. One already hidden logs
    // nothing.
    if (info.showing == DialogInfo::Showing::Modal || info.showing == DialogInfo::Showing::Never)
        record("dialog " + id + " ended " + std::to_string(result) + defaultMark(info.queued));
    else if (info.showing == DialogInfo::Showing::Modeless)
        record("dialog " + id + " hidden");
    // The record stays in dialogs_, so the dialog can be shown again and then takes a fresh
    // answer.
    info.showing = DialogInfo::Showing::Hidden;
    forgetOpen(dialog);
}

// A modal dialog ends as it goes (WinDlgBox); a dialog beside its owner
// that shows is destroyed; one that does not show goes unseen.
void HeadlessDevice::destroyDialog(HWND dialog, ULONG result)
{
    auto found = dialogs_.find(dialog);
    if (found == dialogs_.end())
        return;
    const DialogInfo& info = found->second;
    const std::string id = std::to_string(info.request.id);
    if (info.showing == DialogInfo::Showing::Modal)
        record("dialog " + id + " ended " + std::to_string(result) + defaultMark(info.queued));
    else if (info.showing == DialogInfo::Showing::Modeless)
        record("dialog " + id + " destroyed");
    // After the log line and before the erase, since info refers to the record that goes.
    forgetOpen(dialog);
    dialogs_.erase(found);
}

// --- Input to dialogs -------------------------------------------------------

std::optional<std::string> HeadlessDevice::act(DialogInfo& info, const DialogInput& input)
{
    using Kind = DialogInput::Kind;
    // Turns one scripted action into the event a person's action would cause. The result is empty
    // when the event was queued, otherwise it says why not, and then nothing has changed.
    const DialogControl* control = controlWithId(info.request, input.control);
    const std::string name = "control " + std::to_string(input.control);
    if (!control)
        return "no " + name;
    if (!control->enabled)
        return name + " is disabled";
    InputEvent event;
    event.frame = info.request.dialog;
    event.control = control->hwnd;
    // Gives the refusal text when the control is of the wrong kind; the cases below still fill in
    // the event, which is dropped if refused.
    const auto expect = [&](bool rightKind, const char* what) -> std::optional<std::string> {
        if (!rightKind)
            return name + " is no " + what;
        return std::nullopt;
    };
    std::optional<std::string> refused;
    switch (input.kind) {
    case Kind::Text:
        refused = expect(control->kind == ControlKind::EntryField, "entry field");
        event.kind = InputEvent::Kind::ControlText;
        event.text = input.text;
        break;
    case Kind::Click:
        refused = expect(control->kind == ControlKind::CheckBox || control->kind == ControlKind::RadioButton,
                         "check box or radio button");
        event.kind = InputEvent::Kind::ControlClicked;
        break;
    case Kind::Choose: {
        refused = expect(control->kind == ControlKind::DropDownList, "drop-down list");
        // The item is found by its exact text and sent as its index: B among A, B and C gives 1.
        // When the text is missing the index would be 3, but the refusal returns before that event
        // is pushed.
        const auto item = std::find(control->items.begin(), control->items.end(), input.text);
        if (!refused && item == control->items.end())
            refused = name + " has no item " + escaped(input.text);
        event.kind = InputEvent::Kind::ControlChosen;
        event.id = static_cast<ULONG>(item - control->items.begin());
        break;
    }
    case Kind::Push:
        refused = expect(control->kind == ControlKind::PushButton, "push button");
        event.kind = InputEvent::Kind::Command;
        event.id = control->id;
        break;
    case Kind::Focus:
        refused = expect(control->kind != ControlKind::StaticText, "control that takes the focus");
        event.kind = InputEvent::Kind::Focus;
        event.on = true;
        break;
    }
    if (refused)
        return refused;
    // The script pressed a button itself, so the line that logs the dialog's end must not call the
    // result a default.
    if (input.kind == Kind::Push)
        info.queued = true;
    push(event);
    return std::nullopt;
}

void HeadlessDevice::takeWaitingInput(DialogInfo& info)
{
    // Emptied before the loop, so each waiting input is tried once, on this dialog. What it
    // refuses is logged and dropped, not saved for the next dialog.
    std::deque<DialogInput> waiting;
    waiting.swap(waitingInput_);
    for (const DialogInput& input : waiting) {
        if (std::optional<std::string> refused = act(info, input))
            record("dialog " + std::to_string(info.request.id) + ": " + *refused);
    }
}

// The newest showing dialog that has the control takes the input. If none has it, the input waits
// for the next dialog to show and the result is empty too, so a later refusal appears only in the
// log.
std::optional<std::string> HeadlessDevice::dialogInput(const DialogInput& input)
{
    for (auto dialog = shownOrder_.rbegin(); dialog != shownOrder_.rend(); ++dialog) {
        DialogInfo& info = dialogs_.at(*dialog);
        const bool shows =
            info.showing == DialogInfo::Showing::Modal || info.showing == DialogInfo::Showing::Modeless;
        if (shows && controlWithId(info.request, input.control))
            return act(info, input);
    }
    waitingInput_.push_back(input);
    return std::nullopt;
}

void HeadlessDevice::showHelp(HWND instance, const HelpRequest& request)
{
    (void)instance;
    // helpText_ holds what the help window shows now, so each request starts it afresh.
    helpText_.clear();
    requests_.help.push_back(request);
    // Dereferenced for each view, so a request must always bring its library.
    const HelpLibrary& library = *request.library;
    switch (request.view) {
    case HelpRequest::View::Contents:
        record("help contents");
        // Levels count from 1: level 1 has no indent and level 3 has 2 * (3 - 1) = 4 spaces. A
        // level of 0 would turn into a huge length.
        for (const HelpContentsEntry& entry : library.contents)
            helpText_.push_back(std::string(static_cast<std::size_t>(2 * (entry.level - 1)), ' ') +
                                titleOf(library, entry.panel));
        break;
    case HelpRequest::View::Index:
        record("help index");
        for (const HelpIndexEntry& entry : library.index)
            helpText_.push_back(entry.term);
        break;
    case HelpRequest::View::Panel:
        record("help panel " + std::to_string(request.panel.id) + " " + escaped(request.panel.title));
        helpText_ = linesOf(request.panel.body);
        break;
    case HelpRequest::View::Using:
        // The text comes from the request's panel, as for a panel view, but the log line names
        // neither its id nor its title.
        record("help using");
        helpText_ = linesOf(request.panel.body);
        break;
    }
}

void HeadlessDevice::endHelp(HWND instance)
{
    (void)instance;
    helpText_.clear();
}

std::optional<InputEvent> HeadlessDevice::takeInput()
{
    if (input_.empty())
        return std::nullopt;
    InputEvent event = std::move(input_.front());
    input_.pop_front();
    return event;
}

// Input comes first, as it was injected. A box is answered only when the
// layer has nothing else to do, as a person reads a box once the screen has
// settled; with no box open the idle hook may inject more.
std::optional<InputEvent> HeadlessDevice::nextEvent(bool wait)
{
    if (std::optional<InputEvent> event = takeInput())
        return event;
    // A caller that only polls gets no box's answer and does not run the idle hook.
    if (!wait)
        return std::nullopt;
    for (;;) {
        if (!open_.empty()) {
            // The box opened last is answered first, as it lies on top of the others. Its entry
            // leaves the stack here, so each answer is delivered once.
            InputEvent answer = std::move(open_.back().answer);
            open_.pop_back();
            return answer;
        }
        // No hook, or one that returns false, means the script is over, and the empty result tells
        // the layer that no more events will come.
        if (!idleHook_ || !idleHook_())
            return std::nullopt;
        // A hook that returns true without queueing input is asked again, after another look at
        // the open boxes, so it must return false at some point.
        if (std::optional<InputEvent> event = takeInput())
            return event;
    }
}

}  // namespace pm
