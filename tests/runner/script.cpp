// Parsing of scenario scripts.
//
// Index: words, numbers and their checks; key names, keys and the keys held
// with a click or a drag; the scroll bar's commands; escaped text, hex bytes
// and font answers; the table of command names; filling a command from its
// arguments; parsing a whole script line by line.
#include "tests/runner/script.h"

#include "fonts/fonts.h"
#include "resources/resources.h"

#include <cctype>
#include <charconv>
#include <map>
#include <sstream>
#include <strings.h>

namespace runner {

namespace {

using Kind = Command::Kind;

// Thrown by the helpers below when a line can't be read, and caught in parseScript, which adds the
// line number. A helper therefore needs to know only what is wrong, not where.
struct Failure {
    std::string why;
};

// Puts `dir` in place of each "$DIR" of the text; a text without one comes back unchanged.
std::string expandDir(std::string text, const std::string& dir)
{
    // The search goes on behind the inserted directory, so a `dir` that itself contains "$DIR" is
    // not expanded again and the loop ends. With dir "/tmp/x", "$DIR/a" becomes "/tmp/x/a" and the
    // next search starts at 6.
    for (size_t at = text.find("$DIR"); at != std::string::npos; at = text.find("$DIR", at + dir.size()))
        text.replace(at, 4, dir);
    return text;
}

// Splits at white space and stops at a word that begins with '#', so "3 4 # note" gives two words.
// A '#' inside a word stays part of it. Commands with free text read the unsplit line instead and
// keep their '#'.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word[0] == '#')
            break;
        result.push_back(word);
    }
    return result;
}

// Reads a decimal number with an optional minus sign. A plus sign, a 0x prefix or a value too
// large for LONG is refused.
LONG number(const std::string& word)
{
    LONG value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops quietly at the first character it can't use, so the end is checked as well:
    // "12ab" reads 12 without an error but leaves "ab" over.
    if (error != std::errc() || end != word.data() + word.size())
        throw Failure{"not a number: " + word};
    return value;
}

// Demands exactly `count` words. Callers index `args` right after this call, so it has to come
// first.
void expectWords(const std::vector<std::string>& args, size_t count, const char* usage)
{
    if (args.size() != count)
        throw Failure{std::string("usage: ") + usage};
}

// The keys are in upper case because parseKey looks a word up through upper(); a name added in
// lower case would not be found. The map is built once, at the first call.
const std::map<std::string, USHORT>& keyNames()
{
    static const std::map<std::string, USHORT> names = {
        {"LEFT", VK_LEFT},        {"RIGHT", VK_RIGHT},   {"UP", VK_UP},         {"DOWN", VK_DOWN},
        {"HOME", VK_HOME},        {"END", VK_END},       {"PAGEUP", VK_PAGEUP}, {"PAGEDOWN", VK_PAGEDOWN},
        {"TAB", VK_TAB},          {"BACKTAB", VK_BACKTAB}, {"BACKSPACE", VK_BACKSPACE},
        {"DELETE", VK_DELETE},    {"INSERT", VK_INSERT},  {"ENTER", VK_ENTER},   {"NEWLINE", VK_NEWLINE}, {"SPACE", VK_SPACE},
        {"ESC", VK_ESC},
        {"F1", VK_F1},            {"F2", VK_F2},         {"F3", VK_F3},         {"F4", VK_F4},
        {"F5", VK_F5},            {"F6", VK_F6},         {"F7", VK_F7},         {"F8", VK_F8},
        {"F9", VK_F9},            {"F10", VK_F10},       {"F11", VK_F11},       {"F12", VK_F12},
    };
    return names;
}

std::string upper(std::string word)
{
    // The cast to unsigned char is needed because toupper is undefined for the negative values a
    // plain char can hold.
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

// Upper or lower case is accepted. An empty result is no error here: parsePointer uses it to tell
// coordinates from modifiers, while modifiers() turns it into a Failure.
std::optional<USHORT> modifierOf(const std::string& word)
{
    const std::string name = upper(word);
    if (name == "CTRL")
        return KC_CTRL;
    if (name == "SHIFT")
        return KC_SHIFT;
    if (name == "ALT")
        return KC_ALT;
    return std::nullopt;
}

// The keys named from args[from] on; every word must name one.
USHORT modifiers(const std::vector<std::string>& args, size_t from)
{
    // Flags are joined with OR, so naming a modifier twice changes nothing, and no words from
    // `from` on gives 0.
    USHORT held = 0;
    for (size_t i = from; i < args.size(); ++i) {
        const std::optional<USHORT> modifier = modifierOf(args[i]);
        if (!modifier)
            throw Failure{"unknown modifier: " + args[i]};
        held = static_cast<USHORT>(held | *modifier);
    }
    return held;
}

// A single letter names a letter key (key z ctrl is Ctrl+Z); any other
// word a virtual key.
void parseKey(Command& command, const std::vector<std::string>& args)
{
    if (args.empty())
        throw Failure{"usage: key NAME|LETTER [ctrl] [shift] [alt]"};
    // Only one-character words that are letters go this way; "5" falls through to the key names
    // and fails there as unknown.
    if (args[0].size() == 1 && std::isalpha(static_cast<unsigned char>(args[0][0]))) {
        // The kind changes from Key to Letter, which tells the user of the command that `a` holds
        // a character and not a virtual key. The letter is stored in upper case however it was
        // written: "z ctrl" gives a = 'Z' and b = KC_CTRL.
        command.kind = Kind::Letter;
        command.a = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(args[0][0])));
        command.b = modifiers(args, 1);
        return;
    }
    auto found = keyNames().find(upper(args[0]));
    if (found == keyNames().end())
        throw Failure{"unknown key: " + args[0]};
    command.a = found->second;
    command.b = modifiers(args, 1);
}

// click X Y and drag X1 Y1 X2 Y2 ...: the numbers first, then the keys held.
void parsePointer(Command& command, const std::vector<std::string>& args)
{
    // Counts the words before the first modifier: "3 4 shift" gives 2. A misspelt modifier is
    // counted too, so "3 4 shfit" gives 3 and ends in the usage message.
    size_t count = 0;
    while (count < args.size() && !modifierOf(args[count]))
        ++count;
    // A click takes exactly one point. A drag takes at least two and whole pairs, so four or six
    // numbers pass and five do not.
    const bool drag = command.kind == Kind::Drag;
    if ((drag && (count < 4 || count % 2 != 0)) || (!drag && count != 2))
        throw Failure{drag ? "usage: drag X1 Y1 X2 Y2 [X Y]... [shift] [ctrl] [alt]"
                           : "usage: click X Y [shift] [ctrl] [alt]"};
    for (size_t i = 0; i < count; ++i)
        command.numbers.push_back(number(args[i]));
    // The first point is repeated in `a` and `b`, while `numbers` keeps the whole path. The count
    // check above guarantees that both elements exist.
    command.a = command.numbers[0];
    command.b = command.numbers[1];
    // Everything from `count` on must be a modifier, so a number written after one, as in "3 shift
    // 4", is refused either here or by the count.
    command.modifiers = modifiers(args, count);
}

// Stores a scroll bar command in `a`; for a drag, `numbers` also gets the positions in the order
// written. Unlike key names, these words must be in lower case.
void parseScroll(Command& command, const std::vector<std::string>& args)
{
    static const std::map<std::string, USHORT> commands = {
        {"lineup", SB_LINEUP}, {"linedown", SB_LINEDOWN}, {"pageup", SB_PAGEUP}, {"pagedown", SB_PAGEDOWN}};
    const char* usage = "usage: scroll lineup|linedown|pageup|pagedown|drag POSITION...";
    if (args.empty())
        throw Failure{usage};
    if (args[0] == "drag") {
        if (args.size() < 2)
            throw Failure{usage};
        command.a = SB_SLIDERTRACK;
        for (size_t i = 1; i < args.size(); ++i) {
            const LONG position = number(args[i]);
            // Positions are limited to what a signed 16-bit number holds: 32767 passes, 32768 is
            // refused.
            if (position < -32768 || position > 32767)
                throw Failure{"scroll position out of range: " + args[i]};
            command.numbers.push_back(position);
        }
        return;
    }
    auto found = commands.find(args[0]);
    // The single steps take no further word, so "linedown 3" is an error and not three steps.
    if (found == commands.end() || args.size() != 1)
        throw Failure{usage};
    command.a = found->second;
}

// Gives 0 to 15, or -1 for a character that is no hex digit; callers must test for -1 before they
// calculate with the result. For 'B', lowered to 'b', it is 1 + 10 = 11.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "\xHH" stands for any byte, "\\" for a backslash.
std::string unescape(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // The doubled backslash is tested before \x, and both characters are consumed together.
        // Otherwise the second one would start an escape of its own, and "\\x41" could not stand
        // for a backslash followed by x41.
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
            continue;
        }
        // An escape needs all four characters, hence i + 3 inside the text; the length test comes
        // first so that the later indexes exist.
        if (i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0 &&
            hexValue(text[i + 3]) >= 0) {
            // "\x41" gives 4 * 16 + 1 = 65, the letter A. "\x00" puts a zero byte into the string,
            // so the result must be used with its length and not as a C string.
            bytes += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
            i += 3;
            continue;
        }
        // Reached by a lone backslash at the end, by an unknown letter after one, and by \x
        // without two hex digits.
        throw Failure{"bad escape in: " + text};
    }
    return bytes;
}

// Blanks between the digits are allowed, so a dump reads as it prints.
std::string bytesOfHex(const std::string& text)
{
    // Blanks are dropped before the digits are paired, so "4 1" and "41" are the same byte, and
    // the parity check counts digits alone. "48 69" gives the two bytes 0x48 and 0x69; no digits
    // at all give an empty string.
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        if (hexValue(c) < 0)
            throw Failure{"not a hex digit in: " + text};
        digits += c;
    }
    if (digits.size() % 2 != 0)
        throw Failure{"an odd number of hex digits in: " + text};
    std::string bytes;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes += static_cast<char>(hexValue(digits[i]) * 16 + hexValue(digits[i + 1]));
    return bytes;
}

// The words "cancel" and "fail" are tested before the text is read as a font. For a font,
// `fontAnswer` keeps the value the Command started with and just `font` is filled.
void parseFontAnswer(Command& command, const std::string& rest)
{
    if (rest == "cancel") {
        command.fontAnswer = pm::HeadlessDevice::FontAnswer::Cancel;
        return;
    }
    if (rest == "fail") {
        command.fontAnswer = pm::HeadlessDevice::FontAnswer::Fail;
        return;
    }
    std::optional<pm::FontName> wanted = pm::parseFontNameSize(rest);
    if (!wanted)
        throw Failure{"not a font text: " + rest};
    command.font = {wanted->faceName, wanted->pointSize, wanted->selection};
}

// Names are matched exactly, in lower case. "print" starts as PrintScreen and parseArguments
// narrows it to the thing named. The lines find, replace and goto are not listed, since stepsOf
// takes them before this table is asked.
const std::map<std::string, Kind>& commandNames()
{
    static const std::map<std::string, Kind> names = {
        {"program", Kind::Program},   {"screen", Kind::Screen},     {"library", Kind::Library},
        {"sparse", Kind::Sparse},
        {"start", Kind::Start},
        {"answer", Kind::Answer},     {"file", Kind::File},         {"font", Kind::Font},
        {"key", Kind::Key},           {"type", Kind::Type},         {"click", Kind::Click},
        {"size", Kind::Size},         {"move", Kind::Move},         {"minimize", Kind::Minimize},
        {"restore", Kind::Restore},   {"focus", Kind::Focus},       {"close", Kind::Close},
        {"command", Kind::MenuCommand}, {"menu", Kind::MenuChoice}, {"setfont", Kind::SetFont},
        {"drop", Kind::DropFile},     {"wheel", Kind::Wheel},       {"print", Kind::PrintScreen},
        {"png", Kind::Png},           {"drag", Kind::Drag},         {"scroll", Kind::Scroll},
        {"clipboard", Kind::Clipboard}, {"dialog", Kind::DialogInput},
    };
    return names;
}

// "dialog VERB ID [TEXT]": what a person does to the control ID of a dialog.
// The text of "text" (which may be empty, clearing the field) and "choose"
// is the rest of the line, with the escapes of "type".
void parseDialogInput(Command& command, const std::vector<std::string>& args, const std::string& rest)
{
    using Input = pm::HeadlessDevice::DialogInput;
    static const char* usage = "usage: dialog text|check|choose|push|focus ID [TEXT]";
    static const std::map<std::string, Input::Kind> verbs = {{"text", Input::Kind::Text},
                                                             {"check", Input::Kind::Click},
                                                             {"choose", Input::Kind::Choose},
                                                             {"push", Input::Kind::Push},
                                                             {"focus", Input::Kind::Focus}};
    // Without words the lookup is skipped, because args[0] would not exist; the missing verb then
    // gives the usage message like an unknown one.
    auto verb = args.empty() ? verbs.end() : verbs.find(args[0]);
    if (verb == verbs.end() || args.size() < 2)
        throw Failure{usage};
    const bool takesText = verb->second == Input::Kind::Text || verb->second == Input::Kind::Choose;
    // Extra words are refused only for verbs without text. For "text" and "choose" the word count
    // says nothing, as their text may hold blanks or begin with '#', where words() stops.
    if (!takesText && args.size() != 2)
        throw Failure{usage};
    const LONG id = number(args[1]);
    // The range is checked before the cast to USHORT, which would otherwise wrap 65536 to control
    // 0.
    if (id < 0 || id > 0xFFFF)
        throw Failure{"control id out of range: " + args[1]};
    Input& input = command.dialogInput;
    input.kind = verb->second;
    input.control = static_cast<USHORT>(id);
    // The text is cut from `rest` and not joined from `args`, which would lose its blanks. The id
    // is searched for behind the verb.
    if (takesText) {
        // The text starts after one blank behind the id.
        const size_t idAt = rest.find(args[1], rest.find(args[0]) + args[0].size());
        // For "text 105 Hello" the id is at 5, so the text starts at 5 + 3 + 1 = 9. A second blank
        // behind the id would belong to the text.
        const size_t textAt = idAt + args[1].size() + 1;
        // A line that ends with the id puts textAt one past the end, where substr would throw; the
        // comparison makes it an empty text instead.
        input.text = textAt < rest.size() ? unescape(rest.substr(textAt)) : std::string();
        if (input.kind == Input::Kind::Choose && input.text.empty())
            throw Failure{"usage: dialog choose ID ITEM"};
    }
}

// Fills the command from the words after its name (`args`) or from the rest
// of the line after one blank (`rest`), for commands that take free text.
void parseArguments(Command& command, const std::vector<std::string>& args, const std::string& line,
                    const std::string& dir)
{
    // Free text is taken as written, blanks inside included; only typed text
    // (type, dialog text) keeps its trailing blanks too.
    std::string rest = line;
    // For a line of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased and the checks for a missing argument see it as empty.
    if (command.kind != Kind::Type && command.kind != Kind::DialogInput)
        rest.erase(rest.find_last_not_of(" \t") + 1);
    switch (command.kind) {
    case Kind::Program:
    case Kind::Png:
        if (rest.empty())
            throw Failure{"missing path"};
        command.text = expandDir(rest, dir);
        break;
    case Kind::DropFile:
        if (rest.empty())
            throw Failure{"usage: drop PATH"};
        command.text = expandDir(rest, dir);
        break;
    case Kind::Wheel:
        expectWords(args, 1, "wheel NOTCHES");
        command.a = number(args[0]);
        break;
    case Kind::Start:
        // `hasText` tells a bare "start" from one with a text behind it.
        command.hasText = !rest.empty();
        command.text = expandDir(rest, dir);
        break;
    case Kind::File:
        if (rest.empty())
            throw Failure{"usage: file PATH|cancel"};
        // For "cancel" the word itself still lands in `text`, so `hasText` must be asked before
        // `text` is used. The library's "none" works the same way.
        command.hasText = rest != "cancel";
        command.text = expandDir(rest, dir);
        break;
    case Kind::Library:
        if (rest.empty())
            throw Failure{"usage: library PATH|none"};
        command.hasText = rest != "none";
        command.text = expandDir(rest, dir);
        break;
    case Kind::Sparse: {
        expectWords(args, 2, "sparse PATH LENGTH");
        // The path is one word here, unlike the other commands' paths, because the length follows
        // it; it can't contain blanks.
        command.text = expandDir(args[0], dir);
        const std::string& length = args[1];
        // Read straight into `command.length`, whose own type sets the range, and not through
        // number(), which is limited to LONG.
        const auto [end, problem] = std::from_chars(length.data(), length.data() + length.size(), command.length);
        if (problem != std::errc() || end != length.data() + length.size())
            throw Failure{"not a length: " + length};
        break;
    }
    case Kind::Font:
        parseFontAnswer(command, rest);
        break;
    case Kind::Type:
        command.text = unescape(rest);
        if (command.text.empty())
            throw Failure{"usage: type TEXT"};
        break;
    case Kind::SetFont:
        if (rest.empty())
            throw Failure{"usage: setfont TEXT"};
        command.text = rest;
        break;
    case Kind::Click:
    case Kind::Drag:
        parsePointer(command, args);
        break;
    case Kind::Scroll:
        parseScroll(command, args);
        break;
    case Kind::Clipboard:
        // "clipboard hex HEX" gives raw bytes, anything else is text.
        if (rest.rfind("hex", 0) == 0 && (rest.size() == 3 || rest[3] == ' ' || rest[3] == '\t')) {
            // The word must stand alone or be followed by a blank, so "hexagon" is copied as text.
            // The blank left by substr(3) is skipped by bytesOfHex. "hex" without digits gives
            // empty data, while an empty text is refused.
            command.item = "application/octet-stream";
            command.text = bytesOfHex(rest.substr(3));
        } else {
            command.item = "text/plain";
            command.text = unescape(rest);
            if (command.text.empty())
                throw Failure{"usage: clipboard TEXT|hex HEX"};
        }
        break;
    case Kind::Screen:
    case Kind::Size:
    case Kind::Move:
        expectWords(args, 2, "screen|size|move A B");
        command.a = number(args[0]);
        command.b = number(args[1]);
        // Only the screen must be positive; size and move pass zero and negative numbers on.
        if (command.kind == Kind::Screen && (command.a <= 0 || command.b <= 0))
            throw Failure{"screen size must be positive"};
        break;
    case Kind::Answer: {
        expectWords(args, 1, "answer ok|cancel|yes|no|escape|close|fail");
        using Answer = pm::HeadlessDevice::Answer;
        // The second value is a button id and matters for the Button kind; the others carry 0.
        static const std::map<std::string, Answer> answers = {
            {"ok", {Answer::Kind::Button, MBID_OK}},   {"cancel", {Answer::Kind::Button, MBID_CANCEL}},
            {"yes", {Answer::Kind::Button, MBID_YES}}, {"no", {Answer::Kind::Button, MBID_NO}},
            {"escape", {Answer::Kind::Escape, 0}},     {"close", {Answer::Kind::Close, 0}},
            {"fail", {Answer::Kind::Fail, 0}}};
        auto found = answers.find(args[0]);
        if (found == answers.end())
            throw Failure{"unknown answer: " + args[0]};
        command.answer = found->second;
        break;
    }
    case Kind::MenuChoice: {
        // The first word names the menu bar item, the rest of the line the
        // item, blanks inside as written.
        const size_t barEnd = rest.find_first_of(" \t");
        // A line without a blank has no item, and npos is carried over so that one test covers
        // both cases. "File Save as" has barEnd 4 and itemStart 5, giving "File" and "Save as".
        const size_t itemStart = barEnd == std::string::npos ? barEnd : rest.find_first_not_of(" \t", barEnd);
        if (itemStart == std::string::npos)
            throw Failure{"usage: menu BAR ITEM"};
        command.text = rest.substr(0, barEnd);
        command.item = rest.substr(itemStart);
        break;
    }
    case Kind::Key:
        parseKey(command, args);
        break;
    case Kind::DialogInput:
        parseDialogInput(command, args, rest);
        break;
    case Kind::Focus:
        expectWords(args, 1, "focus on|off");
        if (args[0] != "on" && args[0] != "off")
            throw Failure{"usage: focus on|off"};
        command.on = args[0] == "on";
        break;
    case Kind::MenuCommand:
        expectWords(args, 1, "command ID");
        command.a = number(args[0]);
        if (command.a < 0 || command.a > 0xFFFF)
            throw Failure{"command id out of range: " + args[0]};
        break;
    case Kind::PrintScreen: {
        const char* usage =
            "usage: print screen|state|frame|cursor|menu|help|status|clipboard|scrollbar|dialog|selection|match|accessible";
        expectWords(args, 1, usage);
        static const std::map<std::string, Kind> what = {{"screen", Kind::PrintScreen},
                                                         {"state", Kind::PrintState},
                                                         {"frame", Kind::PrintFrame},
                                                         {"cursor", Kind::PrintCursor},
                                                         {"menu", Kind::PrintMenu},
                                                         {"help", Kind::PrintHelp},
                                                         {"status", Kind::PrintStatus},
                                                         {"clipboard", Kind::PrintClipboard},
                                                         {"scrollbar", Kind::PrintScrollBar},
                                                         {"dialog", Kind::PrintDialog},
                                                         {"selection", Kind::PrintSelection},
                                                         {"match", Kind::PrintMatch},
                                                         {"accessible", Kind::PrintAccessible}};
        auto found = what.find(args[0]);
        if (found == what.end())
            throw Failure{usage};
        // The kind is replaced before parseScript asks needsWindow(), so that check sees what is
        // really printed.
        command.kind = found->second;
        break;
    }
    // Minimize, restore and close arrive here. A new command that takes arguments needs its own
    // case, or any word behind it is refused.
    default:
        expectWords(args, 0, "minimize|restore|close without arguments");
        break;
    }
}

// --- The find's lines: each is what a person does in the find bar, the
// replace bar or the Go to Offset dialog, in the order a person does it.

Command menuCommand(USHORT id)
{
    // The line number is not set here; parseScript gives each step the number of the line it came
    // from.
    Command command;
    command.kind = Kind::MenuCommand;
    command.a = id;
    return command;
}

// Builds the same kind of command as a "dialog" line, but with the text taken as it is: escapes
// must already be resolved by the caller.
Command dialogStep(pm::HeadlessDevice::DialogInput::Kind kind, USHORT control, std::string text = {})
{
    Command command;
    command.kind = Kind::DialogInput;
    command.dialogInput = {kind, control, std::move(text)};
    return command;
}

// The word at the start of `rest` taken off it; empty at its end.
std::string takeWord(std::string& rest)
{
    // Blanks before the word are skipped, but just one behind it is removed, so free text that
    // follows keeps its own leading blanks. From "UTF-8  ab" it takes "UTF-8" and leaves " ab".
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string::npos) {
        rest.clear();
        return {};
    }
    const size_t end = rest.find_first_of(" \t", start);
    std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return word;
}

// The bar's encoding items by the names a line uses.
const std::map<std::string, std::string>& encodingItems()
{
    // The keys are in upper case to match upper() in findSteps; the values are the item texts
    // passed on with the Choose step.
    static const std::map<std::string, std::string> items = {{"LATIN-1", "Text, Latin-1"},
                                                             {"UTF-8", "Text, UTF-8"},
                                                             {"UTF-16LE", "Text, UTF-16 LE"},
                                                             {"UTF-16BE", "Text, UTF-16 BE"}};
    return items;
}

// find hex PATTERN | find text ENCODING [ignorecase] TEXT | find next |
// find previous | find all
std::vector<Command> findSteps(std::string rest)
{
    using Input = pm::HeadlessDevice::DialogInput::Kind;
    static const char* usage =
        "usage: find hex PATTERN|find text Latin-1|UTF-8|UTF-16LE|UTF-16BE [ignorecase] TEXT|find next|previous|all";
    const std::string how = takeWord(rest);
    // These two need no bar and become a single menu command. A further word is an error, so a
    // pattern can't be given here by mistake.
    if (how == "next" || how == "previous") {
        if (!takeWord(rest).empty())
            throw Failure{usage};
        return {menuCommand(how == "next" ? IDM_FINDNEXT : IDM_FINDPREV)};
    }
    if (how == "all") {
        if (!takeWord(rest).empty())
            throw Failure{usage};
        // No step sets a pattern or an encoding; a script that needs particular ones has to set
        // them in earlier lines.
        return {menuCommand(IDM_FIND), dialogStep(Input::Push, IDC_FINDALL)};
    }
    // The menu command that opens the bar comes first, then the fields, then the button, since the
    // later steps address the bar's controls.
    std::vector<Command> steps{menuCommand(IDM_FIND)};
    if (how == "hex") {
        steps.push_back(dialogStep(Input::Choose, IDC_ENCODING, "Hex bytes"));
    } else if (how == "text") {
        const auto item = encodingItems().find(upper(takeWord(rest)));
        if (item == encodingItems().end())
            throw Failure{usage};
        steps.push_back(dialogStep(Input::Choose, IDC_ENCODING, item->second));
        // The next word is looked at in a copy. Unless it is exactly "ignorecase" it belongs to
        // the pattern, and `rest` must keep it together with any blanks before it.
        std::string after = rest;
        const bool ignoreCase = takeWord(after) == "ignorecase";
        if (ignoreCase)
            rest = after;
        Command check = dialogStep(Input::Click, IDC_IGNORECASE);
        // The wanted state is given in both cases, so a line without "ignorecase" asks for the box
        // to be off and does not depend on an earlier find.
        check.checkTo = ignoreCase;
        steps.push_back(check);
    } else {
        throw Failure{usage};
    }
    if (rest.empty())
        throw Failure{usage};
    // stepsOf has already cut trailing blanks, so a pattern that must end in one needs \x20.
    // Escapes are resolved after the keywords are recognised.
    steps.push_back(dialogStep(Input::Text, IDC_PATTERN, unescape(rest)));
    steps.push_back(dialogStep(Input::Push, IDC_FINDNEXT));
    return steps;
}

// replace TEXT | replace all TEXT: the replacement in the pattern's own
// encoding (hex bytes for a hex pattern); without a text, the matches go.
std::vector<Command> replaceSteps(std::string rest)
{
    using Input = pm::HeadlessDevice::DialogInput::Kind;
    // "all" counts as the keyword even with nothing behind it: "replace all" replaces each match
    // with an empty text. To insert the word itself, write "\x61ll", which is no keyword yet when
    // compared and becomes "all" in unescape.
    std::string after = rest;
    const bool all = takeWord(after) == "all";
    if (all)
        rest = after;
    return {menuCommand(IDM_REPLACE), dialogStep(Input::Text, IDC_REPLACEMENT, unescape(rest)),
            dialogStep(Input::Push, all ? IDC_REPLACEALL : IDC_REPLACEONE)};
}

// goto [decimal] TEXT: the dialog's answer, given before it opens as a
// modal dialog's is.
std::vector<Command> goToSteps(std::string rest)
{
    using Input = pm::HeadlessDevice::DialogInput::Kind;
    std::string after = rest;
    const bool decimal = takeWord(after) == "decimal";
    if (decimal)
        rest = after;
    // Checked after the keyword is taken off, so "goto decimal" without an offset is refused too.
    if (rest.find_first_not_of(" \t") == std::string::npos)
        throw Failure{"usage: goto [decimal] OFFSET"};
    std::vector<Command> steps{dialogStep(Input::Text, IDC_OFFSET, unescape(rest))};
    // One of the two number bases is always chosen explicitly, so the meaning of the offset does
    // not rest on what the dialog shows at first.
    steps.push_back(dialogStep(Input::Click, decimal ? IDC_OFFSETDECIMAL : IDC_OFFSETHEX));
    steps.back().checkTo = true;
    steps.push_back(dialogStep(Input::Push, DID_OK));
    // The menu command must stay last: the steps before it are the answer the dialog finds when it
    // opens.
    steps.push_back(menuCommand(IDM_GOTO));
    return steps;
}

// The lines that stand for several steps of a person's, or nothing.
std::optional<std::vector<Command>> stepsOf(const std::string& name, const std::string& rest)
{
    // An empty result means that the name is not one of these lines and parseScript should treat
    // it as an ordinary command; a bad line of these three throws instead.
    std::string line = rest;
    line.erase(line.find_last_not_of(" \t") + 1);
    if (name == "find")
        return findSteps(line);
    if (name == "replace")
        return replaceSteps(line);
    if (name == "goto")
        return goToSteps(line);
    return std::nullopt;
}

}  // namespace

// Answer, File and Font are left to the default: they prepare replies and are no input themselves,
// so a script may give them before or after start. A new input kind must be added here, or it
// would be accepted before start.
bool Command::isInput() const
{
    switch (kind) {
    case Kind::Key:
    case Kind::Letter:
    case Kind::Type:
    case Kind::Click:
    case Kind::Size:
    case Kind::Move:
    case Kind::Minimize:
    case Kind::Restore:
    case Kind::Focus:
    case Kind::Close:
    case Kind::MenuCommand:
    case Kind::MenuChoice:
    case Kind::SetFont:
    case Kind::DropFile:
    case Kind::Wheel:
    case Kind::Drag:
    case Kind::Scroll:
    case Kind::Clipboard:
    case Kind::DialogInput:
        return true;
    default:
        return false;
    }
}

// PrintState is missing from the list on purpose of the check in parseScript: "print state" is
// accepted before start, the other prints are not.
bool Command::needsWindow() const
{
    return isInput() || kind == Kind::PrintScreen || kind == Kind::PrintFrame || kind == Kind::PrintCursor ||
           kind == Kind::PrintMenu || kind == Kind::PrintHelp || kind == Kind::Png || kind == Kind::PrintStatus ||
           kind == Kind::PrintClipboard || kind == Kind::PrintScrollBar || kind == Kind::PrintDialog ||
           kind == Kind::PrintSelection || kind == Kind::PrintMatch ||
           kind == Kind::PrintAccessible;
}

// Parses the whole text before returning anything. The first bad line ends it with an empty result
// and `error` filled; on success `error` is left untouched.
std::optional<std::vector<Command>> parseScript(const std::string& text, const std::string& dir,
                                                ParseError& error)
{
    std::vector<Command> commands;
    std::istringstream in(text);
    bool started = false;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines and comments are skipped, so the numbers match those an
        // editor shows.
        ++lineNumber;
        // getline removes only the newline; the carriage return of a CRLF file would otherwise end
        // up in names and free text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        line.erase(0, first);
        size_t nameEnd = line.find_first_of(" \t");
        std::string name = line.substr(0, nameEnd);
        // Only one blank behind the name is removed, so "type  x" types a blank and then x.
        std::string rest = nameEnd == std::string::npos ? "" : line.substr(nameEnd + 1);
        try {
            // Asked before the table of names, which does not know these lines. Their syntax is
            // checked first, so a malformed find before start reports its usage.
            if (std::optional<std::vector<Command>> steps = stepsOf(name, rest)) {
                if (!started)
                    throw Failure{name + " before start"};
                for (Command& step : *steps) {
                    step.line = lineNumber;
                    commands.push_back(std::move(step));
                }
                continue;
            }
            auto found = commandNames().find(name);
            if (found == commandNames().end())
                throw Failure{"unknown command: " + name};
            Command command;
            command.kind = found->second;
            command.line = lineNumber;
            // Both forms are passed on: the split words for commands with fixed arguments, the
            // untouched rest for those with free text.
            parseArguments(command, words(rest), rest, dir);
            // The order checks follow parseArguments because it may change the kind, as for
            // "print" and letter keys.
            if ((command.kind == Kind::Program || command.kind == Kind::Screen || command.kind == Kind::Library ||
                 command.kind == Kind::Sparse) &&
                started)
                throw Failure{name + " must come before start"};
            if (command.kind == Kind::Start && started)
                throw Failure{"the program is started only once"};
            if (command.needsWindow() && !started)
                throw Failure{name + " before start"};
            // Set after the checks, so that the first start is not itself taken for a second one.
            started = started || command.kind == Kind::Start;
            commands.push_back(std::move(command));
        } catch (const Failure& failure) {
            error = {lineNumber, failure.why};
            return std::nullopt;
        }
    }
    if (!started) {
        error = {lineNumber, "the script has no start"};
        return std::nullopt;
    }
    return commands;
}

}  // namespace runner
