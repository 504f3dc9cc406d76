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

HelpLibrary sampleLibrary()
{
    HelpLibrary library;
    library.panels = {{2000, "General help", "See the [keys](panel:1000).\n\nÄ second paragraph."},
                      {1000, "Keys help", "| Key | What |\n|---|---|\n| F1 | help |"},
                      {3000, "Empty", ""}};
    library.contents = {{1, 2000}, {2, 1000}, {1, 3000}};
    library.index = {{"keys", 1000}, {"General", 2000}, {"F1", 1000}};
    return library;
}

// The payload after the header, with a header made to fit it, so that a
// change inside the payload reaches the parser behind the checksum.
std::string withHeader(const std::string& payload)
{
    char header[64];
    std::snprintf(header, sizeof header, "QuarnixHelp 1 %zu %08lX\n", payload.size(),
                  pm::helpLibraryChecksum(payload));
    return header + payload;
}

std::string payloadOf(const std::string& compiled) { return compiled.substr(compiled.find('\n') + 1); }

TEST(HelpLibrary, ReadsBackWhatWasWrittenWithTheIndexSorted)
{
    const std::string compiled = pm::formatHelpLibrary(sampleLibrary());
    pm::HelpLibraryRead read = pm::parseHelpLibrary(compiled);
    ASSERT_TRUE(read.library) << read.why;
    const HelpLibrary& library = *read.library;
    ASSERT_EQ(library.panels.size(), 3u);
    EXPECT_EQ(library.panel(2000)->body, "See the [keys](panel:1000).\n\nÄ second paragraph.");
    EXPECT_EQ(library.panel(3000)->body, "");
    EXPECT_EQ(library.panel(1000)->title, "Keys help");
    EXPECT_EQ(library.panel(4000), nullptr);
    ASSERT_EQ(library.contents.size(), 3u);
    EXPECT_EQ(library.contents[1].level, 2);
    EXPECT_EQ(library.contents[1].panel, 1000);
    std::vector<std::string> terms;
    for (const pm::HelpIndexEntry& entry : library.index)
        terms.push_back(entry.term);
    EXPECT_EQ(terms, (std::vector<std::string>{"F1", "General", "keys"}));
}

TEST(HelpLibrary, RefusesEveryDamagedForeignOrOversizedFileWhole)
{
    const std::string good = pm::formatHelpLibrary(sampleLibrary());
    const std::string payload = payloadOf(good);
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x20;
    struct Case {
        const char* what;
        std::string bytes;
        HelpLibraryError error;
    };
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
        EXPECT_FALSE(read.why.empty()) << c.what;
    }
}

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
    EXPECT_EQ(pm::readHelpLibraryFile(dir + "/none/inside.HLP").error, HelpLibraryError::Missing);
    EXPECT_EQ(pm::readHelpLibraryFile(dir).error, HelpLibraryError::Unreadable);

    // A FIFO with no writer would block an ordinary open for ever.
    const std::string fifo = dir + "/fifo.HLP";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(pm::readHelpLibraryFile(fifo).error, HelpLibraryError::Unreadable);

    // 100 MB is refused by its size before anything is read.
    const std::string huge = dir + "/huge.HLP";
    const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 100 * 1024 * 1024), 0);
    ::close(fd);
    EXPECT_EQ(pm::readHelpLibraryFile(huge).error, HelpLibraryError::TooLarge);

    const std::string good = pm::formatHelpLibrary(sampleLibrary());
    const std::string path = writeTestFile("good.HLP", Bytes(good.begin(), good.end()));
    pm::HelpLibraryRead read = pm::readHelpLibraryFile(path);
    ASSERT_TRUE(read.library) << read.why;
    EXPECT_EQ(read.library->panels.size(), 3u);
}

TEST(HelpLibrary, RandomBytesNeverReadAsALibrary)
{
    std::mt19937 random(9);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 4096, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        // Half of them start like a library, to get past the first check.
        if (round % 2)
            bytes = "QuarnixHelp 1 " + bytes;
        EXPECT_FALSE(pm::parseHelpLibrary(bytes).library);
    }
}

TEST(HelpLibrary, LinksAreFoundWhereverTheyStand)
{
    const std::vector<pm::HelpLink> links = pm::helpLinks("a [b](panel:1) c [d](x) ![e](f.png) [g](broken\n)");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].target, "panel:1");
    EXPECT_EQ(links[1].target, "x");
    EXPECT_EQ(links[2].target, "f.png");
    EXPECT_EQ(pm::panelOfLink("panel:1000"), std::optional<USHORT>(1000));
    for (const char* target : {"panel:", "panel:0", "panel:70000", "panel:12a", "Panel:1", "http://x"})
        EXPECT_FALSE(pm::panelOfLink(target)) << target;
}

}  // namespace
