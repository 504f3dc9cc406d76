// Runs the real program on the headless device, a step at a time.
//
// Index: the session's directory and files beside the program path; making
// and ending a session; input and pumping, with the watch for a loop of
// boxes; what a person reads back (screen, title, boxes); placing the
// cursor; MessageLog and message names; the settings-file helpers and the
// options of a start on a file.
#include "tests/support/program_session.h"

#include "core/document.h"
#include "engine/document.h"
#include "shell/main.h"
#include "tests/support/test_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <stdexcept>

#include <strings.h>

namespace {

std::string makeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnix-session.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    return pattern;
}

// quarnix.exe keeps its settings in quarnix.INI and finds its help in
// quarnix.HLP beside it; a program whose name does not end in ".exe" has
// neither.
std::string besideProgram(const std::string& program, const char* extension)
{
    if (program.size() < 4 || strcasecmp(program.c_str() + program.size() - 4, ".exe") != 0)
        return {};
    return program.substr(0, program.size() - 4) + extension;
}

// The program has one view state and the layer one set of windows, so only
// one session can run at a time.
bool sessionActive = false;

// Once the program has ended, the layer is free for the next session.
int endSession()
{
    int code = endProgram();
    pm::installDevice(nullptr);
    sessionActive = false;
    return code;
}

// Enough Yes answers that every discard question of a teardown is answered.
constexpr int TEARDOWN_ANSWERS = 8;
// More boxes and dialogs than one input of any test asks for.
constexpr int BOX_LOOP_LIMIT = 200;

bool isBoxOrDialog(const std::string& line)
{
    return line.starts_with("box ") || line.starts_with("fontdlg ") || line.starts_with("filedlg ") ||
           line.starts_with("dialog ");
}

}  // namespace

std::string builtHelpLibrary() { return QUARNIX_BINARY_DIR "/quarnix.HLP"; }

ProgramSession::ProgramSession(SessionOptions options)
    : device_(options.screenWidth, options.screenHeight), dir_(makeTempDir())
{
    if (sessionActive) {
        std::filesystem::remove(dir_);
        throw std::logic_error("a ProgramSession is already running: end it before starting another");
    }
    sessionActive = true;
    argStorage_.push_back(path(options.programName));
    for (std::string& arg : options.args)
        argStorage_.push_back(std::move(arg));
    for (std::string& arg : argStorage_)
        argv_.push_back(arg.data());
    argv_.push_back(nullptr);

    const std::string settings = besideProgram(argStorage_.front(), ".INI");
    std::error_code ignored;
    if (options.makeSettings) {
        options.makeSettings(settings);
    } else if (!options.iniText.empty() || (options.portable && !settings.empty() &&
                                            !std::filesystem::exists(std::filesystem::symlink_status(settings, ignored)))) {
        std::ofstream ini(settings, std::ios::binary);
        ini << options.iniText;
    }
    // A program name the program derives no paths from gets no library.
    if (!options.helpLibrary.empty())
        std::filesystem::copy_file(options.helpLibrary, besideProgram(argStorage_.front(), ".HLP"), ignored);

    // WM_QUIT waits until the box that is open has gone; the queue then
    // ends before whatever would have opened the next one. A font dialog
    // that opens again and again while the client has no font ends only
    // with a usable font, so the default one is its answer.
    device_.setLogSink([this, onLog = std::move(options.onLog)](const std::string& line) {
        if (isBoxOrDialog(line) && ++boxesThisPump_ == BOX_LOOP_LIMIT) {
            boxLoop_ = true;
            WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr);
            device_.queueFontAnswer(pm::HeadlessDevice::FontAnswer::Ok, {"System Monospaced", 10, 0});
        }
        if (onLog)
            onLog(line);
    });
    if (options.beforeStart)
        options.beforeStart(device_);
    pm::installDevice(&device_);
    std::memset(&viewState, 0, sizeof viewState);
    running_ = true;
    startProgram(static_cast<int>(argStorage_.size()), argv_.data());
    pump();
}

ProgramSession::~ProgramSession()
{
    end();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void ProgramSession::end()
{
    if (running_) {
        for (int i = 0; i < TEARDOWN_ANSWERS; ++i)
            device_.queueBoxAnswer(MBID_YES);
        device_.closeFrame();
        pump();
    }
    if (running_) {
        WinPostMsg(client(), WM_QUIT, nullptr, nullptr);
        pump();
    }
    if (!ended_) {
        endSession();
        ended_ = true;
    }
}

std::string ProgramSession::path(std::string_view name) const
{
    return dir_ + "/" + std::string(name);
}

bool ProgramSession::pump()
{
    if (!running_)
        return false;
    boxesThisPump_ = 0;
    if (!pm::inspect::runUntilIdle(viewState.hab))
        running_ = false;
    return running_;
}

void ProgramSession::post(ULONG msg, MPARAM mp1, MPARAM mp2)
{
    WinPostMsg(client(), msg, mp1, mp2);
    pump();
}

void ProgramSession::key(USHORT vk, USHORT modifiers)
{
    device_.pressKey(vk, modifiers);
    pump();
}

void ProgramSession::type(std::string_view bytes)
{
    for (char byte : bytes) {
        device_.typeChar(static_cast<unsigned char>(byte));
        pump();
    }
}

void ProgramSession::click(LONG x, LONG y)
{
    device_.click(x, y);
    pump();
}

std::string ProgramSession::title() const
{
    char text[4096];
    WinQueryWindowText(frame(), sizeof text, text);
    return text;
}

ProgramSession::DocumentState ProgramSession::documentState() const
{
    return {document(), viewState.fileName, title(), viewState.modified};
}

void PrintTo(const ProgramSession::DocumentState& state, std::ostream* os)
{
    *os << state.document.size() << " bytes named \"" << state.fileName << "\", title \"" << state.title << "\", "
        << (state.modified ? "modified" : "unmodified");
}

std::vector<std::string> ProgramSession::boxes()
{
    const std::string unanswered = " (default)";
    std::vector<std::string> shown;
    for (std::string line : device_.log()) {
        if (line.rfind("box ", 0) != 0)
            continue;
        if (line.size() > unanswered.size() && line.ends_with(unanswered))
            line.erase(line.size() - unanswered.size());
        shown.push_back(line);
    }
    return shown;
}

std::vector<std::string> ProgramSession::screen() const
{
    std::vector<std::string> rows;
    const LONG lineHeight = viewState.charHeight;
    if (lineHeight <= 0)
        return rows;
    for (LONG baseline = viewState.clientHeight - lineHeight; baseline >= 0; baseline -= lineHeight) {
        std::string row = pm::inspect::textRow(client(), baseline);
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<BYTE> ProgramSession::document() const
{
    if (viewState.docBuffer == nullptr)
        return {};
    std::vector<BYTE> bytes(static_cast<std::size_t>(viewState.docLength));
    const engine::ReadResult read = viewState.docBuffer->read(0, bytes.data(), bytes.size());
    if (read.status != engine::ReadStatus::Ok)
        throw std::runtime_error("the document cannot be read whole");
    bytes.resize(static_cast<std::size_t>(read.done));
    return bytes;
}

void setDocumentBytes(const std::vector<BYTE>& bytes)
{
    ViewState& vs = viewState;
    releaseDocument();
    vs.docBuffer = new engine::Document();
    vs.docBuffer->insert(0, bytes);
    vs.docLength = vs.docBuffer->length();
}

void overwriteDocumentBytes(std::uint64_t offset, const std::vector<BYTE>& bytes)
{
    viewState.docBuffer->overwrite(offset, bytes);
}

// A close the user refuses (No to the discard question) leaves the program
// running; the result is then -1 and the session goes on.
int ProgramSession::close()
{
    if (running_) {
        device_.closeFrame();
        pump();
        if (running_)
            return -1;
    }
    if (ended_)
        return 0;
    ended_ = true;
    return endSession();
}

void placeCursor(LONG row, LONG column)
{
    ViewState& vs = viewState;
    vs.cursorX = column * vs.charWidth;
    vs.cursorY = vs.clientHeight - (row + 1) * vs.charHeight - vs.descender;
}

// --- MessageLog ------------------------------------------------------------

MessageLog::MessageLog(HWND window) : window_(window)
{
    pm::inspect::setMessageTrace([this](HWND hwnd, ULONG msg, MPARAM, MPARAM, pm::inspect::Delivery how) {
        if (hwnd != window_)
            return;
        switch (how) {
        case pm::inspect::Delivery::Sent:
            entries_.push_back({msg, sent});
            break;
        case pm::inspect::Delivery::Posted:
            entries_.push_back({msg, posted});
            break;
        case pm::inspect::Delivery::Dispatched:
            entries_.push_back({msg, dispatched});
            break;
        }
    });
}

MessageLog::~MessageLog()
{
    pm::inspect::setMessageTrace(nullptr);
}

MessageLog::Table MessageLog::posts() const
{
    Table result;
    for (const Entry& entry : entries_)
        if (entry.how == posted)
            result.push_back(entry);
    return result;
}

std::string messageName(ULONG msg)
{
    static const std::map<ULONG, const char*> names = {
        {WM_NULL, "WM_NULL"},
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_SIZE, "WM_SIZE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_HELP, "WM_HELP"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_QUIT, "WM_QUIT"},
        {WM_PRESPARAMCHANGED, "WM_PRESPARAMCHANGED"},
        {WM_SAVEAPPLICATION, "WM_SAVEAPPLICATION"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_BUTTON1DOWN, "WM_BUTTON1DOWN"},
        {WM_CHAR, "WM_CHAR"},
        {HM_QUERY_KEYS_HELP, "HM_QUERY_KEYS_HELP"},
        {UM_LOADFILE, "UM_LOADFILE"},
        {UM_APPLYFONT, "UM_APPLYFONT"},
        {UM_RELAYOUT, "UM_RELAYOUT"},
        {UM_LINEWIDTH, "UM_LINEWIDTH"},
        {UM_SAVEFILE, "UM_SAVEFILE"},
        {UM_SETCURSORPOS, "UM_SETCURSORPOS"},
        {UM_SCROLL, "UM_SCROLL"},
        {UM_MAKECURSOR, "UM_MAKECURSOR"},
        {UM_QUERYFONT, "UM_QUERYFONT"},
        {UM_INITHELP, "UM_INITHELP"},
        {UM_STARTUP, "UM_STARTUP"},
    };
    auto found = names.find(msg);
    if (found != names.end())
        return found->second;
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", msg);
    return number;
}

void PrintTo(const MessageLog::Entry& entry, std::ostream* os)
{
    static const char* const hows[] = {"sent", "posted", "dispatched"};
    *os << messageName(entry.msg) << ' ' << hows[entry.how];
}

std::string profileBytes(const std::function<void(HINI)>& write)
{
    const std::string path = testDirectory() + "/made.INI";
    std::filesystem::remove(path);
    HAB hab = WinInitialize(0);
    HINI profile = PrfOpenProfile(hab, path.c_str());
    write(profile);
    PrfCloseProfile(profile);
    WinTerminate(hab);
    std::string bytes = readFileText(path);
    std::filesystem::remove(path);
    return bytes;
}

std::optional<std::string> storedSetting(HAB hab, const std::string& path, const char* key)
{
    std::string value(4096, '\0');
    ULONG size = static_cast<ULONG>(value.size());
    HINI profile = PrfOpenProfile(hab, path.c_str());
    const BOOL found = PrfQueryProfileData(profile, "Quarnix", key, value.data(), &size);
    PrfCloseProfile(profile);
    if (!found)
        return std::nullopt;
    value.resize(size);
    return value;
}

SessionOptions optionsWithFile(const std::string& path)
{
    SessionOptions options;
    options.args = {path};
    return options;
}
