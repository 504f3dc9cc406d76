// The scripted device the tests use: a fixed screen, input injected by the
// test, answers queued for boxes and dialogs, and a log of what a person
// would have seen.
//
// A box or dialog left unanswered is answered once the layer is idle, as a
// person reads a box after the screen has settled: with the next queued
// answer of its kind, or with its default button (logged with " (default)").
// Message boxes and dialogs from templates share one queue of answers, taken
// in the order they open. What a person does inside a dialog (typing into
// an entry field, clicking, choosing, pressing a push button) is given as
// dialog input, for a dialog that shows beside its owner or the next one.
#pragma once

#include "platform/device.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pm {

class HeadlessDevice : public Device {
public:
    HeadlessDevice(LONG screenWidth = 1024, LONG screenHeight = 768);

    // --- Answers, each kind in its own queue -----------------------------
    // The next box or dialog from a template: a button (a box's MBID_, or
    // the id of a dialog's push button: ok 1, cancel 2, yes 6, no 7),
    // Escape, the system menu's Close, or failing to be shown at all. A box
    // closed by Escape or Close answers as its way out (boxWayOut)
    // and one that fails gives MBID_ERROR.
    struct Answer {
        enum class Kind { Button, Escape, Close, Fail };
        Kind kind = Kind::Button;
        ULONG button = 0;
    };
    void queueAnswer(Answer answer);
    void queueBoxAnswer(ULONG mbid) { queueAnswer({Answer::Kind::Button, mbid}); }
    void queueFileAnswer(std::optional<std::string> path);  // nothing: Cancel
    enum class FontAnswer { Ok, Cancel, Fail };
    void queueFontAnswer(FontAnswer answer, const FontChoice& font = {});

    // --- Input to the newest frame ---------------------------------------
    // A key pressed and released: vk with KC_VIRTUALKEY, plus the character
    // the key carries (Enter, Newline, Backspace, Tab, Space) and `modifiers`
    // (KC_CTRL, KC_SHIFT, KC_ALT).
    void pressKey(USHORT vk, USHORT modifiers = 0);
    // A typed character (code page 437 byte), pressed and released.
    void typeChar(unsigned char ch);
    // A letter key with `modifiers` held, as a keyboard gives it: with Ctrl
    // the control byte the letter types (Ctrl+Z is 0x1A), else the letter,
    // upper case with Shift.
    void pressLetter(char letter, USHORT modifiers = 0);
    // Button 1 pressed and released at a point in client coordinates, with
    // the keys `modifiers` (KC_SHIFT, KC_CTRL, KC_ALT) held.
    void click(LONG x, LONG y, USHORT modifiers = 0);
    void sizeClientTo(LONG cx, LONG cy);         // the user sizes the frame
    void moveFrameTo(LONG x, LONG y);            // the user moves the frame
    void minimize();
    void restore();
    void setFocus(bool on);
    void closeFrame();                           // the frame's close button
    void command(ULONG id);                      // a menu command
    // A menu item chosen as a person would, by the texts shown without "~"
    // and the key name, in any case: `bar` names the menu bar item, `item`
    // the item of its submenu. False when the newest frame has no such
    // item (separators and disabled items cannot be chosen).
    bool chooseMenuItem(const std::string& bar, const std::string& item);
    void dropFont(const std::string& fontText);  // a font set from outside
    void dropFile(const std::string& path);      // a file dropped on the frame
    void turnWheel(LONG notches);                // away from the user > 0
    void endSession();

    // --- The mouse's button, the scroll bar and the clipboard -------------
    // The steps of a drag, each with the keys held: the press (over the
    // client), moves and the release, anywhere. drag presses at the first
    // point, moves through the others and releases at the last.
    void buttonDown(LONG x, LONG y, USHORT modifiers = 0);
    void mouseMove(LONG x, LONG y, USHORT modifiers = 0);
    void buttonUp(LONG x, LONG y, USHORT modifiers = 0);
    void drag(const std::vector<POINTL>& points, USHORT modifiers = 0);
    // The newest frame's scroll bar: an arrow or the bar beside the slider
    // clicked (SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN), or the
    // slider dragged through the positions; each ends with SB_ENDSCROLL.
    void scroll(USHORT command);
    void dragSlider(const std::vector<SHORT>& positions);
    // Another program puts its content on the clipboard: one form per MIME
    // type ("text/plain" in code page 437), as (type, bytes).
    using ClipboardForms = std::vector<std::pair<std::string, std::string>>;
    void setClipboard(ClipboardForms forms);
    // What the clipboard holds, every form rendered as a paste would render
    // it (a form the program fails to render is left out).
    ClipboardForms clipboard();
    // --- What a screen reader is told ------------------------------------
    // Off until a test turns it on: then the layer makes the clients' text
    // for a screen reader, and the device keeps it with what it was told.
    void listenAsScreenReader(bool on) { screenReader_ = on; }
    // The newest frame's client as a screen reader has it now; null until
    // it was first told.
    const AccessibleText* accessibleText() const;
    // What a screen reader was told since the last call, a line each, in
    // order: "text OFFSET|REMOVED|INSERTED" for each change of the text,
    // "caret OFFSET|DESCRIPTION" when the caret moved, "description|TEXT"
    // when only the caret's description changed, "selection OFFSET+LENGTH
    // ..." (or "selection none") when the selection changed; line ends as
    // \n and other bytes outside printable ASCII as \xHH.
    std::vector<std::string> takeToldLines();

    // --- Input to dialogs ------------------------------------------------
    // What a person does in a dialog, naming the control by its id: types a
    // new text into an entry field (UTF-8, the whole text), clicks a check
    // box or a radio button, chooses an item of a drop-down list by its
    // text, presses a push button, or clicks into the control (the focus
    // goes there). It goes to the newest dialog that shows and has the
    // control (a script only ever finds dialogs beside their owner showing,
    // as a modal one is answered before the script goes on); while none
    // has, it waits for the next dialog that shows, modal ones included,
    // which takes every waiting input in order as it shows, before the
    // answer it is given. Nothing, or why a person could not do it (no such
    // control, one that is disabled or of another kind, no such item); the
    // same reason for an input that waited is logged as "dialog ID: WHY".
    struct DialogInput {
        enum class Kind { Text, Click, Choose, Push, Focus };
        Kind kind = Kind::Push;
        USHORT control = 0;
        std::string text;  // Text: the new text; Choose: the item's
    };
    std::optional<std::string> dialogInput(const DialogInput& input);

    // --- What a person would have seen ------------------------------------
    // One line per event, as the scenario runner prints them:
    // "box TITLE|TEXT|STYLE" (newlines as \n, style in hexadecimal, then
    // " (default)" when no answer was queued), "beep", "title TEXT",
    // "pointer wait", "pointer arrow", "fontdlg ...",
    // "filedlg open|saveas INITIAL -> PATH|cancel" (a path longer than the
    // record holds: "... -> PATH refused: ..." and the dialog stays open for
    // the next answer), "dialog ID TITLE" with "  control ID CLASS TEXT" for
    // each control as a dialog shows, "dialog ID ended RESULT" and
    // "dialog ID fail", and for the help window "help contents", "help
    // index", "help panel ID TITLE" and "help using". A control's line
    // after CLASS (button, static, entry, checkbox, radio, list): a check
    // box "[x] TEXT" or "[ ] TEXT", a radio button "(o) TEXT" or "( ) TEXT",
    // a drop-down list "CHOSEN of ITEM|ITEM..." ("(none)" for no choice),
    // and " (disabled)" after a disabled one. While a dialog shows, every
    // change of a control is "dialog ID control ID CLASS ..." and of its
    // title "dialog ID title TEXT"; a dialog beside its owner logs
    // "dialog ID hidden" when it hides and "dialog ID destroyed" when it
    // goes while it shows.
    const std::vector<std::string>& log() const { return log_; }
    // Forgets the log and the requests below.
    void clearLog();

    // --- What the program asked to be shown -------------------------------
    // Every box, standard dialog and dialog from a template, as the layer
    // handed it over (with the texts set before a dialog showed), and the
    // answer the device gave: a box's BoxAnswer (id MBID_, 0 when it failed),
    // a font or file dialog's FontAnswer or FileAnswer (id DID_OK,
    // DID_CANCEL, 0 when it failed), or the event that ends a dialog (a
    // push button's Command, Escape's Key, Close; one shown beside its owner
    // has none, a default InputEvent). A dialog is recorded as it shows, so
    // one the device refused to create is only in the log.
    // Help requests have no answer. Each kind in the order it was asked for.
    template <typename Request>
    struct Shown {
        Request request;
        InputEvent answer;
    };
    struct Requests {
        std::vector<Shown<MessageBoxRequest>> boxes;
        std::vector<Shown<FontDialogRequest>> fontDialogs;
        std::vector<Shown<FileDialogRequest>> fileDialogs;
        std::vector<Shown<DialogRequest>> dialogs;
        std::vector<HelpRequest> help;
    };
    const Requests& requests() const { return requests_; }
    void setLogSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

    // Called when the layer waits and nothing is queued and no box is open.
    // It may inject input; it returns false when no input will ever come.
    void setIdleHook(std::function<bool()> hook) { idleHook_ = std::move(hook); }

    HWND currentFrame() const;
    bool boxOpen() const;
    // The dialogs that show now, in the order they showed, as their log
    // lines would be now: "dialog ID TITLE" and a line per control.
    std::vector<std::string> shownDialogs() const;
    // The menu bar and icon the newest frame was given (empty without).
    const std::vector<MenuItem>& menu() const;
    const IconImage* icon() const;
    // The newest frame's scroll bar and status line, null without.
    const ScrollBarState* scrollBar() const;
    const std::vector<StatusField>* statusLine() const;

    // What the help window shows now, one entry per line: the contents tree
    // (two blanks for each level below the top), the index terms in order,
    // or the panel's text. Empty while no help window is open.
    const std::vector<std::string>& helpText() const { return helpText_; }

    // --- Device ----------------------------------------------------------
    LONG screenWidth() const override { return screenWidth_; }
    LONG screenHeight() const override { return screenHeight_; }
    void createFrame(HWND frame, const std::string& title) override;
    void destroyFrame(HWND frame) override;
    void setTitle(HWND frame, const std::string& title) override;
    void setFrameGeometry(HWND frame, const FrameRect& rect, FrameState state, const FrameRect& normal) override;
    void setPointer(PointerShape shape) override;
    void beep(ULONG style) override;
    void beginMessageBox(const MessageBoxRequest& request) override;
    void beginFontDialog(const FontDialogRequest& request) override;
    void beginFileDialog(const FileDialogRequest& request) override;
    void setMenu(HWND frame, const std::vector<MenuItem>& bar) override;
    void setIcon(HWND frame, const IconImage& icon) override;
    void setScrollBar(HWND frame, const ScrollBarState& state) override;
    void setStatusLine(HWND frame, const std::vector<StatusField>& fields) override;
    void setStatusText(HWND frame, USHORT field, const std::string& text) override;
    void setMenuItemState(HWND frame, USHORT id, bool checked, bool disabled) override;
    void offerClipboard(const ClipboardOffer& offer) override;
    std::vector<std::string> clipboardTypes() override;
    std::optional<std::string> clipboardData(const std::string& type) override;
    bool createDialog(const DialogRequest& request) override;
    void setDialogText(HWND dialog, const std::string& title) override;
    void showDialog(HWND dialog) override;
    void destroyDialog(HWND dialog, ULONG result) override;
    void updateControl(HWND dialog, const DialogControl& control) override;
    void showDialogModeless(HWND dialog) override;
    void hideDialog(HWND dialog, ULONG result) override;
    void showHelp(HWND instance, const HelpRequest& request) override;
    void endHelp(HWND instance) override;
    std::optional<InputEvent> nextEvent(bool wait) override;
    bool screenReaderListens() const override { return screenReader_; }
    void tellScreenReader(HWND frame, const AccessibleText& text, const AccessibleChanges& changes) override;

private:
    // A box or dialog that is showing, with the answer it will get, chosen
    // when it opened so that its log line can say whether it was queued.
    struct OpenUi {
        InputEvent answer;
        HWND dialog = NULLHANDLE;  // a dialog's, which may end before it is answered
    };
    struct FrameInfo {
        FrameRect normal;
        FrameState state = FrameState::Normal;
        std::vector<MenuItem> menu;
        std::optional<IconImage> icon;
        std::optional<ScrollBarState> scrollBar;
        std::optional<std::vector<StatusField>> statusLine;
        std::optional<AccessibleText> accessible;
    };
    struct DialogInfo {
        enum class Showing { Never, Modal, Modeless, Hidden };
        DialogRequest request;
        InputEvent answer;
        bool queued = false;
        Showing showing = Showing::Never;
    };

    void record(const std::string& line);
    void push(InputEvent event);
    InputEvent eventFor(InputEvent::Kind kind) const;
    std::optional<Answer> takeAnswer();
    void sendKey(USHORT fs, UCHAR scan, USHORT ch, USHORT vk);
    void changeFrame(const FrameRect& rect, FrameState state);
    void pushPointer(InputEvent::Kind kind, LONG x, LONG y, USHORT modifiers);
    void pushScroll(USHORT command, SHORT position);
    std::optional<InputEvent> takeInput();
    void logShown(const DialogInfo& info);
    void takeWaitingInput(DialogInfo& info);
    std::optional<std::string> act(DialogInfo& info, const DialogInput& input);
    void forgetOpen(HWND dialog);

    LONG screenWidth_;
    LONG screenHeight_;
    std::vector<std::string> log_;
    Requests requests_;
    std::function<void(const std::string&)> sink_;
    std::function<bool()> idleHook_;
    std::deque<InputEvent> input_;
    std::vector<HWND> frames_;  // oldest first
    std::map<HWND, FrameInfo> frameInfo_;
    std::deque<Answer> answers_;
    std::map<HWND, DialogInfo> dialogs_;
    std::vector<HWND> shownOrder_;  // the dialogs that show, oldest first
    std::deque<DialogInput> waitingInput_;
    std::deque<std::optional<std::string>> fileAnswers_;
    std::deque<std::pair<FontAnswer, FontChoice>> fontAnswers_;
    std::vector<OpenUi> open_;  // innermost last
    PointerShape pointer_ = PointerShape::Arrow;
    std::vector<std::string> helpText_;
    // The clipboard: the program's offer while it is the program's, else
    // another program's forms.
    std::optional<ClipboardOffer> offer_;
    ClipboardForms otherForms_;
    bool screenReader_ = false;
    std::vector<std::string> told_;
};

}  // namespace pm
