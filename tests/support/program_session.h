// Runs the real program on the headless device, a step at a time.
//
// A session makes a temporary directory holding the program path
// (quarnix.exe, beside a copy of the built help library quarnix.HLP and, as
// in a portable copy of the program, its settings file quarnix.INI), installs
// a HeadlessDevice, zeroes the view state, runs the start-up stages of the
// main routine and dispatches until the loop is idle. Every input helper
// injects input and dispatches until idle again.
#pragma once

#include "core/view_state.h"
#include "devices/headless/headless_device.h"
#include "platform/inspect.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The help library the build compiled.
std::string builtHelpLibrary();

struct SessionOptions {
    std::vector<std::string> args;  // arguments after the program path
    std::string programName = "quarnix.exe";
    LONG screenWidth = 1024;
    LONG screenHeight = 768;
    std::string iniText;            // if not empty: the settings file's bytes before start
    // Without iniText or makeSettings: an empty settings file stands beside
    // the program, which makes the session's folder a portable copy that
    // keeps its settings there. False: nothing stands there, as beside an
    // installed program, which keeps them in the user's settings folder.
    bool portable = true;
    // The help library copied beside the program path (its name with ".HLP"
    // for ".exe"), as the built one lies beside the real program; empty:
    // none.
    std::string helpLibrary = builtHelpLibrary();
    // Runs on the device before start, to queue answers for boxes and
    // dialogs that the start itself shows.
    std::function<void(pm::HeadlessDevice&)> beforeStart;
    // If set: makes the settings file at the path given, in place of
    // iniText, for one that is no file the program can read (a directory,
    // a FIFO, a file without permission to read it).
    std::function<void(const std::string& path)> makeSettings;
    // Sees every line the device records as it is recorded, so that a test
    // can act at the moment a person sees something: change the file while
    // the title says it is loading, say.
    std::function<void(const std::string& line)> onLog;
};

class ProgramSession {
public:
    explicit ProgramSession(SessionOptions options = {});
    ~ProgramSession();  // ends the program if it still runs, then WinTerminate
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    pm::HeadlessDevice& device() { return device_; }
    ViewState& state() { return viewState; }
    HWND client() const { return viewState.hwndClient; }
    HWND frame() const { return viewState.hwndFrame; }
    const std::string& dir() const { return dir_; }         // the temporary directory
    std::string path(std::string_view name) const;        // dir()/name
    bool running() const { return running_; }

    // Dispatch until idle; false once the program has reached WM_QUIT.
    bool pump();
    // A pump that shows more boxes and dialogs than any one input can ask
    // for is a loop of boxes: the session ends the program there instead of
    // running for ever, and says so here. It watches through the device's
    // log sink; a test that sets a sink of its own goes without (one that
    // sets SessionOptions::onLog keeps it).
    bool boxLoop() const { return boxLoop_; }
    void post(ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr);  // then pump
    void key(USHORT vk, USHORT modifiers = 0);                        // then pump
    void type(std::string_view bytes);                                // each byte, pumping after each
    void click(LONG x, LONG y);                                       // then pump

    // The client's text rows as a person reads them: row r has its baseline
    // at clientHeight - (r + 1) * charHeight, every row with baseline >= 0,
    // trailing blanks removed.
    std::vector<std::string> screen() const;
    std::vector<BYTE> document() const;  // the document's bytes [0 .. docLength)
    std::string title() const;           // the frame's title
    // What a failed file operation leaves as it was.
    struct DocumentState {
        std::vector<BYTE> document;
        std::string fileName;
        std::string title;
        BOOL modified;
        bool operator==(const DocumentState&) const = default;
    };
    DocumentState documentState() const;
    // The boxes in the device's log, each "box TITLE|TEXT|STYLE", without
    // the mark of a box that nobody answered.
    std::vector<std::string> boxes();

    // Closes through the frame's close button (answers as queued) and ends
    // the program; returns the exit code of the main routine.
    int close();
    // Ends the program as the destructor does (Yes to every discard
    // question) but keeps the directory, for a look at what the program
    // left there.
    void end();

private:
    pm::HeadlessDevice device_;
    std::string dir_;
    std::vector<std::string> argStorage_;
    std::vector<char*> argv_;
    bool running_ = false;
    bool ended_ = false;
    int boxesThisPump_ = 0;
    bool boxLoop_ = false;
};

// The bytes of a settings file holding what `write` puts in, made through
// the profile calls themselves, since the file format is the layer's own.
std::string profileBytes(const std::function<void(HINI)>& write);
// The bytes the settings file at `path` holds under the program's `key`
// ("WINPOS", "FONT"; a text with its NUL), read through the profile calls;
// nothing when it holds none.
std::optional<std::string> storedSetting(HAB hab, const std::string& path, const char* key);
// Options of a session that opens `path` at start.
SessionOptions optionsWithFile(const std::string& path);

// Makes `bytes` the view state's document, as if a load had read them, but
// without anything else a load does (no layout, no title, no paint).
void setDocumentBytes(const std::vector<BYTE>& bytes);
// Changes the document's bytes from `offset` on behind the program's back:
// nothing is repainted or marked as modified.
void overwriteDocumentBytes(std::uint64_t offset, const std::vector<BYTE>& bytes);

// Puts the cursor on the cell at `row` (from 0 at the top) and `column` of
// the view state's grid, where the keys leave it: only cursorX and cursorY
// change, nothing is posted or shown.
void placeCursor(LONG row, LONG column);

// Records the messages a window receives, for tests where the order of
// sends and posts is the behaviour. Compare with a table:
//   EXPECT_EQ(log.entries(), (MessageLog::Table{{UM_RELAYOUT, posted}, ...}));
class MessageLog {
public:
    enum How { sent, posted, dispatched };
    struct Entry {
        ULONG msg;
        How how;
        bool operator==(const Entry&) const = default;
    };
    using Table = std::vector<Entry>;

    explicit MessageLog(HWND window);  // starts recording
    ~MessageLog();                     // stops recording
    const Table& entries() const { return entries_; }
    // Only the posts, in the order they were made.
    Table posts() const;
    void clear() { entries_.clear(); }

private:
    HWND window_;
    Table entries_;
};

// Prints a document state readably in test failures.
void PrintTo(const ProgramSession::DocumentState& state, std::ostream* os);

// Prints entries readably in test failures ("UM_RELAYOUT posted").
void PrintTo(const MessageLog::Entry& entry, std::ostream* os);
std::string messageName(ULONG msg);
