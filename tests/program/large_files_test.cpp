// Files past 2^31, 2^32 and 2^40 bytes (sparse, so they cost no disk),
// opened as a user opens them: the document refers to the file, the offset
// column grows to the digits the last line needs, and every way of moving
// (Ctrl+End, the page keys, the wheel, the offset jump by typing, a click)
// lands on the offsets it names there; an overtype is saved by writing just
// that range in place.
#include "core/view_state.h"
#include "engine/document.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Boundary {
    const char* name;
    std::uint64_t at;
    ULONG digits;  // of the last line's offset, at 16 bytes per line
};
const Boundary BOUNDARIES[] = {
    {"2^31", std::uint64_t{1} << 31, 8},
    {"2^32", std::uint64_t{1} << 32, 9},
    {"2^40", std::uint64_t{1} << 40, 11},
};
// The files end this far past the boundary.
constexpr std::uint64_t TAIL = 1000;

std::string hex(std::uint64_t value, ULONG digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(digits), static_cast<unsigned long long>(value));
    return text;
}

// A sparse file of `length` bytes whose bytes just before `marked` read
// "ABCD" and just after it "EF".
void makeSparseFile(const std::string& path, std::uint64_t length, std::uint64_t marked)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(length)), 0);
    ASSERT_EQ(pwrite(fd, "ABCDEF", 6, static_cast<off_t>(marked - 4)), 6);
    close(fd);
}

BYTE byteAt(const std::string& path, std::uint64_t offset)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    BYTE byte = 0;
    EXPECT_EQ(pread(fd, &byte, 1, static_cast<off_t>(offset)), 1);
    close(fd);
    return byte;
}

class LargeFile : public ::testing::TestWithParam<Boundary> {
protected:
    void SetUp() override
    {
        const Boundary& b = GetParam();
        path_ = s_.path("large.bin");
        length_ = b.at + TAIL;
        makeSparseFile(path_, length_, b.at);
        s_.post(UM_LOADFILE, MPFROMP(path_.c_str()));
    }

    ViewState& vs() { return s_.state(); }
    // The row that shows `offset` at the line grid the view has.
    std::string rowShowing(std::uint64_t offset)
    {
        for (const std::string& row : s_.screen())
            if (row.rfind(" " + hex(offset, vs().addressDigits) + " ", 0) == 0)
                return row;
        return "(no row shows " + hex(offset, vs().addressDigits) + ")";
    }
    void showFrom(std::uint64_t top)
    {
        vs().topOffset = top;
        placeCursor(0, static_cast<LONG>(vs().columnTable[0]));
        WinInvalidateRect(s_.client(), nullptr, FALSE);
        s_.pump();
    }

    ProgramSession s_;
    std::string path_;
    std::uint64_t length_ = 0;
};

TEST_P(LargeFile, OpensAtOnceReferencedWithAWideEnoughOffsetColumn)
{
    const Boundary& b = GetParam();
    EXPECT_EQ(s_.boxes(), std::vector<std::string>{});
    EXPECT_EQ(s_.title(), "Quarnix - " + path_);
    EXPECT_EQ(vs().docLength, length_);
    EXPECT_EQ(vs().loadedLength, length_);
    ASSERT_NE(vs().docBuffer, nullptr);
    EXPECT_TRUE(vs().docBuffer->referencesFile());
    EXPECT_EQ(vs().addressDigits, b.digits);
    EXPECT_EQ(vs().columnTable[0], b.digits + 3);
    EXPECT_EQ(s_.screen()[0].substr(0, b.digits + 5), " " + hex(0, b.digits) + "  00");
}

// Ctrl+End puts the last line on the bottom row; the line across the
// boundary shows the bytes on either side of it.
TEST_P(LargeFile, CtrlEndAndTheLinesAcrossTheBoundary)
{
    const Boundary& b = GetParam();
    s_.key(VK_END, KC_CTRL);
    const std::uint64_t lastLine = (length_ - 1) / 16 * 16;
    EXPECT_EQ(vs().topOffset, lastLine - static_cast<std::uint64_t>(vs().linesPerPage - 1) * 16);
    const std::vector<std::string> screen = s_.screen();
    EXPECT_EQ(screen[static_cast<std::size_t>(vs().linesPerPage - 1)].substr(0, b.digits + 1),
              " " + hex(lastLine, b.digits));

    // Byte i of a row: a blank and its digits, after the separator of
    // each group before it.
    auto cell = [&](std::size_t i) { return b.digits + 2 + 26 * (i / 8) + 3 * (i % 8); };
    showFrom(b.at - 16);
    const std::string before = rowShowing(b.at - 16);
    EXPECT_EQ(before.substr(cell(12), 12), " 41 42 43 44");
    EXPECT_TRUE(before.ends_with("ABCD")) << before;
    EXPECT_EQ(rowShowing(b.at).substr(cell(0), 6), " 45 46");
}

// Page Down and the wheel step over the boundary; the offset jump by
// typing on the top row reaches offsets past it; a click and a typed digit
// there overtype the byte at the offset the cell shows.
TEST_P(LargeFile, KeysTheWheelTheJumpAndTheMouseWorkPastTheBoundary)
{
    const Boundary& b = GetParam();
    const std::uint64_t page = static_cast<std::uint64_t>(vs().linesPerPage) * 16;
    showFrom(b.at - page + 16);
    s_.key(VK_PAGEDOWN);
    EXPECT_EQ(vs().topOffset, b.at + 16);
    s_.device().turnWheel(-1);  // towards the user: three lines on
    s_.pump();
    EXPECT_EQ(vs().topOffset, b.at + 64);
    s_.key(VK_PAGEUP);
    EXPECT_EQ(vs().topOffset, b.at + 64 - page);

    // The top offset's first digit: typing the boundary's leading digit
    // jumps to the boundary itself.
    showFrom(0);
    const std::string target = hex(b.at, b.digits);
    placeCursor(0, 1);
    s_.type(target.substr(0, 1));
    EXPECT_EQ(vs().topOffset, b.at);
    EXPECT_EQ(s_.screen()[0].substr(0, b.digits + 1), " " + target);

    // The first digit of the byte at the boundary, clicked, then typed over.
    const LONG column = static_cast<LONG>(vs().columnTable[0]);
    s_.click(column * vs().charWidth + 1, vs().clientHeight - vs().charHeight / 2);
    s_.type("9");
    BYTE shown = 0;
    ASSERT_EQ(vs().docBuffer->read(b.at, &shown, 1).done, 1u);
    EXPECT_EQ(shown, 0x95);
    EXPECT_EQ(vs().docLength, length_);
    EXPECT_TRUE(vs().modified);
}

// One overtyped byte is saved by writing that byte in place: the file keeps
// its inode and its length, and holds the new byte where it was typed.
TEST_P(LargeFile, AnOvertypeIsSavedInPlace)
{
    const Boundary& b = GetParam();
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    showFrom(b.at);
    placeCursor(0, static_cast<LONG>(vs().columnTable[vs().groupCount + 1]) + 1);
    s_.type("Z");
    s_.device().clearLog();
    s_.key(VK_F2);
    EXPECT_EQ(s_.boxes(), std::vector<std::string>{"box Quarnix|  saved  " + path_ + "|4030"});
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(static_cast<std::uint64_t>(after.st_size), length_);
    EXPECT_LE(after.st_blocks, before.st_blocks + 8) << "more than the changed range was written";
    EXPECT_EQ(byteAt(path_, b.at + 1), 'Z');
    EXPECT_EQ(byteAt(path_, b.at), 'E');
    EXPECT_FALSE(vs().modified);

    // The document reads its bytes as before, and a second overtype saves
    // by ranges again.
    placeCursor(0, static_cast<LONG>(vs().columnTable[vs().groupCount + 1]) + 2);
    s_.type("Y");
    s_.device().clearLog();
    s_.key(VK_F2);
    EXPECT_EQ(s_.boxes(), std::vector<std::string>{"box Quarnix|  saved  " + path_ + "|4030"});
    EXPECT_EQ(byteAt(path_, b.at + 2), 'Y');
    EXPECT_TRUE(s_.screen()[0].ends_with("EZY")) << s_.screen()[0];
}

INSTANTIATE_TEST_SUITE_P(Boundaries, LargeFile, ::testing::ValuesIn(BOUNDARIES),
                         [](const ::testing::TestParamInfo<Boundary>& param) {
                             return std::string("At") + (param.param.at == (std::uint64_t{1} << 31)   ? "2To31"
                                                         : param.param.at == (std::uint64_t{1} << 32) ? "2To32"
                                                                                                   : "2To40");
                         });

}  // namespace
