// The scripted device the tests use: a fixed screen, input injected by the
// test, answers queued for boxes and dialogs, and a log of what a person
// would have seen.
//
// A box or dialog left unanswered is answered once the layer is idle, as a
// person reads a box after the screen has settled: with the next queued
// answer of its kind, or with its default button (logged with " (default)").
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
    void queueBoxAnswer(ULONG mbid);                      // MBID_OK, MBID_CANCEL, MBID_YES, MBID_NO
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
    void click(LONG x, LONG y);                  // button 1, client coordinates
    void sizeClientTo(LONG cx, LONG cy);         // the user sizes the frame
    void moveFrameTo(LONG x, LONG y);            // the user moves the frame
    void minimize();
    void restore();
    void setFocus(bool on);
    void closeFrame();                           // the frame's close button
    void command(ULONG id);                      // a menu command
    void dropFont(const std::string& fontText);  // a font set from outside
    void endSession();

    // --- What a person would have seen ------------------------------------
    // One line per event, as the scenario runner prints them:
    // "box TITLE|TEXT|STYLE" (newlines as \n, style in hexadecimal, then
    // " (default)" when no answer was queued), "beep", "title TEXT",
    // "pointer wait", "pointer arrow".
    const std::vector<std::string>& log() const { return log_; }
    void clearLog() { log_.clear(); }
    void setLogSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

    // Called when the layer waits and nothing is queued and no box is open.
    // It may inject input; it returns false when no input will ever come.
    void setIdleHook(std::function<bool()> hook) { idleHook_ = std::move(hook); }

    HWND currentFrame() const;
    bool boxOpen() const;

    // --- Device ----------------------------------------------------------
    LONG screenWidth() const override { return screenWidth_; }
    LONG screenHeight() const override { return screenHeight_; }
    void createFrame(HWND frame, const std::string& title) override;
    void destroyFrame(HWND frame) override;
    void setTitle(HWND frame, const std::string& title) override;
    void setFrameGeometry(HWND frame, const FrameRect& rect, FrameState state) override;
    void setPointer(PointerShape shape) override;
    void beep(ULONG style) override;
    void beginMessageBox(const MessageBoxRequest& request) override;
    void beginFontDialog(const FontDialogRequest& request) override;
    void beginFileDialog(const FileDialogRequest& request) override;
    std::optional<InputEvent> nextEvent(bool wait) override;

private:
    // A box or dialog that is showing, with the answer it will get, chosen
    // when it opened so that its log line can say whether it was queued.
    struct OpenUi {
        InputEvent answer;
    };
    struct FrameInfo {
        FrameRect normal;
        FrameState state = FrameState::Normal;
    };

    void record(const std::string& line);
    void push(InputEvent event);
    InputEvent eventFor(InputEvent::Kind kind) const;
    void sendKey(USHORT fs, UCHAR scan, USHORT ch, USHORT vk);
    void changeFrame(const FrameRect& rect, FrameState state);
    std::optional<InputEvent> takeInput();

    LONG screenWidth_;
    LONG screenHeight_;
    std::vector<std::string> log_;
    std::function<void(const std::string&)> sink_;
    std::function<bool()> idleHook_;
    std::deque<InputEvent> input_;
    std::vector<HWND> frames_;  // oldest first
    std::map<HWND, FrameInfo> frameInfo_;
    std::deque<ULONG> boxAnswers_;
    std::deque<std::optional<std::string>> fileAnswers_;
    std::deque<std::pair<FontAnswer, FontChoice>> fontAnswers_;
    std::vector<OpenUi> open_;  // innermost last
    PointerShape pointer_ = PointerShape::Arrow;
};

}  // namespace pm
