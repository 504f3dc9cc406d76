// The compiled help library: what reads back, and every way a file can be
// refused whole.
#include "help_format/help_library.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace {

using pm::HelpLibrary;
using pm::HelpLibraryError;

// Valid in every respect, as the tests that damage it rely on: any refusal must come from the
// damage. Panels and index terms stand out of order on purpose, and panel 3000 has no text at all.
HelpLibrary sampleLibrary()
{
    HelpLibrary library;
    // Panel 2000 links to panel 1000, which comes after it, so links can be checked only once all
    // the panels are known.
    library.panels = {{2000, "General help", "See the [keys](panel:1000).\n\nÄ second paragraph."},
                      {1000, "Keys help", "| Key | What |\n|---|---|\n| F1 | help |"},
                      {3000, "Empty", ""}};
    // Each pair is a level and a panel id. The first level must be 1 and a step down may go only
    // one level deeper, while going back up, here from 2 to 1, is free.
    library.contents = {{1, 2000}, {2, 1000}, {1, 3000}};
    library.index = {{"keys", 1000}, {"General", 2000}, {"F1", 1000}};
    return library;
}

// The payload after the header, with a header made to fit it, so that a
// change inside the payload reaches the parser behind the checksum.
std::string withHeader(const std::string& payload)
{
    // The longest header fits: 14 characters up to the size, at most 20 digits, a blank, at most
    // 16 hex digits and the line end make 52, and the NUL makes 53.
    char header[64];
    // The size counts the payload's bytes alone, without this header line, and the checksum is
    // padded with zeros to eight digits.
    std::snprintf(header, sizeof header, "QuarnixHelp 1 %zu %08lX\n", payload.size(),
                  pm::helpLibraryChecksum(payload));
    return header + payload;
}

// Cuts after the first line end, which closes the header; the later ones belong to the payload.
std::string payloadOf(const std::string& compiled) { return compiled.substr(compiled.find('\n') + 1); }

// Goes through the writer and the parser together, so it leaves open which of them sorts the
// index. F, G and k come in this order whether or not case counts.
TEST(HelpLibrary, ReadsBackWhatWasWrittenWithTheIndexSorted)
{
    const std::string compiled = pm::formatHelpLibrary(sampleLibrary());
    pm::HelpLibraryRead read = pm::parseHelpLibrary(compiled);
    // Has to stop the test here, since the next line dereferences the result. The reference then
    // points into read, which must outlive it.
    ASSERT_TRUE(read.library) << read.why;
    const HelpLibrary& library = *read.library;
    ASSERT_EQ(library.panels.size(), 3u);
    EXPECT_EQ(library.panel(2000)->body, "See the [keys](panel:1000).\n\nÄ second paragraph.");
    EXPECT_EQ(library.panel(3000)->body, "");
    EXPECT_EQ(library.panel(1000)->title, "Keys help");
    // An unknown id gives a null pointer, not an empty panel; panel 3000 above shows that empty
    // text is something else.
    EXPECT_EQ(library.panel(4000), nullptr);
    ASSERT_EQ(library.contents.size(), 3u);
    EXPECT_EQ(library.contents[1].level, 2);
    EXPECT_EQ(library.contents[1].panel, 1000);
    std::vector<std::string> terms;
    for (const pm::HelpIndexEntry& entry : library.index)
        terms.push_back(entry.term);
    EXPECT_EQ(terms, (std::vector<std::string>{"F1", "General", "keys"}));
}

// Foreign means another format name or another version number. Under the right name and version
// whatever does not fit is Damaged, and so is an empty file.
TEST(HelpLibrary, RefusesEveryDamagedForeignOrOversizedFileWhole)
{
    const std::string good = pm::formatHelpLibrary(sampleLibrary());
    const std::string payload = payloadOf(good);
    std::string flipped = good;
    // Flipping one bit keeps the length, so the size in the header still fits and it is left to
    // the checksum to notice.
    flipped[good.size() / 2] ^= 0x20;
    struct Case {
        const char* what;
        std::string bytes;
        HelpLibraryError error;
    };
    // The order of the checks shows in the expected errors: the oversized input is all Q and has
    // no valid header, yet it must be TooLarge and not Foreign, so the size is looked at first.
    // The cases built with withHeader get a size and checksum computed from the altered payload.
    const std::vector<Case> cases = {
        {"empty", "", HelpLibraryError::Damaged},
        {"only the header", good.substr(0, good.find('\n') + 1), HelpLibraryError::Damaged},
        {"cut in a panel's text", good.substr(0, good.size() / 2), HelpLibraryError::Damaged},
        {"cut before the end line", good.substr(0, good.size() - 4), HelpLibraryError::Damaged},
        {"one byte changed", flipped, HelpLibraryError::Damaged},
        {"a byte added", good + "x", HelpLibraryError::Damaged},
        {"another format", "PK\x03\x04 a zip file", HelpLibraryError::Foreign},
        {"a profile", "QuarnixProfile 1\n", HelpLibraryError::Foreign},
        {"another version", "QuarnixHelp 2 4 00000000\nend\n", HelpLibraryError::Foreign},
        {"an unreadable header", "QuarnixHelp 1 four 12345678\nend\n", HelpLibraryError::Damaged},
        {"too large", std::string(pm::MAX_HELP_LIBRARY_BYTES + 1, 'Q'), HelpLibraryError::TooLarge},
        // Behind a checksum that fits: the structure itself is checked.
        {"no end line", withHeader(payload.substr(0, payload.size() - 4)), HelpLibraryError::Damaged},
        {"something after the end", withHeader(payload + "panel 7 0 X\n\n"), HelpLibraryError::Damaged},
        {"a panel twice", withHeader("panel 5 1 A\na\npanel 5 1 B\nb\nend\n"), HelpLibraryError::Damaged},
        {"panel id 0", withHeader("panel 0 1 A\na\nend\n"), HelpLibraryError::Damaged},
        {"panel id too large", withHeader("panel 65536 1 A\na\nend\n"), HelpLibraryError::Damaged},
        {"text longer than the file", withHeader("panel 5 999 A\na\nend\n"), HelpLibraryError::Damaged},
        {"no title", withHeader("panel 5 1 \na\nend\n"), HelpLibraryError::Damaged},
        {"a link to a missing panel", withHeader("panel 5 15 A\n[x](panel:6) ok\nend\n"), HelpLibraryError::Damaged},
        {"a link to the web", withHeader("panel 5 16 A\n[x](http://a.b)\nend\n"), HelpLibraryError::Damaged},
        {"text that is no UTF-8", withHeader("panel 5 2 A\n\xC3\x28\nend\n"), HelpLibraryError::Damaged},
        {"a NUL in the text", withHeader(std::string("panel 5 1 A\n\0\nend\n", 17)), HelpLibraryError::Damaged},
        {"contents of a missing panel", withHeader("panel 5 1 A\na\ncontents 1 6\nend\n"), HelpLibraryError::Damaged},
        {"contents starting deep", withHeader("panel 5 1 A\na\ncontents 2 5\nend\n"), HelpLibraryError::Damaged},
        {"contents jumping a level",
         withHeader("panel 5 1 A\na\npanel 6 1 B\nb\ncontents 1 5\ncontents 3 6\nend\n"), HelpLibraryError::Damaged},
        {"an index term of a missing panel", withHeader("panel 5 1 A\na\nindex 6 term\nend\n"),
         HelpLibraryError::Damaged},
        {"a panel after the index", withHeader("panel 5 1 A\na\nindex 5 t\npanel 6 1 B\nb\nend\n"),
         HelpLibraryError::Damaged},
        {"an unknown line", withHeader("panel 5 1 A\na\npicture 5\nend\n"), HelpLibraryError::Damaged},
    };
    for (const Case& c : cases) {
        pm::HelpLibraryRead read = pm::parseHelpLibrary(c.bytes);
        EXPECT_FALSE(read.library) << c.what;
        EXPECT_EQ(read.error, c.error) << c.what << ": " << read.why;
        // Every refusal must also give a reason; its wording is compared only in the test of the
        // panels that crash or freeze.
        EXPECT_FALSE(read.why.empty()) << c.what;
    }
}

// Stops one byte short of the whole file, which would be valid. The longest cut lacks just the
// line end after "end", and even that is refused.
TEST(HelpLibrary, EveryCutOfAGoodFileIsRefused)
{
    const std::string good = pm::formatHelpLibrary(sampleLibrary());
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(pm::parseHelpLibrary(good.substr(0, length)).library) << "cut to " << length;
}

TEST(HelpLibrary, AFileIsReadOnlyWhenItIsARegularFileOfASaneSize)
{
    const std::string dir = testDirectory();
    EXPECT_EQ(pm::readHelpLibraryFile(dir + "/none.HLP").error, HelpLibraryError::Missing);
    // A missing directory on the way counts as a missing file, whereas a path that exists but is
    // no regular file is Unreadable.
    EXPECT_EQ(pm::readHelpLibraryFile(dir + "/none/inside.HLP").error, HelpLibraryError::Missing);
    EXPECT_EQ(pm::readHelpLibraryFile(dir).error, HelpLibraryError::Unreadable);

    // A FIFO with no writer would block an ordinary open for ever.
    const std::string fifo = dir + "/fifo.HLP";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // If the reader ever waits for a writer, this shows as a test that hangs, not as a failed
    // expectation.
    EXPECT_EQ(pm::readHelpLibraryFile(fifo).error, HelpLibraryError::Unreadable);

    // 100 MB is refused by its size before anything is read.
    const std::string huge = dir + "/huge.HLP";
    const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing any data, so the test does not have to write 100 MB.
    ASSERT_EQ(::ftruncate(fd, 100 * 1024 * 1024), 0);
    ::close(fd);
    EXPECT_EQ(pm::readHelpLibraryFile(huge).error, HelpLibraryError::TooLarge);

    // The counterpart to the refusals above: an ordinary file in the same place does read.
    const std::string good = pm::formatHelpLibrary(sampleLibrary());
    const std::string path = writeTestFile("good.HLP", Bytes(good.begin(), good.end()));
    pm::HelpLibraryRead read = pm::readHelpLibraryFile(path);
    ASSERT_TRUE(read.library) << read.why;
    EXPECT_EQ(read.library->panels.size(), 3u);
}

// A count of 0 gives an empty string, which nestedQuotedTables needs for its outermost table.
std::string times(const std::string& text, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// A library whose one panel 5 holds `body`.
std::string libraryWithPanel(const std::string& body)
{
    return withHeader("panel 5 " + std::to_string(body.size()) + " A\n" + body + "\nend\n");
}

// A table of one cell in each of `depth` block quotes, one inside the other.
std::string nestedQuotedTables(int depth)
{
    std::string out;
    for (int level = 0; level < depth; ++level) {
        const std::string quote = times("> ", static_cast<std::size_t>(level));
        out += quote + "| a |\n" + quote + "|---|\n" + quote + "| b |\n" + quote + "\n";
    }
    return out;
}

// The inputs that once crashed the help window or froze the whole editor
// for a minute and more are refused whole, and the reason names the panel
// and the line.
TEST(HelpLibrary, PanelsThatWouldCrashOrFreezeTheHelpWindowAreRefused)
{
    struct Case {
        const char* what;
        std::string body;
        const char* why;
    };
    const Case cases[] = {
        {"3,000 nested tables", times("<table><tr><td>\n", 3000),
         "line 3: panel 5: the panel's text is longer than 32768 bytes"},
        {"2,000 nested tables", times("<table><tr><td>\n", 2000),
         "line 3: panel 5: HTML and autolinks are not part of the help library (write &lt; for <)"},
        {"tables in nested block quotes", nestedQuotedTables(10),
         "line 39: panel 5: blocks nested deeper than 8 levels (block quotes, lists, two blanks of indentation)"},
        {"100,000 nested blocks", times("> ", 100000) + "x",
         "line 3: panel 5: the panel's text is longer than 32768 bytes"},
        {"a paragraph of a megabyte", times("word ", 200000),
         "line 3: panel 5: the panel's text is longer than 32768 bytes"},
        {"a table of 1,000 rows", "| a | b |\n|---|---|\n" + times("| x | y |\n", 1000),
         "line 68: panel 5: tables of more than 128 cells in one panel"},
    };
    for (const Case& c : cases) {
        const pm::HelpLibraryRead read = pm::parseHelpLibrary(libraryWithPanel(c.body));
        EXPECT_FALSE(read.library) << c.what;
        EXPECT_EQ(read.error, HelpLibraryError::Damaged) << c.what;
        // Compared word for word, so a new wording, another limit or another order of the checks
        // has to be followed up in the table above.
        EXPECT_EQ(read.why, c.why) << c.what;
    }
}

// Each bound holds up to its last byte, line or cell, and not one further.
TEST(HelpLibrary, PanelsAreHeldToTheirBoundsExactly)
{
    const std::string row = "| x | y |\n";
    // The line of dashes adds no cells: with 63 rows the count is 2 + 126 = 128, with 64 it is
    // 130. Two tables of 31 rows each share the same 128, as the bound is for the panel.
    const std::string table = "| a | b |\n|---|---|\n";  // a header of two cells
    struct Case {
        const char* what;
        std::string within;
        std::string beyond;
    };
    // Quotes and lists add up to one depth, whatever the list marker. Two blanks make a level and
    // a tab counts like four blanks, so four tabs reach 8 levels. A paragraph of 8191 letters
    // makes 8192 with its line end, and a blank line starts the count afresh. The full panel is 31
    // * 1025 + 993 = 32768 bytes. Links point to panel 5 itself, so that they resolve.
    const Case cases[] = {
        {"block quotes", times("> ", 8) + "x", times("> ", 9) + "x"},
        {"lists", times("- ", 8) + "x", times("1. ", 9) + "x"},
        {"block quotes and lists", times("> - ", 4) + "x", times("> * ", 4) + "+ x"},
        {"indentation", "- a\n" + std::string(16, ' ') + "b", "- a\n" + std::string(18, ' ') + "b"},
        {"tabs", "x\n\t\t\t\ty", "x\n\t\t\t\t  y"},
        {"a paragraph, its line ends counted", std::string(8191, 'x') + "\n\n" + std::string(8191, 'y'),
         std::string(4000, 'x') + "\n" + std::string(4192, 'y')},
        {"a table", table + times(row, 63), table + times(row, 64)},
        {"a table in a block quote", times("> " + table, 1) + times("> " + row, 63), "> " + table + times("> " + row, 64)},
        {"two tables", table + times(row, 31) + "\n" + table + times(row, 31),
         table + times(row, 31) + "\n" + table + times(row, 32)},
        {"a table without pipes at its ends", "a | b\n--|--\n" + times("x | y\n", 63),
         "a | b\n--|--\n" + times("x | y\n", 64)},
        {"the panel", times(std::string(1023, 'p') + "\n\n", 31) + std::string(993, 'q'),
         times(std::string(1023, 'p') + "\n\n", 31) + std::string(994, 'q')},
        {"outside text", "a < b, 1<2, <3 and [a link](panel:5)", "a <b>bold</b>"},
        {"images", "Look! [a link](panel:5)", "![image](panel:5)"},
    };
    for (const Case& c : cases) {
        const pm::HelpLibraryRead within = pm::parseHelpLibrary(libraryWithPanel(c.within));
        EXPECT_TRUE(within.library) << c.what << ": " << within.why;
        const pm::HelpLibraryRead beyond = pm::parseHelpLibrary(libraryWithPanel(c.beyond));
        EXPECT_FALSE(beyond.library) << c.what;
    }
}

TEST(HelpLibrary, RandomBytesNeverReadAsALibrary)
{
    // The seed is fixed and the standard defines this generator's sequence, so a failing round
    // comes back on the next run.
    std::mt19937 random(9);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 4096, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        // Half of them start like a library, to get past the first check.
        if (round % 2)
            bytes = "QuarnixHelp 1 " + bytes;
        // The kind of error is not asked for, as it depends on how the bytes begin.
        EXPECT_FALSE(pm::parseHelpLibrary(bytes).library);
    }
}

TEST(HelpLibrary, LinksAreFoundWhereverTheyStand)
{
    // An image counts as a link too, but a target broken by a line end does not, which leaves
    // three of the four.
    const std::vector<pm::HelpLink> links = pm::helpLinks("a [b](panel:1) c [d](x) ![e](f.png) [g](broken\n)");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].target, "panel:1");
    EXPECT_EQ(links[1].target, "x");
    EXPECT_EQ(links[2].target, "f.png");
    // The whole target must be the prefix in small letters and a number from 1 to 65535. 70000
    // must not wrap round to 4464, nor may "12a" be read as 12.
    EXPECT_EQ(pm::panelOfLink("panel:1000"), std::optional<USHORT>(1000));
    for (const char* target : {"panel:", "panel:0", "panel:70000", "panel:12a", "Panel:1", "http://x"})
        EXPECT_FALSE(pm::panelOfLink(target)) << target;
}

}  // namespace
