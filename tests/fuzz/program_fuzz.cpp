// The whole program on the headless device, driven by a fuzzer's input.
//
// Each input starts the program from nothing: a settings file and a
// document chosen by its first bytes, then one event after another (keys
// with Ctrl, Shift and Alt, typed bytes, clicks inside and outside the
// client, sizes, moves, minimise and restore, focus, menu commands, fonts
// set from outside, wheel turns, files dropped on the frame, answers for
// boxes, the About dialog and the file and font dialogs). After
// every event the loop runs until it is idle, and what must always hold is
// checked; a violation aborts with a line saying which.
//
// Input layout (every read past the end gives 0):
//   byte      bits 0-1: the document (0 none, 1 a file of the next word's
//             length modulo 2048, filled from a pattern byte, 2 a file that
//             does not exist, 3 the largest document, 4 GiB - 1 zero bytes
//             in reserved address space, with the events that would free,
//             replace, save or shift it whole left out);
//             bit 2: a stored WINPOS follows (fl, x, y, cx, cy, 4 bytes each);
//             bit 3: a stored FONT follows (a text);
//             bit 4: an answer for the font dialog follows (as event 14
//             takes it), queued before the start, for the dialog the
//             program insists on when it refuses the stored font
//   then events, each an opcode byte and its arguments (see runEvent).
#include "core/view_state.h"
#include "platform/inspect.h"
#include "support/program_session.h"
#include "support/sparse_document.h"
#include "support/test_files.h"
#include "tests/fuzz/fuzz_input.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr ULONG LARGEST_DOCUMENT = 0xFFFFFFFFu;

// The session of the input being run, whose log tells what led to a
// violation.
ProgramSession* running = nullptr;

[[noreturn]] void violated(const std::string& what)
{
    if (running != nullptr) {
        const auto& log = running->device().log();
        std::fprintf(stderr, "program_fuzz: what a person saw last:\n");
        for (std::size_t i = log.size() > 30 ? log.size() - 30 : 0; i < log.size(); ++i)
            std::fprintf(stderr, "  %s\n", log[i].c_str());
    }
    std::fprintf(stderr, "program_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void expect(bool holds, const std::string& what)
{
    if (!holds)
        violated(what);
}

// --- Choices the decoder offers --------------------------------------------

constexpr USHORT KEYS[] = {
    VK_LEFT,   VK_RIGHT,  VK_UP,        VK_DOWN,   VK_HOME,   VK_END,   VK_PAGEUP, VK_PAGEDOWN,
    VK_TAB,    VK_BACKTAB, VK_BACKSPACE, VK_DELETE, VK_INSERT, VK_ENTER, VK_NEWLINE, VK_SPACE,
    VK_ESC,    VK_F1,     VK_F2,        VK_F3,     VK_F8,     VK_F10,
};

constexpr USHORT COMMANDS[] = {
    IDM_NEW,      IDM_OPEN,      IDM_SAVE,         IDM_SAVEAS,    IDM_FONT,        IDM_ASCIITABLE,
    IDM_EXIT,     IDM_HELP,      IDM_ABOUT,        IDM_FILE,      IDM_OPTIONS,     IDM_HELPINDEX,
    IDM_HELPGENERAL, IDM_HELPKEYS, IDM_HELPCONTENTS, IDM_HELPUSING,
};

// Fonts set on the client from outside: usable ones, refused ones (a
// proportional face, an outline face, an unknown face), texts that do not
// parse, and texts too long to keep.
std::string longFontText()
{
    std::string text = "10.System Monospaced";
    while (text.size() < 100)
        text += ".Bold";
    return text;
}

const std::vector<std::string>& fontTexts()
{
    static const std::vector<std::string> texts = {
        "10.System Monospaced",
        "12.Terminus",
        "12.Terminus.Bold",
        "10.System Monospaced.Italic.Bold",
        "10.System Monospaced.Italic.Underscore.Strikeout.Bold.Outline",
        "12.DejaVu Sans",
        "12.DejaVu Sans Mono",
        "10.NoSuchFace",
        "1000.System Monospaced",
        "Terminus",
        "",
        longFontText(),
    };
    return texts;
}

const char* const DIALOG_FACES[] = {"System Monospaced", "Terminus", "DejaVu Sans", "DejaVu Sans Mono", "Fixed"};

// Answers for the next box or dialog (the About dialog among them): a
// button (OK, Cancel, Yes, No), Escape, the system menu's Close, or failing
// to be shown at all.
using Answer = pm::HeadlessDevice::Answer;
const Answer ANSWERS[] = {
    {Answer::Kind::Button, MBID_OK}, {Answer::Kind::Button, MBID_CANCEL}, {Answer::Kind::Button, MBID_YES},
    {Answer::Kind::Button, MBID_NO}, {Answer::Kind::Escape, 0},           {Answer::Kind::Close, 0},
    {Answer::Kind::Fail, 0},
};

constexpr LONG EXTREMES[] = {0, 1, -1, 32767, 32768, 100000, std::numeric_limits<LONG>::max(),
                             std::numeric_limits<LONG>::min()};

// --- The run's files ----------------------------------------------------------

std::string documentPath() { return testDirectory() + "/document.bin"; }

// Paths the file dialog answers with: the document itself, another file,
// files that do not exist yet, a directory, a place that cannot exist, a
// path longer than the dialog's buffer holds, and nothing at all.
std::vector<std::string> dialogPaths()
{
    static const std::string other = [] {
        const std::string path = testDirectory() + "/other.bin";
        writeFileAt(path, Bytes{0x4F, 0x54, 0x48, 0x45, 0x52});
        return path;
    }();
    return {documentPath(),
            other,
            testDirectory() + "/new-a.bin",
            testDirectory() + "/new-b.bin",
            testDirectory(),
            "/nonexistent-directory/file.bin",
            testDirectory() + "/" + std::string(300, 'x'),
            ""};
}

Bytes patterned(std::size_t length, std::uint8_t seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<BYTE>(seed * (i + 1) + (i >> 4));
    return bytes;
}

// The settings file the program finds at start.
std::string settingsFrom(FuzzInput& in, std::uint8_t flags)
{
    if (!(flags & 0x0C))
        return {};
    SWP swp{};
    if (flags & 0x04) {
        swp.fl = in.dword();
        swp.x = in.signedDword();
        swp.y = in.signedDword();
        swp.cx = in.signedDword();
        swp.cy = in.signedDword();
    }
    const std::string font = (flags & 0x08) ? in.text() : std::string();
    return profileBytes([&](HINI profile) {
        if (flags & 0x04)
            PrfWriteProfileData(profile, "Quarnix", "WINPOS", &swp, sizeof swp);
        if (flags & 0x08)
            PrfWriteProfileString(profile, "Quarnix", "FONT", font.c_str());
    });
}

// The largest document lives in address space the program must not free
// (see SparseDocument), and shifting or saving 4 GiB takes the whole of it:
// with it, the events that would do so are left out. What stays is the view
// and overtyping, which is what that document is there for.
bool sparseDocument = false;

// --- What must always hold ----------------------------------------------------

bool frameMinimized(ProgramSession& session)
{
    SWP swp{};
    WinQueryWindowPos(session.frame(), &swp);
    return (swp.fl & SWP_MINIMIZE) != 0;
}

void checkDocument()
{
    const ViewState& vs = viewState;
    if (vs.docLength == 0)
        return;
    expect(vs.docBuffer != nullptr, "a document of " + std::to_string(vs.docLength) + " bytes has no block");
    expect(sparseDocument || malloc_usable_size(vs.docBuffer) >= vs.docLength, "the document is longer than its block");
}

void checkLineBuffer()
{
    const ViewState& vs = viewState;
    if (vs.lineBuffer == nullptr) {
        expect(vs.lineBufferSize == 0, "no line buffer, but a size is recorded");
        return;
    }
    expect(malloc_usable_size(vs.lineBuffer) >= vs.lineBufferSize, "the line buffer is smaller than its size");
}

void checkLayout()
{
    const ViewState& vs = viewState;
    expect(vs.bytesPerLine >= 8 && vs.bytesPerLine <= 152 && vs.bytesPerLine % 8 == 0,
           "bytesPerLine " + std::to_string(vs.bytesPerLine));
    expect(vs.groupCount == vs.bytesPerLine / 8, "the column table is not the one for bytesPerLine");
    expect(vs.columnTable[0] == vs.addressDigits + 3, "the column table is not the one for the address width");
}

// The cursor stands on a cell of the client's grid: a whole column from the
// left edge up to the partly visible one, a whole line from the top one up
// to the one below the last whole line (a click into the bottom margin
// picks it); and the window system shows it there, one cell in size. This
// holds for a client of at least one line that the program has measured: a
// frame restored to the 0 x 0 client it had while minimised gets no WM_SIZE.
void checkCursor(ProgramSession& session)
{
    const ViewState& vs = viewState;
    const LONG w = vs.charWidth;
    const LONG h = vs.charHeight;
    const LONG clientHeight = vs.clientHeight;
    if (w <= 0 || h <= 0 || frameMinimized(session))
        return;
    const LONG lines = (clientHeight - vs.descender) / h;
    if (lines < 1 || lines != vs.linesPerPage)
        return;
    const std::string at = " (cursor " + std::to_string(vs.cursorX) + "," + std::to_string(vs.cursorY) +
                           ", client " + std::to_string(vs.clientWidth) + "x" + std::to_string(clientHeight) + ")";
    expect(vs.cursorX >= 0 && vs.cursorX % w == 0 && vs.cursorX < vs.clientWidth, "cursor column off the grid" + at);
    const LONG fromTop = clientHeight - vs.descender - vs.cursorY;
    expect(fromTop % h == 0 && fromTop / h >= 1 && fromTop / h <= vs.linesPerPage + 1, "cursor row off the grid" + at);
    const pm::inspect::CursorState shown = pm::inspect::cursor(session.client());
    if (shown.exists) {
        expect(shown.x == vs.cursorX && shown.y == vs.cursorY, "the cursor is shown elsewhere" + at);
        expect(shown.cx == w && shown.cy == h, "the cursor is not one cell in size" + at);
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Every row shown is the line of the document at its offset: the offset
// column and the bytes in hexadecimal. Rows past the end are empty.
void checkScreen(ProgramSession& session)
{
    const ViewState& vs = viewState;
    if (vs.charHeight <= 0 || frameMinimized(session))
        return;
    const std::vector<std::string> rows = session.screen();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::uint64_t offset = std::uint64_t{vs.topOffset} + r * std::uint64_t{vs.bytesPerLine};
        const std::string& row = rows[r];
        const std::string where = "row " + std::to_string(r) + " \"" + row + "\"";
        if (offset >= vs.docLength) {
            expect(row.empty(), where + " shows a line past the end of the document");
            continue;
        }
        std::size_t digits = 0;
        std::uint64_t shown = 0;
        while (1 + digits < row.size() && hexDigit(row[1 + digits]) >= 0)
            shown = shown * 16 + static_cast<std::uint64_t>(hexDigit(row[1 + digits++]));
        expect(row.size() > 1 && row[0] == ' ' && digits > 0 && shown == offset, where + " has the wrong offset");
        const std::uint64_t present = std::min<std::uint64_t>(vs.bytesPerLine, vs.docLength - offset);
        for (std::size_t i = 0; i < present; ++i) {
            const std::size_t at = 1 + digits + 1 + 3 * i + 2 * (i / 8) + 1;
            const int high = at + 1 < row.size() ? hexDigit(row[at]) : -1;
            const int low = at + 1 < row.size() ? hexDigit(row[at + 1]) : -1;
            expect(high >= 0 && low >= 0 && high * 16 + low == vs.docBuffer[offset + i],
                   where + " shows byte " + std::to_string(i) + " wrong");
        }
    }
}

// A save that reported success wrote what the document holds.
void checkSaves(ProgramSession& session, std::size_t logFrom)
{
    const auto& log = session.device().log();
    const std::string saved = "box Quarnix|  saved  ";
    for (std::size_t i = logFrom; i < log.size(); ++i) {
        if (!log[i].starts_with(saved))
            continue;
        const std::string path = log[i].substr(saved.size(), log[i].rfind('|') - saved.size());
        expect(readFileBytes(path) == session.document(), "the file saved as " + path + " differs");
    }
}

// A pump that met the box limit is a loop of boxes, unless every box of it
// was the font dialog that the program insists on when no font was ever
// accepted, cancelled by its default answer: a person would choose a font
// there, and an input that never does ends here.
void checkBoxLoop(ProgramSession& session, std::size_t logFrom)
{
    if (!session.boxLoop())
        return;
    const auto& log = session.device().log();
    const auto boxes = std::count_if(log.begin() + static_cast<std::ptrdiff_t>(logFrom), log.end(),
                                     [](const std::string& line) { return line.starts_with("box "); });
    expect(boxes < 20, "a loop of boxes: " + std::to_string(boxes) + " boxes, the last \"" + log.back() + "\"");
}

// Started, the program shows its window with at least one line of text,
// whatever the settings file held.
void checkStart(ProgramSession& session)
{
    if (!session.running())
        return;
    const ViewState& vs = viewState;
    SWP swp{};
    WinQueryWindowPos(session.frame(), &swp);
    expect((swp.fl & SWP_SHOW) && !(swp.fl & SWP_MINIMIZE), "the window does not show after the start");
    expect(vs.charHeight > 0 && vs.linesPerPage >= 1 && vs.clientHeight >= vs.charHeight + vs.descender &&
               vs.clientWidth >= vs.charWidth,
           "the window shows no line after the start (client " + std::to_string(vs.clientWidth) + "x" +
               std::to_string(vs.clientHeight) + ")");
}

void checkAll(ProgramSession& session, std::size_t logFrom)
{
    checkBoxLoop(session, logFrom);
    if (!session.running())
        return;
    checkDocument();
    checkLineBuffer();
    checkLayout();
    checkCursor(session);
    checkScreen(session);
    checkSaves(session, logFrom);
}

// --- Events -------------------------------------------------------------------

void pressKey(ProgramSession& session, FuzzInput& in)
{
    const USHORT vk = KEYS[in.choice(std::size(KEYS))];
    const USHORT modifiers = static_cast<USHORT>(in.byte() & (KC_CTRL | KC_SHIFT | KC_ALT));
    if (sparseDocument && (vk == VK_DELETE || vk == VK_F2 || vk == VK_F3))
        return;
    session.device().pressKey(vk, modifiers);
}

void menuCommand(ProgramSession& session, FuzzInput& in)
{
    const std::uint8_t pick = in.byte();
    const USHORT id = pick < 240 ? COMMANDS[pick % std::size(COMMANDS)] : in.word();
    const bool keepsTheDocument = id != IDM_NEW && id != IDM_OPEN && id != IDM_SAVE && id != IDM_SAVEAS &&
                                  id != IDM_ASCIITABLE && id != IDM_EXIT;
    if (sparseDocument && !keepsTheDocument)
        return;
    session.device().command(id);
}

// Mostly sizes a screen can show: a size past the frame limits asks for a
// surface of 256 MiB, and inputs full of them would take all the time. So
// an extreme takes two bytes, 0xFF and which one.
LONG sizeValue(FuzzInput& in)
{
    if (in.byte() == 0xFF)
        return EXTREMES[in.choice(std::size(EXTREMES))];
    return in.word() % 2048;
}

void queueFontAnswer(pm::HeadlessDevice& device, FuzzInput& in)
{
    using FontAnswer = pm::HeadlessDevice::FontAnswer;
    switch (in.choice(4)) {
    case 0:
        device.queueFontAnswer(FontAnswer::Cancel);
        break;
    case 1:
        device.queueFontAnswer(FontAnswer::Fail);
        break;
    default: {
        pm::FontChoice font;
        font.faceName = DIALOG_FACES[in.choice(std::size(DIALOG_FACES))];
        font.pointSize = in.byte() % 40;
        font.selection = static_cast<USHORT>(in.byte() & (FATTR_SEL_ITALIC | FATTR_SEL_UNDERSCORE |
                                                         FATTR_SEL_STRIKEOUT | FATTR_SEL_BOLD | FATTR_SEL_OUTLINE));
        device.queueFontAnswer(FontAnswer::Ok, font);
        break;
    }
    }
}

void queueFileAnswer(ProgramSession& session, FuzzInput& in)
{
    const std::vector<std::string> paths = dialogPaths();
    const std::size_t pick = in.choice(paths.size() + 1);
    if (pick == paths.size())
        session.device().queueFileAnswer(std::nullopt);
    else
        session.device().queueFileAnswer(paths[pick]);
}

void setFont(ProgramSession& session, FuzzInput& in)
{
    const std::uint8_t pick = in.byte();
    const std::vector<std::string>& texts = fontTexts();
    session.device().dropFont(pick < 200 ? texts[pick % texts.size()] : in.text());
}

// Mostly a few notches either way; an extreme takes two bytes, 0xFF and
// which one.
LONG wheelNotches(FuzzInput& in)
{
    const std::uint8_t pick = in.byte();
    if (pick == 0xFF)
        return EXTREMES[in.choice(std::size(EXTREMES))];
    return static_cast<LONG>(pick % 16) - 8;
}

// A dropped file opens as Open opens it, so it is one of the file dialog's
// paths.
void dropFile(ProgramSession& session, FuzzInput& in)
{
    const std::vector<std::string> paths = dialogPaths();
    const std::string& path = paths[in.choice(paths.size())];
    if (!sparseDocument)
        session.device().dropFile(path);
}

// One event from the input, handed to the device; the caller then runs the
// loop until it is idle.
void runEvent(ProgramSession& session, FuzzInput& in)
{
    pm::HeadlessDevice& device = session.device();
    const ViewState& vs = viewState;
    // The wheel and the drop came last, as opcodes 16 and 17 of every 32:
    // every other byte means what it meant before, so that the stored inputs
    // still tell the same stories.
    const std::size_t op = in.choice(32);
    switch (op == 16 || op == 17 ? op : op % 16) {
    case 0:
    case 1:
        pressKey(session, in);
        break;
    case 2:
    case 3:
        device.typeChar(in.byte());
        break;
    case 4: {
        const LONG x = in.byte() * std::max<LONG>(vs.clientWidth, 1) / 256;
        const LONG y = in.byte() * std::max<LONG>(vs.clientHeight, 1) / 256;
        device.click(x, y);
        break;
    }
    case 5:
        device.click(in.signedWord(), in.signedWord());
        break;
    case 6: {
        const LONG cx = sizeValue(in);
        device.sizeClientTo(cx, sizeValue(in));
        break;
    }
    case 7: {
        const LONG x = in.signedWord();
        device.moveFrameTo(x, in.signedWord());
        break;
    }
    case 8:
        if (in.byte() & 1)
            device.minimize();
        else
            device.restore();
        break;
    case 9:
        device.setFocus(in.byte() & 1);
        break;
    case 10:
        menuCommand(session, in);
        break;
    case 11:
        setFont(session, in);
        break;
    case 12:
        device.queueAnswer(ANSWERS[in.choice(std::size(ANSWERS))]);
        break;
    case 13:
        queueFileAnswer(session, in);
        break;
    case 14:
        queueFontAnswer(device, in);
        break;
    case 16:
        device.turnWheel(wheelNotches(in));
        break;
    case 17:
        dropFile(session, in);
        break;
    default:
        if (sparseDocument)
            in.byte();
        else if (in.byte() == 0xFF)
            device.endSession();
        else
            device.closeFrame();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    SessionOptions options;
    const unsigned documentKind = flags & 0x03;
    if (documentKind == 1) {
        const std::size_t length = in.word() % 2048;
        writeFileAt(documentPath(), patterned(length, in.byte()));
    }
    if (documentKind == 1 || documentKind == 2) {
        if (documentKind == 2)
            std::remove(documentPath().c_str());
        options.args = {documentPath()};
    }
    options.iniText = settingsFrom(in, flags);
    if (flags & 0x10)
        options.beforeStart = [&in](pm::HeadlessDevice& device) { queueFontAnswer(device, in); };

    ProgramSession session(options);
    running = &session;
    checkAll(session, 0);
    checkStart(session);
    // Given back before the session ends and frees the document.
    std::optional<SparseDocument> largest;
    sparseDocument = documentKind == 3 && session.running();
    if (sparseDocument) {
        largest.emplace(session, LARGEST_DOCUMENT);
        checkAll(session, 0);
    }
    while (!in.empty() && session.running()) {
        const std::size_t logFrom = session.device().log().size();
        runEvent(session, in);
        session.pump();
        checkAll(session, logFrom);
    }
    if (std::getenv("PROGRAM_FUZZ_SHOW_LOG"))
        for (const std::string& line : session.device().log())
            std::printf("  %s\n", line.c_str());
    running = nullptr;
    return 0;
}
