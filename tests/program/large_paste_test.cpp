// Pastes of many bytes, made on a worker thread: another program's bytes
// and text, and a copy of another document read from its file. A long one
// shows the progress box; Cancel, a failed read or no memory leaves the
// document as it was; a paste that lands is one step.
//
// pread is wrapped at link time (large_paste_test.cmake): armed, a read
// off the window's thread takes long once, or fails. This program's
// operator new can refuse the worker's room for the bytes.
#include "core/layout.h"
#include "core/paste_job.h"
#include "core/undo.h"
#include "core/view_state.h"
#include "resources/resources.h"
#include "tests/support/program_session.h"
#include "tests/support/refusing_new.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace {

const std::thread::id windowThread = std::this_thread::get_id();
bool offWindowThread() { return std::this_thread::get_id() != windowThread; }

std::atomic<bool> slowRead{false};
std::atomic<bool> failRead{false};
std::atomic<bool> failRoom{false};
// The room a paste job asks for is at least this large.
constexpr std::size_t JOB_ROOM = std::size_t{4} << 20;

bool refuseJobRoom(std::size_t bytes) { return bytes >= JOB_ROOM && offWindowThread() && failRoom.exchange(false); }
[[maybe_unused]] const bool refusing = (testing_support::refuseAllocation = refuseJobRoom, true);

}  // namespace

extern "C" ssize_t __real_pread(int fd, void* buffer, size_t size, off_t offset);
extern "C" ssize_t __wrap_pread(int fd, void* buffer, size_t size, off_t offset)
{
    if (offWindowThread()) {
        if (slowRead.exchange(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        if (failRead) {
            errno = EIO;
            return -1;
        }
    }
    return __real_pread(fd, buffer, size, offset);
}

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
const std::string READ_FAILED_BOX = "box Quarnix|  cannot paste: a part of the copied bytes cannot be read|";

Bytes pattern(std::size_t n)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 % 251);
    return bytes;
}

using Forms = pm::HeadlessDevice::ClipboardForms;

class LargePaste : public ::testing::Test {
protected:
    void TearDown() override
    {
        slowRead = false;
        failRead = false;
        failRoom = false;
    }
    void ctrl(char letter)
    {
        s_.device().pressLetter(letter, KC_CTRL);
        s_.pump();
    }
    void load(const std::string& path)
    {
        s_.post(UM_LOADFILE, MPFROMP(path.c_str()));
    }
    // A copy of all of a file of `size` bytes that the document refers to,
    // then an empty document of its own, into which the copy pastes from
    // the file.
    Bytes copyOfAnotherDocument(std::size_t size)
    {
        const Bytes bytes = pattern(size);
        path_ = s_.path("copied.bin");
        writeFileAt(path_, bytes);
        s_.state().wholeReadLimit = 0;
        load(path_);
        ctrl('a');
        ctrl('c');
        ctrl('n');
        EXPECT_EQ(s_.document(), Bytes{});
        s_.device().clearLog();
        return bytes;
    }
    // The lines of the progress box and of boxes.
    std::vector<std::string> boxLines()
    {
        std::vector<std::string> lines;
        for (std::string line : s_.device().log()) {
            if (line.ends_with(" (default)"))
                line.erase(line.size() - 10);
            if (line.starts_with("dialog 400 ") || line.starts_with("box "))
                lines.push_back(line);
        }
        return lines;
    }
    bool sawLine(const std::string& wanted)
    {
        const std::vector<std::string>& log = s_.device().log();
        return std::find(log.begin(), log.end(), wanted) != log.end();
    }
    void expectUntouched()
    {
        EXPECT_EQ(s_.document(), Bytes{});
        EXPECT_FALSE(s_.state().modified);
        EXPECT_FALSE(canUndo());
    }

    ProgramSession s_;
    std::string path_;
};

// Another program's content of some megabytes, in insert mode before the
// third byte: raw bytes, hex digits spelling bytes, and a text that looks
// like digits until its last character, which pastes as its characters.
TEST_F(LargePaste, AnotherProgramsContentLandsAsOneStep)
{
    std::string digits;
    for (std::size_t i = 0; i < 2 * MiB; ++i)
        digits += i % 2 ? "4D\n" : "3c ";
    Bytes spelt(2 * MiB);
    for (std::size_t i = 0; i < spelt.size(); ++i)
        spelt[i] = i % 2 ? 0x4D : 0x3C;
    const std::string raw(5 * MiB, '\xA5');
    const std::string notDigits = digits + "G";
    struct Case {
        const char* name;
        Forms forms;
        Bytes put;
    };
    const Case cases[] = {
        {"raw bytes", {{"application/octet-stream", raw}}, Bytes(raw.begin(), raw.end())},
        {"hex text", {{"text/plain", digits}}, spelt},
        {"text that is not all digits", {{"text/plain", notDigits}}, Bytes(notDigits.begin(), notDigits.end())},
    };
    const Bytes start = pattern(4);
    load(writeTestFile("small.bin", start));
    s_.key(VK_INSERT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_.device().setClipboard(c.forms);
        placeCursor(0, static_cast<LONG>(viewState.columnTable[LineFormat::groupOf(2)] + LineFormat::offsetInGroup(2)));
        s_.post(UM_SETCURSORPOS);
        ctrl('v');
        Bytes expected = start;
        expected.insert(expected.begin() + 2, c.put.begin(), c.put.end());
        EXPECT_EQ(s_.document(), expected);
        ctrl('z');
        EXPECT_EQ(s_.document(), start);
        EXPECT_FALSE(s_.state().modified);
        ctrl('y');
        EXPECT_EQ(s_.document(), expected);
        ctrl('z');
    }
}

// A paste that takes long shows its progress, which goes by itself once
// the bytes are in.
TEST_F(LargePaste, ALongPasteShowsItsProgressUntilItLands)
{
    const Bytes copied = copyOfAnotherDocument(6 * MiB);
    slowRead = true;
    ctrl('v');
    const std::vector<std::string> lines = boxLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "dialog 400 Pasting");
    EXPECT_TRUE(sawLine("  control 401 static 6291456 bytes"));
    EXPECT_EQ(lines.back(), "dialog 400 ended 1");
    EXPECT_EQ(s_.document(), copied);
    EXPECT_TRUE(s_.state().modified);
    ctrl('z');
    expectUntouched();
}

// Cancel ends the paste with nothing changed and no box; the copy still
// pastes afterwards.
TEST_F(LargePaste, CancelLeavesTheDocumentAsItWas)
{
    const Bytes copied = copyOfAnotherDocument(6 * MiB);
    slowRead = true;
    ASSERT_EQ(s_.device().dialogInput({pm::HeadlessDevice::DialogInput::Kind::Push, DID_CANCEL, ""}), std::nullopt);
    ctrl('v');
    EXPECT_TRUE(sawLine("dialog 400 control 402 static cancelled: the document stays as it was"));
    const std::vector<std::string> lines = boxLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "dialog 400 ended 2");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("box "); }), 0);
    expectUntouched();
    ctrl('v');
    EXPECT_EQ(s_.document(), copied);
}

// A read of the copied file that fails, or no room for the bytes, says so
// and changes nothing.
TEST_F(LargePaste, AFailureLeavesTheDocumentAsItWas)
{
    struct Case {
        const char* name;
        std::atomic<bool>* fault;
        std::string box;
    };
    const Case cases[] = {
        {"a failed read", &failRead, READ_FAILED_BOX},
        {"no memory", &failRoom, "box Quarnix|Speicherfehler|"},
    };
    copyOfAnotherDocument(6 * MiB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_.device().clearLog();
        *c.fault = true;
        ctrl('v');
        *c.fault = false;
        const std::vector<std::string> boxes = s_.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].starts_with(c.box)) << boxes[0];
        expectUntouched();
    }
    // Another program's bytes too.
    s_.device().setClipboard({{"application/octet-stream", std::string(5 * MiB, 'x')}});
    s_.device().clearLog();
    failRoom = true;
    ctrl('v');
    ASSERT_EQ(s_.boxes().size(), 1u);
    EXPECT_TRUE(s_.boxes()[0].starts_with("box Quarnix|Speicherfehler|"));
    expectUntouched();
}

// The digits are read a slice at a time: wherever a slice ends, even inside
// a pair, the bytes are those of one pass; a text that is no digit pairs
// stops at its first stray character.
TEST(SpellHexDigits, SlicesReadAsOnePassAndStrayCharactersStop)
{
    const std::string text = "48 65\t6c\r\n6C  ff00";
    const Bytes spelt = {0x48, 0x65, 0x6C, 0x6C, 0xFF, 0x00};
    const auto* chars = reinterpret_cast<const BYTE*>(text.data());
    for (std::size_t slice = 1; slice <= text.size(); ++slice) {
        SCOPED_TRACE(slice);
        Bytes out(text.size());
        std::size_t at = 0;
        std::size_t count = 0;
        while (at < text.size())
            ASSERT_TRUE(spellHexDigits(chars, text.size(), at, std::min(at + slice, text.size()), out.data(), count));
        out.resize(count);
        EXPECT_EQ(out, spelt);
    }
    struct Case {
        std::string text;
        std::size_t stopsAt;
        std::size_t spelt;
    };
    const Case cases[] = {
        {"4", 0, 0}, {"41 4", 3, 1}, {"41 4 2", 3, 1}, {"41G2", 2, 1}, {"4g", 0, 0}, {std::string("41\0" "42", 5), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes out(c.text.size());
        std::size_t at = 0;
        std::size_t count = 0;
        EXPECT_FALSE(spellHexDigits(reinterpret_cast<const BYTE*>(c.text.data()), c.text.size(), at, c.text.size(),
                                    out.data(), count));
        EXPECT_EQ(at, c.stopsAt);
        EXPECT_EQ(count, c.spelt);
    }
}

}  // namespace
