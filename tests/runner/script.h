// A scenario script: one command a line, parsed before anything runs so that
// a malformed line is reported before the program starts.
#pragma once

#include "devices/headless/headless_device.h"
#include "platform/pm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

struct Command {
    enum class Kind {
        // before start
        Program, Screen, Library, Sparse,
        Start,
        // answers, queued for the next box or dialog
        Answer, File, Font,
        // input: each runs the loop until it is idle
        Key, Letter, Type, Click, Size, Move, Minimize, Restore, Focus, Close, MenuCommand, MenuChoice, SetFont,
        DropFile, Wheel, Drag, Scroll, Clipboard, DialogInput,
        // output on request
        PrintScreen, PrintState, PrintFrame, PrintCursor, PrintMenu, PrintHelp, Png,
        PrintStatus, PrintClipboard, PrintScrollBar, PrintDialog, PrintSelection, PrintAccessible, PrintMatch,
    };
    Kind kind = Kind::Start;
    int line = 0;
    std::string text;               // a path, typed bytes, a font text, a menu bar item
    bool hasText = false;           // start FILE, file PATH (not cancel), library PATH (not none)
    LONG a = 0;                     // numbers: X Y, W H, an id, modifiers; scroll: the SB_ command
    LONG b = 0;
    std::uint64_t length = 0;       // sparse PATH LENGTH
    USHORT modifiers = 0;           // click, drag: the keys held
    std::vector<LONG> numbers;      // drag: X Y of each point; scroll drag: the positions
    bool on = false;                // focus on|off
    std::string item;               // menu BAR ITEM: the item; clipboard: the form's MIME type
    pm::HeadlessDevice::Answer answer;
    pm::HeadlessDevice::FontAnswer fontAnswer = pm::HeadlessDevice::FontAnswer::Ok;
    pm::FontChoice font;
    pm::HeadlessDevice::DialogInput dialogInput;  // dialog text|check|choose|push|focus ID ...
    // A check box clicked only when it is not already so (the find's lines
    // set ignore case whatever the bar last held).
    std::optional<bool> checkTo;

    bool isInput() const;
    bool needsWindow() const;       // reads or drives a window of the running program
};

struct ParseError {
    int line;
    std::string why;
};

// Parses the script's text; `dir` replaces "$DIR" in every path argument.
// Fills `error` and returns nothing on the first bad line.
std::optional<std::vector<Command>> parseScript(const std::string& text, const std::string& dir,
                                                ParseError& error);

}  // namespace runner
