// The whole program on the headless device, driven by a fuzzer's input.
//
// Each input starts the program from nothing: a settings file, a document
// and the state of the files (modes, a second name, a directory that takes
// no new file, a file that changes while it loads, whether the program has
// root's powers) chosen by its first bytes, then one event after another
// (keys with Ctrl, Shift and Alt, typed bytes, clicks inside and outside
// the client, sizes, moves, minimise and restore, focus, menu commands,
// fonts set from outside, wheel turns, files dropped on the frame, answers
// for boxes, the About dialog and the file and font dialogs). After every
// event the loop runs until it is idle, and what must always hold, on the
// screen and in the files, is checked; a violation aborts with a line
// saying which.
//
// Input layout (every read past the end gives 0):
//   byte      bits 0-1: the document (0 none, 1 a file of the next word's
//             length modulo 2048, filled from a pattern byte, 2 a file that
//             does not exist, 3 a document of 4 GiB - 1 zero bytes, a
//             sparse file it refers to, with the events that would free,
//             replace or save it whole left out);
//             bit 2: a stored WINPOS follows (fl, x, y, cx, cy, 4 bytes each);
//             bit 3: a stored FONT follows (a text);
//             bit 4: an answer for the font dialog follows (as event 14
//             takes it), queued before the start, for the dialog the
//             program opens when it refuses a stored font it has;
//             bit 5: the files' state follows (a byte, below);
//             bit 6: the settings file is none the program can read: a
//             byte follows, its kind (below)
//   then what the bits ask for, in this order: the document's length and
//   pattern, WINPOS, FONT, the files' state, the settings file's kind, the
//   font dialog's answer;
//   then events, each an opcode byte and its arguments (see runEvent).
//
// The files' state, one byte (bits 0, 1, 3 and 5 act on a document file):
//   bit 0: the document is read-only (mode 0444);
//   bit 1: the document has a second name, a hard link beside it;
//   bit 2: the test directory, where the document and the files the file
//          dialog names lie, is not writable (mode 0555);
//   bit 3: the document is another user's (nobody's; when the tests run as
//          root);
//   bit 4: the program runs without the powers of root, so that modes bind
//          it as they bind any owner (see WithoutPrivileges);
//   bit 5: the document changes length when its load at the start begins,
//          as if another program cut or extended it: a word follows, the
//          new length modulo 2048.
// The settings file's kind, one byte modulo 6: a directory, a FIFO, a file
// larger than a settings file may be (16 MiB + 1 bytes), the settings the
// other bits make without permission to read them (mode 0000), another
// program's file, or a link to a file holding those settings.
//
// Index: choices the decoder offers; the run's files; the files' state;
// what must always hold; events, and the fuzzer's entry point.
#include "core/view_state.h"
#include "engine/document.h"
#include "platform/inspect.h"
#include "resources/resources.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/privileges.h"
#include "tests/support/program_session.h"
#include "tests/support/sparse_document.h"
#include "tests/support/test_files.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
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
std::string secondNamePath() { return testDirectory() + "/second-name.bin"; }
std::string otherPath() { return testDirectory() + "/other.bin"; }

// A path of 250 characters, which fits the file dialog's record: the saved
// box shows it whole.
std::string longPathThatFits()
{
    const std::string directory = testDirectory() + "/";
    return directory + std::string(std::max<std::size_t>(250, directory.size() + 1) - directory.size(), 'y');
}

// Paths the file dialog answers with: the document itself, another file,
// files that do not exist yet, a directory, a place that cannot exist, a
// path longer than the dialog's buffer holds, nothing at all, and a long
// path that fits.
std::vector<std::string> dialogPaths()
{
    return {documentPath(),
            otherPath(),
            testDirectory() + "/new-a.bin",
            testDirectory() + "/new-b.bin",
            testDirectory(),
            "/nonexistent-directory/file.bin",
            testDirectory() + "/" + std::string(300, 'x'),
            "",
            longPathThatFits()};
}

// Each input starts from the same files: the other file, and a cache
// directory for the copies of old bytes that a save in place keeps while
// the test directory takes no new file.
void resetFiles()
{
    namespace fs = std::filesystem;
    fs::permissions(testDirectory(), fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(testDirectory()))
        fs::remove_all(entry.path());
    writeFileAt(otherPath(), Bytes{0x4F, 0x54, 0x48, 0x45, 0x52});
    const std::string cache = testDirectory() + "/cache";
    fs::create_directory(cache);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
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

// --- The files' state ------------------------------------------------------------

enum FileStateBit : std::uint8_t {
    READ_ONLY = 0x01,
    SECOND_NAME = 0x02,
    LOCKED_DIRECTORY = 0x04,
    OTHER_OWNER = 0x08,
    WITHOUT_PRIVILEGES = 0x10,
    LENGTH_CHANGES = 0x20,
};

constexpr uid_t NOBODY = 65534;

// What a file or a directory is, as far as writing to it would change it.
struct Fingerprint {
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprintOf(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return {};
    return {info.st_ino, info.st_mode, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// The document's length once its load at the start begins, and the file
// it is changed through: opened before the modes are set, as another
// program holding it open would change it whatever they are.
struct LengthChange {
    off_t length = 0;
    int fd = -1;
    bool pending = false;  // the load has not begun
    bool happened = false;  // in the step that ran it: the length is another now
};
LengthChange lengthChange;

// The files of the test directory as first seen in the run.
struct FileSeen {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    std::optional<Bytes> unwritable;  // the bytes of a file the program may not write
};
std::map<std::string, FileSeen> filesSeen;

// Sets the document file and the test directory up as the files' state
// asks; the directory last, as the link needs it writable.
void applyFileState(std::uint8_t state, bool documentFile)
{
    const std::string document = documentPath();
    if (documentFile) {
        if (state & SECOND_NAME)
            expect(link(document.c_str(), secondNamePath().c_str()) == 0, "cannot give the document a second name");
        if ((state & OTHER_OWNER) && geteuid() == 0)
            expect(chown(document.c_str(), NOBODY, NOBODY) == 0, "cannot give the document to another user");
        if (state & READ_ONLY)
            expect(chmod(document.c_str(), 0444) == 0, "cannot make the document read-only");
    }
    if (state & LOCKED_DIRECTORY)
        expect(chmod(testDirectory().c_str(), 0555) == 0, "cannot lock the test directory");
}

// The title the program shows while it reads a file.
bool isLoadingTitle(const std::string& line)
{
    static const std::string loading = std::string("title ") + APP_NAME + " - loading File...";
    return line == loading;
}

// Called for every line the device records: the title the program shows
// while it reads a file is the moment the file changes length.
void changeLengthWhileLoading(const std::string& line)
{
    if (!lengthChange.pending || !isLoadingTitle(line))
        return;
    lengthChange.pending = false;
    struct stat info {};
    const bool other = fstat(lengthChange.fd, &info) == 0 && info.st_size != lengthChange.length;
    expect(ftruncate(lengthChange.fd, lengthChange.length) == 0, "cannot change the document's length");
    lengthChange.happened = other;
    // The program did not write them: what it may not write is what they
    // hold now.
    for (const std::string& name : {documentPath(), secondNamePath()})
        if (const auto seen = filesSeen.find(name); seen != filesSeen.end() && seen->second.unwritable)
            seen->second.unwritable = readFileBytes(name);
}

enum SettingsKind {
    SETTINGS_DIRECTORY,
    SETTINGS_FIFO,
    SETTINGS_TOO_LARGE,
    SETTINGS_NO_PERMISSION,
    SETTINGS_FOREIGN,
    SETTINGS_LINK,
    SETTINGS_KINDS
};
constexpr off_t TOO_LARGE_SETTINGS = 16 * 1024 * 1024 + 1;
const std::string FOREIGN_SETTINGS = "[Quarnix]\nFONT=12.Terminus\n";

// A settings file the program cannot read or must not write, and what it
// was before the start (with the file a link there names): the program
// must leave them as they are.
struct KeptSettings {
    std::vector<std::pair<std::string, Fingerprint>> files;
};
std::optional<KeptSettings> keptSettings;

// Makes the settings file of the given kind; one that the program may read
// after all (without permission, to root's powers) is left out of the check.
void makeSettings(unsigned kind, const std::string& text, const std::string& path)
{
    bool made = true;
    // Beside the settings file: the test directory may be locked by now.
    const std::string linked = std::filesystem::path(path).replace_filename("linked-settings").string();
    switch (kind) {
    case SETTINGS_DIRECTORY:
        made = mkdir(path.c_str(), 0700) == 0;
        break;
    case SETTINGS_FIFO:
        made = mkfifo(path.c_str(), 0600) == 0;
        break;
    case SETTINGS_TOO_LARGE:
        writeFileAt(path, Bytes(text.begin(), text.end()));
        made = truncate(path.c_str(), TOO_LARGE_SETTINGS) == 0;
        break;
    case SETTINGS_FOREIGN:
        writeFileAt(path, Bytes(FOREIGN_SETTINGS.begin(), FOREIGN_SETTINGS.end()));
        break;
    case SETTINGS_LINK:
        writeFileAt(linked, Bytes(text.begin(), text.end()));
        made = symlink(linked.c_str(), path.c_str()) == 0;
        break;
    default:
        writeFileAt(path, Bytes(text.begin(), text.end()));
        made = chmod(path.c_str(), 0) == 0;
        break;
    }
    expect(made, "cannot make the settings file " + path);
    const int fd = kind == SETTINGS_NO_PERMISSION ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd >= 0) {
        close(fd);
        return;
    }
    keptSettings = KeptSettings{{{path, fingerprintOf(path)}}};
    if (kind == SETTINGS_LINK)
        keptSettings->files.emplace_back(linked, fingerprintOf(linked));
}

// The document of 4 GiB belongs to its SparseDocument, and saving it would
// write 4 GiB: with it, the events that would replace or save it are left
// out. What stays is the view, overtyping and Delete, which is what that
// document is there for.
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
    expect(vs.docBuffer != nullptr, "a document of " + std::to_string(vs.docLength) + " bytes has none");
    expect(vs.docBuffer->length() == vs.docLength, "docLength is not the document's length");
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
        const std::uint64_t offset = vs.topOffset + r * std::uint64_t{vs.bytesPerLine};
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
        BYTE bytes[152] = {};
        expect(vs.docBuffer->read(offset, bytes, present).done == present, where + " cannot be read");
        for (std::size_t i = 0; i < present; ++i) {
            const std::size_t at = 1 + digits + 1 + 3 * i + 2 * (i / 8) + 1;
            const int high = at + 1 < row.size() ? hexDigit(row[at]) : -1;
            const int low = at + 1 < row.size() ? hexDigit(row[at + 1]) : -1;
            expect(high >= 0 && low >= 0 && high * 16 + low == bytes[i],
                   where + " shows byte " + std::to_string(i) + " wrong");
        }
    }
}

// The path a file dialog's line says was chosen ("filedlg open|saveas
// INITIAL -> PATH"); after a cancel or a refusal it names no file.
std::string chosenPath(const std::string& line)
{
    const std::size_t arrow = line.rfind(" -> ");
    return arrow == std::string::npos ? std::string() : line.substr(arrow + 4);
}

bool isSaveFailure(const std::string& line)
{
    return line.starts_with("box ") &&
           (line.find("|  cannot save File|") != std::string::npos ||
            line.find("|  Error saving File|") != std::string::npos);
}

// Whether the program may open `path` for writing, as a save does.
bool mayWrite(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// A save that reported success wrote what the document holds, to the whole
// path it was given (every path comes from the file dialog's answers). A
// save that failed had a reason: a file that may be opened for writing,
// with room on the disk, is saved, in place when its directory takes no new
// file. It went to the path chosen last in the step, else to the name the
// document had before it.
void checkSaves(ProgramSession& session, std::size_t logFrom, const std::string& nameBefore)
{
    const auto& log = session.device().log();
    const std::vector<std::string> paths = dialogPaths();
    const std::string saved = "box Quarnix|  saved  ";
    std::string target = nameBefore;
    for (std::size_t i = logFrom; i < log.size(); ++i) {
        const std::string& line = log[i];
        if (line.starts_with("filedlg saveas "))
            target = chosenPath(line);
        if (isSaveFailure(line))
            expect(!mayWrite(target), "the save to " + target + " failed, though the file may be written");
        if (!line.starts_with(saved))
            continue;
        const std::string path = line.substr(saved.size(), line.rfind('|') - saved.size());
        expect(std::find(paths.begin(), paths.end(), path) != paths.end(), "the saved box cuts its path: " + path);
        expect(readFileBytes(path) == session.document(), "the file saved as " + path + " differs");
    }
}

// After a load that did not get the file whole (fewer bytes read than the
// document's length, or a file that changed length meanwhile) the document
// has no name: the zeros that stand for the bytes not read must never be
// saved over them unasked. The document's file then keeps its bytes until
// the user chooses it in a file dialog.
std::optional<Bytes> unreadFile;

void checkLoads(ProgramSession& session, std::size_t logFrom)
{
    const ViewState& vs = viewState;
    const auto& log = session.device().log();
    bool loaded = false;
    for (std::size_t i = logFrom; i < log.size(); ++i) {
        if (log[i].starts_with("filedlg ") && chosenPath(log[i]) == documentPath())
            unreadFile.reset();
        loaded = loaded || isLoadingTitle(log[i]);
    }
    if (unreadFile)
        expect(readFileBytes(documentPath()) == *unreadFile,
               "the document's file was written over after a load that did not get it whole");
    const bool changed = std::exchange(lengthChange.happened, false);
    if (!loaded || (vs.loadedLength >= vs.docLength && !changed))
        return;
    expect(vs.fileName[0] == '\0', "a load that got " + std::to_string(vs.loadedLength) + " of " +
                                       std::to_string(vs.docLength) + " bytes" +
                                       (changed ? " of a file that changed length" : "") + " kept the name " +
                                       vs.fileName);
    if (changed)
        unreadFile = readFileBytes(documentPath());
}

// Every file in the test directory keeps its mode and owner, whatever is
// saved over it, and one the program may not write keeps its bytes too
// (both as first seen). No file there is named by a cut of a longer path
// the file dialog answered, and the document's second name shows what its
// first one does.
void checkFiles()
{
    const std::vector<std::string> answers = dialogPaths();
    for (const auto& entry : std::filesystem::directory_iterator(testDirectory())) {
        const std::string path = entry.path().string();
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        for (const std::string& answer : answers)
            expect(answer.size() <= path.size() || !answer.starts_with(path),
                   "a file is named by a cut of the answered path " + answer);
        const Bytes bytes = readFileBytes(path);
        const FileSeen now{info.st_mode, info.st_uid, info.st_gid,
                           mayWrite(path) ? std::nullopt : std::optional(bytes)};
        const FileSeen& first = filesSeen.try_emplace(path, now).first->second;
        expect(now.mode == first.mode && now.uid == first.uid && now.gid == first.gid,
               path + " changed its mode or owner");
        expect(!first.unwritable || bytes == *first.unwritable, path + ", which the program may not write, changed");
    }
    if (std::filesystem::exists(secondNamePath()))
        expect(readFileBytes(secondNamePath()) == readFileBytes(documentPath()),
               "the document's second name shows other bytes than its first");
}

// A pump that met the box limit is a loop of boxes: no input of a person
// can show that many, the font dialog the program insists on included,
// which Cancel ends.
void checkBoxLoop(ProgramSession& session)
{
    if (!session.boxLoop())
        return;
    const auto& log = session.device().log();
    violated("a loop of boxes, the last \"" + log.back() + "\"");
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

// After a step that began at `logFrom` in the log, the document then named
// `nameBefore`.
void checkAll(ProgramSession& session, std::size_t logFrom, const std::string& nameBefore)
{
    checkBoxLoop(session);
    checkFiles();
    if (!session.running())
        return;
    checkDocument();
    checkLineBuffer();
    checkLayout();
    checkCursor(session);
    checkScreen(session);
    checkSaves(session, logFrom, nameBefore);
    checkLoads(session, logFrom);
}

// The settings file the program could not read or must not write is as it
// was once the program has ended.
void checkSettingsKept()
{
    if (keptSettings)
        for (const auto& [path, before] : keptSettings->files)
            expect(fingerprintOf(path) == before, "the settings file the program could not read or own, " + path +
                                                      ", was written");
}

// --- Events -------------------------------------------------------------------

void pressKey(ProgramSession& session, FuzzInput& in)
{
    const USHORT vk = KEYS[in.choice(std::size(KEYS))];
    const USHORT modifiers = static_cast<USHORT>(in.byte() & (KC_CTRL | KC_SHIFT | KC_ALT));
    if (sparseDocument && (vk == VK_F2 || vk == VK_F3))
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
    resetFiles();
    SessionOptions options;
    const unsigned documentKind = flags & 0x03;
    if (documentKind == 1) {
        const std::size_t length = in.word() % 2048;
        writeFileAt(documentPath(), patterned(length, in.byte()));
    }
    if (documentKind == 1 || documentKind == 2)
        options.args = {documentPath()};
    options.iniText = settingsFrom(in, flags);
    const std::uint8_t fileState = (flags & 0x20) ? in.byte() : 0;
    lengthChange = {};
    if (fileState & LENGTH_CHANGES) {
        lengthChange.length = in.word() % 2048;
        if (documentKind == 1) {
            lengthChange.fd = open(documentPath().c_str(), O_WRONLY | O_CLOEXEC);
            lengthChange.pending = lengthChange.fd >= 0;
        }
    }
    keptSettings.reset();
    if (flags & 0x40) {
        const unsigned kind = static_cast<unsigned>(in.choice(SETTINGS_KINDS));
        options.makeSettings = [kind, text = options.iniText](const std::string& path) {
            makeSettings(kind, text, path);
        };
    }
    applyFileState(fileState, documentKind == 1);
    if (flags & 0x10)
        options.beforeStart = [&in](pm::HeadlessDevice& device) { queueFontAnswer(device, in); };
    options.onLog = changeLengthWhileLoading;

    {
        std::optional<WithoutPrivileges> withoutPrivileges;
        if (fileState & WITHOUT_PRIVILEGES)
            withoutPrivileges.emplace();
        filesSeen.clear();
        unreadFile.reset();
        checkFiles();

        ProgramSession session(options);
        running = &session;
        // Only the load at the start is the document's for certain.
        lengthChange.pending = false;
        checkAll(session, 0, "");
        checkStart(session);
        // Given back before the session ends and frees the document.
        std::optional<SparseDocument> largest;
        sparseDocument = documentKind == 3 && session.running();
        if (sparseDocument) {
            largest.emplace(session, LARGEST_DOCUMENT);
            checkAll(session, 0, "");
        }
        while (!in.empty() && session.running()) {
            const std::size_t logFrom = session.device().log().size();
            const std::string nameBefore = viewState.fileName;
            runEvent(session, in);
            session.pump();
            checkAll(session, logFrom, nameBefore);
        }
        if (std::getenv("PROGRAM_FUZZ_SHOW_LOG"))
            for (const std::string& line : session.device().log())
                std::printf("  %s\n", line.c_str());
        largest.reset();
        session.end();
        checkSettingsKept();
        running = nullptr;
    }
    if (lengthChange.fd >= 0)
        close(lengthChange.fd);
    std::filesystem::permissions(testDirectory(), std::filesystem::perms::owner_all);
    return 0;
}
