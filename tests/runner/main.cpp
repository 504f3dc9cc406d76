// quarnix-headless: runs the real main routine on the headless device from a
// script and prints what a person would have seen.
//
//   quarnix-headless SCRIPT      (SCRIPT "-" reads standard input)
//
// The script is parsed whole before the program starts, so a malformed line
// is reported as "error LINE: WHY" (exit code 2) before anything runs. A line
// whose first non-blank character is "#" is a comment; in commands that take
// words (not free text) a word starting with "#" ends the line. "$DIR" in a
// path argument (program, library, sparse, start, file, drop, png) names the
// runner's temporary directory, where the default program path quarnix.exe
// lies, with a copy of the help library quarnix.HLP that lies beside the runner
// and an empty settings file quarnix.INI (a program there keeps its settings
// beside itself, as a portable copy does, never in the user's folder).
// "library PATH" puts a copy of PATH in the help library's place beside the
// program path instead, "library none" leaves that place empty. "sparse PATH
// LENGTH" makes a file of LENGTH zero bytes that takes no disk (a document
// of a terabyte for a scenario).
//
// "dialog text|check|choose|push|focus ID [TEXT]" is what a person does in a
// dialog, to its control ID: types TEXT as the whole new text of an entry
// field (the escapes of "type"; nothing clears it), clicks a check box or a
// radio button, chooses the item TEXT of a drop-down list, presses a push
// button, or clicks into the control. It acts on the newest dialog that
// shows beside the editor and has that control, or, while none has, waits
// for the next dialog that shows (a modal one too: as with "answer", write
// it before the line that opens the dialog). "print dialog" prints the
// dialogs that show, as their log lines would be now.
//
// The find's lines are the steps a person takes in its bar and dialog, each
// run as an input of its own: "find hex PATTERN" (Ctrl+F, the encoding "Hex
// bytes", the pattern, Find Next), "find text Latin-1|UTF-8|UTF-16LE|UTF-16BE
// [ignorecase] TEXT" (the encoding, the check box set so, the text), "find
// next" and "find previous" (Ctrl+G, Ctrl+Shift+G), "find all" (Find All in
// the bar), "replace TEXT" and "replace all TEXT" (Ctrl+H, the replacement,
// Replace or Replace All; no TEXT replaces with nothing), "goto [decimal]
// OFFSET" (the Go to Offset dialog's text, Hexadecimal or Decimal, OK; its
// steps wait for the modal dialog, so a box it shows is answered after it).
// "print match" prints "match START LENGTH" for the match the find shows
// selected ("match none") and "search WORD", the status line's word.
//
// The program runs inside quarnixMain as it would for a user: the device
// calls the runner whenever the loop is idle, and the runner then carries out
// the script's next lines up to and including the next input command. So
// every input runs the loop until it is idle again before the next line, and
// print commands see the settled state.
//
// The script runs in a child process; the runner removes the temporary
// directory once the child has ended, also when SIGINT, SIGTERM or SIGHUP
// (passed on to the child) ended it.
//
// Index: the temporary directory; the print commands (screen, state, help,
// frame, menu, cursor, status, clipboard, scrollbar, dialog, selection,
// match, accessible) and
// the client's PNG; carrying out one command and the answers it queues; the Script that feeds the device when the loop is
// idle; reading the script and placing the help library; the child that
// runs it, the signals passed on to it, and main.
#include "core/selection.h"
#include "core/view_state.h"
#include "devices/headless/headless_device.h"
#include "find/find_state.h"
#include "platform/inspect.h"
#include "shell/main.h"
#include "tests/runner/script.h"

#include <fcntl.h>
#include <png.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

using runner::Command;
using Kind = Command::Kind;

std::string tempDir;

void removeTempDir()
{
    std::error_code ignored;
    if (!tempDir.empty())
        std::filesystem::remove_all(tempDir, ignored);
}

void printLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// Leaves at once, also from deep inside the program's loop.
[[noreturn]] void fail(int line, const std::string& why)
{
    printLine("error " + std::to_string(line) + ": " + why);
    std::fflush(stdout);
    removeTempDir();
    std::_Exit(2);
}

// Bytes that are not printable ASCII read as \xHH.
std::string visible(const std::string& bytes)
{
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

void printScreen()
{
    const ViewState& vs = viewState;
    const LONG lineHeight = vs.charHeight;
    if (lineHeight <= 0)
        return;
    for (LONG baseline = vs.clientHeight - lineHeight; baseline >= 0; baseline -= lineHeight) {
        std::string row = pm::inspect::textRow(vs.hwndClient, baseline);
        row.erase(row.find_last_not_of(' ') + 1);
        printLine("|" + visible(row));
    }
}

void printState()
{
    const ViewState& vs = viewState;
    auto field = [](const char* name, const std::string& value) { printLine(std::string(name) + "=" + value); };
    auto number = [&](const char* name, long long value) { field(name, std::to_string(value)); };
    std::string columns;
    for (ULONG i = 0; i < vs.groupCount + 2 && i < COLUMN_TABLE_SIZE; ++i)
        columns += (i ? "," : "") + std::to_string(vs.columnTable[i]);

    number("docLength", vs.docLength);
    number("topOffset", vs.topOffset);
    number("bytesPerLine", vs.bytesPerLine);
    number("groupCount", vs.groupCount);
    number("addressDigits", vs.addressDigits);
    field("addressFormat", visible(vs.addressFormat));
    field("columnTable", columns);
    number("clientWidth", vs.clientWidth);
    number("clientHeight", vs.clientHeight);
    number("linesPerPage", vs.linesPerPage);
    number("columnsPerLine", vs.columnsPerLine);
    number("cursorX", vs.cursorX);
    number("cursorY", vs.cursorY);
    number("modified", vs.modified ? 1 : 0);
    field("fileName", visible(vs.fileName));
    number("charWidth", vs.charWidth);
    number("charHeight", vs.charHeight);
    number("descender", vs.descender);
    field("fontNameSize", visible(vs.fontNameSize));
}

void printHelp(const pm::HeadlessDevice& device)
{
    for (const std::string& line : device.helpText())
        printLine("|" + line);
}

void printFrame()
{
    SWP swp{};
    WinQueryWindowPos(viewState.hwndFrame, &swp);
    char line[96];
    std::snprintf(line, sizeof line, "frame %d %d %d %d %X", swp.x, swp.y, swp.cx, swp.cy, swp.fl);
    printLine(line);
}

// A menu text as the resource holds it, its tab written as \t.
std::string menuText(const std::string& text)
{
    std::string shown;
    for (size_t start = 0;;) {
        const size_t tab = text.find('\t', start);
        shown += visible(text.substr(start, tab - start));
        if (tab == std::string::npos)
            return shown;
        shown += "\\t";
        start = tab + 1;
    }
}

// What the program set of an item beyond its resource: " (checked)",
// " (disabled)".
std::string menuState(const pm::MenuItem& item)
{
    return std::string(item.checked ? " (checked)" : "") + (item.disabled ? " (disabled)" : "");
}

void printMenu(const pm::HeadlessDevice& device)
{
    for (const pm::MenuItem& bar : device.menu()) {
        printLine("menu " + std::to_string(bar.id) + " " + menuText(bar.text) + menuState(bar));
        for (const pm::MenuItem& item : bar.submenu)
            printLine(item.separator ? "  separator"
                                     : "  item " + std::to_string(item.id) + " " + menuText(item.text) + menuState(item));
    }
}

// One line per field, "status NAME|TEXT", or "status none".
void printStatus(const pm::HeadlessDevice& device)
{
    const std::vector<pm::StatusField>* fields = device.statusLine();
    if (!fields) {
        printLine("status none");
        return;
    }
    for (const pm::StatusField& field : *fields)
        printLine("status " + visible(field.name) + "|" + visible(field.text));
}

std::string hexBytes(const std::string& bytes)
{
    std::string hex;
    for (unsigned char byte : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        hex += (hex.empty() ? "" : " ") + std::string(pair);
    }
    return hex;
}

// One line per form, rendered as a paste would: "clipboard text TEXT",
// "clipboard hex HEX" for raw bytes, "clipboard TYPE HEX" for any other;
// "clipboard empty".
void printClipboard(pm::HeadlessDevice& device)
{
    const pm::HeadlessDevice::ClipboardForms forms = device.clipboard();
    if (forms.empty())
        printLine("clipboard empty");
    for (const auto& [type, bytes] : forms) {
        const std::string hex = bytes.empty() ? "" : " " + hexBytes(bytes);
        if (type == "text/plain")
            printLine("clipboard text " + visible(bytes));
        else if (type == "application/octet-stream")
            printLine("clipboard hex" + hex);
        else
            printLine("clipboard " + visible(type) + hex);
    }
}

// "scrollbar FIRST LAST POSITION VISIBLE TOTAL", or "scrollbar none".
void printScrollBar(const pm::HeadlessDevice& device)
{
    const pm::ScrollBarState* bar = device.scrollBar();
    if (!bar) {
        printLine("scrollbar none");
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "scrollbar %d %d %d %u %u", bar->first, bar->last, bar->position,
                  static_cast<unsigned>(bar->visible), static_cast<unsigned>(bar->total));
    printLine(line);
}

// "selection START LENGTH" (decimal), or "selection none".
void printSelection()
{
    ByteRange range{};
    if (!selectedRange(range)) {
        printLine("selection none");
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "selection %llu %llu", static_cast<unsigned long long>(range.start),
                  static_cast<unsigned long long>(range.length));
    printLine(line);
}

// The match the find shows, and the search's word in the status line.
void printMatch(const pm::HeadlessDevice& device)
{
    const FindState* find = viewState.find;
    ByteRange range{};
    if (find != nullptr && find->match && selectedRange(range) && range.start == find->match->at) {
        char line[96];
        std::snprintf(line, sizeof line, "match %llu %llu", static_cast<unsigned long long>(find->match->at),
                      static_cast<unsigned long long>(find->match->length));
        printLine(line);
    } else {
        printLine("match none");
    }
    std::string word = "none";
    if (const std::vector<pm::StatusField>* fields = device.statusLine())
        for (const pm::StatusField& field : *fields)
            if (field.name == "Search")
                word = visible(field.text);
    printLine("search " + word);
}

// Whether the check box or radio button `id` of the dialogs that show is
// checked, as their lines say; nothing when none shows.
std::optional<bool> shownCheck(const pm::HeadlessDevice& device, USHORT id)
{
    const std::string lead = "  control " + std::to_string(id) + " ";
    for (const std::string& line : device.shownDialogs()) {
        if (!line.starts_with(lead))
            continue;
        const std::string rest = line.substr(lead.size());
        return rest.starts_with("checkbox [x]") || rest.starts_with("radio (o)");
    }
    return std::nullopt;
}

// What a screen reader has of the client: "accessible line|TEXT" for each
// line (its trailing blanks left out), "accessible caret OFFSET|DESCRIPTION"
// ("accessible caret none" without one), "accessible selection
// OFFSET+LENGTH ..." or "accessible selection none"; then what it was told
// since the last print, "told ..." (HeadlessDevice::takeToldLines), or
// "accessible none" before it was told anything.
void printAccessible(pm::HeadlessDevice& device)
{
    const pm::AccessibleText* text = device.accessibleText();
    if (!text) {
        printLine("accessible none");
        return;
    }
    for (std::string line : text->lines) {
        line.erase(line.find_last_not_of(' ') + 1);
        printLine("accessible line|" + visible(line));
    }
    printLine(text->caret < 0 ? std::string("accessible caret none")
                              : "accessible caret " + std::to_string(text->caret) + "|" + visible(text->caretDescription));
    std::string runs;
    for (const pm::AccessibleText::Run& run : text->selection)
        runs += " " + std::to_string(run.offset) + "+" + std::to_string(run.length);
    printLine("accessible selection" + (runs.empty() ? std::string(" none") : runs));
    for (const std::string& told : device.takeToldLines())
        printLine("told " + told);
}

void printDialogs(const pm::HeadlessDevice& device)
{
    for (const std::string& line : device.shownDialogs())
        printLine(line);
}

void printCursor()
{
    pm::inspect::CursorState cursor = pm::inspect::cursor(viewState.hwndClient);
    const char* shown = !cursor.exists ? "none" : cursor.visible ? "shown" : "hidden";
    char line[96];
    std::snprintf(line, sizeof line, "cursor %d %d %d %d %s", cursor.x, cursor.y, cursor.cx, cursor.cy, shown);
    printLine(line);
}

// The client's pixels as an 8-bit RGB picture.
bool writePng(const pm::Surface& surface, const std::string& path)
{
    if (surface.width <= 0 || surface.height <= 0)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(surface.width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width), static_cast<png_uint_32>(surface.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface.height; ++y) {
        const std::uint32_t* pixels = &surface.pixels[static_cast<size_t>(y) * static_cast<size_t>(surface.width)];
        for (int x = 0; x < surface.width; ++x) {
            row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(pixels[x] >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(pixels[x] >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(pixels[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void writeClientPng(const Command& command)
{
    const pm::Surface* surface = pm::inspect::clientSurface(viewState.hwndClient);
    if (surface == nullptr || !writePng(*surface, command.text))
        fail(command.line, "cannot write " + command.text);
}

void queueAnswer(pm::HeadlessDevice& device, const Command& command)
{
    switch (command.kind) {
    case Kind::Answer:
        device.queueAnswer(command.answer);
        break;
    case Kind::File:
        device.queueFileAnswer(command.hasText ? std::optional<std::string>(command.text) : std::nullopt);
        break;
    case Kind::Font:
        device.queueFontAnswer(command.fontAnswer, command.font);
        break;
    default:
        break;
    }
}

// Output and answers: everything that is not input.
void carryOut(pm::HeadlessDevice& device, const Command& command)
{
    switch (command.kind) {
    case Kind::PrintScreen:
        printScreen();
        break;
    case Kind::PrintState:
        printState();
        break;
    case Kind::PrintFrame:
        printFrame();
        break;
    case Kind::PrintCursor:
        printCursor();
        break;
    case Kind::PrintMenu:
        printMenu(device);
        break;
    case Kind::PrintHelp:
        printHelp(device);
        break;
    case Kind::PrintStatus:
        printStatus(device);
        break;
    case Kind::PrintClipboard:
        printClipboard(device);
        break;
    case Kind::PrintScrollBar:
        printScrollBar(device);
        break;
    case Kind::PrintSelection:
        printSelection();
        break;
    case Kind::PrintDialog:
        printDialogs(device);
        break;
    case Kind::PrintMatch:
        printMatch(device);
        break;
    case Kind::PrintAccessible:
        printAccessible(device);
        break;
    case Kind::Png:
        writeClientPng(command);
        break;
    default:
        queueAnswer(device, command);
        break;
    }
}

// Input, handed to the device. Typed text goes one character per idle turn,
// so that each character is handled completely before the next, as a person
// types.
class Script {
public:
    Script(pm::HeadlessDevice& device, std::vector<Command> commands, size_t first)
        : device_(device), commands_(std::move(commands)), next_(first)
    {
    }

    // Called whenever the program's loop is idle; false: no more input.
    bool onIdle()
    {
        if (typed_ < typing_.size()) {
            device_.typeChar(static_cast<unsigned char>(typing_[typed_++]));
            return true;
        }
        while (next_ < commands_.size()) {
            const Command& command = commands_[next_++];
            if (command.isInput()) {
                inject(command);
                return true;
            }
            carryOut(device_, command);
        }
        // The script has ended: close as the close button would. The loop
        // coming back idle means a question kept the program running.
        if (!closedAtEnd_) {
            closedAtEnd_ = true;
            device_.closeFrame();
            return true;
        }
        fail(lastLine(), "the program still runs after the script's closing");
    }

    // After the program has ended: only output that needs no window.
    void finish()
    {
        while (next_ < commands_.size()) {
            const Command& command = commands_[next_++];
            if (command.needsWindow())
                fail(command.line, "the program has ended");
            carryOut(device_, command);
        }
    }

private:
    void inject(const Command& command)
    {
        switch (command.kind) {
        case Kind::Key:
            device_.pressKey(static_cast<USHORT>(command.a), static_cast<USHORT>(command.b));
            break;
        case Kind::Letter:
            device_.pressLetter(static_cast<char>(command.a), static_cast<USHORT>(command.b));
            break;
        case Kind::Type:
            typing_ = command.text;
            typed_ = 1;
            device_.typeChar(static_cast<unsigned char>(typing_[0]));
            break;
        case Kind::Click:
            device_.click(command.a, command.b, command.modifiers);
            break;
        case Kind::Drag: {
            std::vector<POINTL> points;
            for (size_t i = 0; i + 1 < command.numbers.size(); i += 2)
                points.push_back({command.numbers[i], command.numbers[i + 1]});
            device_.drag(points, command.modifiers);
            break;
        }
        case Kind::Scroll:
            if (command.a == SB_SLIDERTRACK)
                device_.dragSlider(std::vector<SHORT>(command.numbers.begin(), command.numbers.end()));
            else
                device_.scroll(static_cast<USHORT>(command.a));
            break;
        case Kind::Clipboard:
            device_.setClipboard({{command.item, command.text}});
            break;
        case Kind::Size:
            device_.sizeClientTo(command.a, command.b);
            break;
        case Kind::Move:
            device_.moveFrameTo(command.a, command.b);
            break;
        case Kind::Minimize:
            device_.minimize();
            break;
        case Kind::Restore:
            device_.restore();
            break;
        case Kind::Focus:
            device_.setFocus(command.on);
            break;
        case Kind::Close:
            device_.closeFrame();
            break;
        case Kind::MenuCommand:
            device_.command(static_cast<ULONG>(command.a));
            break;
        case Kind::MenuChoice:
            if (!device_.chooseMenuItem(command.text, command.item))
                fail(command.line, "no menu item " + command.item + " in " + command.text);
            break;
        case Kind::SetFont:
            device_.dropFont(command.text);
            break;
        case Kind::DropFile:
            device_.dropFile(command.text);
            break;
        case Kind::Wheel:
            device_.turnWheel(command.a);
            break;
        case Kind::DialogInput:
            if (command.checkTo && shownCheck(device_, command.dialogInput.control) == command.checkTo)
                break;
            if (std::optional<std::string> refused = device_.dialogInput(command.dialogInput))
                fail(command.line, *refused);
            break;
        default:
            break;
        }
    }

    int lastLine() const { return commands_.empty() ? 0 : commands_.back().line; }

    pm::HeadlessDevice& device_;
    std::vector<Command> commands_;
    size_t next_;
    std::string typing_;
    size_t typed_ = 0;
    bool closedAtEnd_ = false;
};

std::string readScript(const char* name)
{
    std::ostringstream text;
    if (std::strcmp(name, "-") == 0) {
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "quarnix-headless: cannot read %s\n", name);
        std::exit(2);
    }
    text << file.rdbuf();
    return text.str();
}

// The program's help library: its path with ".exe" (in any case) replaced by
// ".HLP"; empty for a path without that ending, which has no help.
std::string helpLibraryOf(const std::string& program)
{
    if (program.size() < 4 || strcasecmp(program.c_str() + program.size() - 4, ".exe") != 0)
        return {};
    return program.substr(0, program.size() - 4) + ".HLP";
}

// A program in the runner's temporary directory runs as a portable copy: an
// empty settings file beside it keeps its settings there, apart from the
// user's own, so that every run starts from the same defaults.
void makePortable(const std::string& program)
{
    const std::string library = helpLibraryOf(program);
    if (library.empty() || !program.starts_with(tempDir + "/"))
        return;
    const std::string settings = library.substr(0, library.size() - 4) + ".INI";
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(settings, error)))
        std::ofstream(settings, std::ios::binary).flush();
}

std::string runnerDirectory()
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// Puts `library` (nothing: no library) where the program looks for its help.
void placeHelpLibrary(const std::string& program, const std::optional<std::string>& library, int line)
{
    const std::string target = helpLibraryOf(program);
    if (target.empty())
        fail(line, "library needs a program path ending in .exe");
    std::error_code error;
    std::filesystem::remove(target, error);
    if (library && !std::filesystem::copy_file(*library, target, error))
        fail(line, "cannot copy the help library " + *library + ": " + error.message());
}

void makeSparseFile(const Command& command)
{
    const int fd = open(command.text.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool made = fd >= 0 && ftruncate(fd, static_cast<off_t>(command.length)) == 0;
    if (fd >= 0)
        close(fd);
    if (!made)
        fail(command.line, "cannot make the sparse file " + command.text);
}

// The child that runs the script, for the signals the runner passes on.
volatile pid_t scriptChild = 0;

void passSignalOn(int sig)
{
    if (scriptChild > 0)
        kill(scriptChild, sig);
}

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t endingSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : ENDING_SIGNALS)
        sigaddset(&ending, sig);
    return ending;
}

// A signal can come anywhere, also deep inside the program's loop, where the
// directory cannot be removed safely. So the script runs in a child process,
// and the runner waits for it, passes these signals on, and removes the
// directory once the child has ended, whatever ended it. The signals are
// held from before the directory is made (blockEndingSignals) until the
// runner can pass them on. Returns in the child only; the runner itself ends
// as the child did.
void blockEndingSignals()
{
    const sigset_t ending = endingSignals();
    sigprocmask(SIG_BLOCK, &ending, nullptr);
}

void runInChild()
{
    const sigset_t ending = endingSignals();
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "quarnix-headless: cannot start the script\n");
        removeTempDir();
        std::exit(2);
    }
    if (child == 0) {
        sigprocmask(SIG_UNBLOCK, &ending, nullptr);
        return;
    }
    scriptChild = child;
    struct sigaction passOn {};
    passOn.sa_handler = passSignalOn;
    sigemptyset(&passOn.sa_mask);
    for (int sig : ENDING_SIGNALS)
        sigaction(sig, &passOn, nullptr);
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    removeTempDir();
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
}

std::string makeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnix-headless.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "quarnix-headless: cannot create a temporary directory\n");
        std::exit(2);
    }
    return pattern;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarnix-headless SCRIPT   (- for standard input)\n");
        return 2;
    }
    std::string text = readScript(argv[1]);
    blockEndingSignals();
    tempDir = makeTempDir();
    runInChild();

    runner::ParseError error{};
    std::optional<std::vector<Command>> commands = runner::parseScript(text, tempDir, error);
    if (!commands)
        fail(error.line, error.why);

    // Everything up to start configures the run or queues answers.
    std::string program;
    LONG screenWidth = 1024;
    LONG screenHeight = 768;
    std::vector<Command> earlyAnswers;
    const Command* library = nullptr;
    size_t start = 0;
    for (; (*commands)[start].kind != Kind::Start; ++start) {
        const Command& command = (*commands)[start];
        if (command.kind == Kind::Program) {
            program = command.text;
        } else if (command.kind == Kind::Library) {
            library = &command;
        } else if (command.kind == Kind::Screen) {
            screenWidth = command.a;
            screenHeight = command.b;
        } else if (command.kind == Kind::Sparse) {
            makeSparseFile(command);
        } else {
            earlyAnswers.push_back(command);
        }
    }
    if (program.empty()) {
        program = tempDir + "/quarnix.exe";
        printLine("program " + program);
        const std::string built = runnerDirectory() + "/quarnix.HLP";
        if (std::filesystem::exists(built))
            placeHelpLibrary(program, built, 0);
    }
    if (library)
        placeHelpLibrary(program, library->hasText ? std::optional<std::string>(library->text) : std::nullopt,
                         library->line);
    makePortable(program);

    pm::HeadlessDevice device(screenWidth, screenHeight);
    device.setLogSink(printLine);
    device.listenAsScreenReader(true);
    for (const Command& answer : earlyAnswers)
        queueAnswer(device, answer);

    const Command& startCommand = (*commands)[start];
    std::string fileArgument = startCommand.text;
    std::vector<char*> programArgs = {program.data()};
    if (startCommand.hasText)
        programArgs.push_back(fileArgument.data());
    programArgs.push_back(nullptr);

    Script script(device, std::move(*commands), start + 1);
    device.setIdleHook([&script] { return script.onIdle(); });
    pm::installDevice(&device);
    std::memset(&viewState, 0, sizeof viewState);
    int code = quarnixMain(static_cast<int>(programArgs.size() - 1), programArgs.data());
    printLine("exit " + std::to_string(code));

    script.finish();
    pm::installDevice(nullptr);
    std::fflush(stdout);
    removeTempDir();
    return 0;
}
