// Compiling the help sources: the library they make, every mistake the
// build stops on, and the compiler tool as the build runs it.
#include "tests/support/test_files.h"
#include "tools/helpc/help_source.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using pm::helpc::SourceFile;

// The two panels every library needs, for cases about something else.
const SourceFile REQUIRED = {"required.txt", "@panel 1000 Keys\nk\n@panel 2000 General\ng\n"};

// Compiles the text as case.txt behind the required panels. Line numbers in its errors count from
// the start of the text alone, and panels 1000 and 2000 already exist, so a case can link to them
// or define one a second time.
pm::helpc::CompileResult compile(const std::string& text)
{
    return pm::helpc::compileHelpSources({REQUIRED, {"case.txt", text}});
}

TEST(HelpSource, BuildsPanelsContentsAndIndex)
{
    const std::string text = "@panel 10 Top\n"
                             "@contents\n"
                             "@index Top term\n"
                             "\n"
                             "Body of **top**, see [keys](panel:1000).\n"
                             "@@ starts with an at sign\n"
                             "\n"
                             "@panel 12 Second child\n"
                             "@contents 10\n"
                             "two\n"
                             "@panel 11 First child\n"
                             "@contents 10\n"
                             "@index a child\n"
                             "one\n"
                             "@panel 13 Grandchild\n"
                             "@contents 11\n"
                             "three\n";
    pm::helpc::CompileResult result = compile(text);
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty vector.
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    const pm::HelpLibrary& library = result.library;
    EXPECT_EQ(library.panel(10)->title, "Top");
    // The blank line after the directives is dropped, the doubled at sign loses one, and the blank
    // line before the next panel is trimmed along with the last line's newline.
    EXPECT_EQ(library.panel(10)->body, "Body of **top**, see [keys](panel:1000).\n@ starts with an at sign");
    std::vector<std::pair<int, USHORT>> contents;
    for (const pm::HelpContentsEntry& entry : library.contents)
        contents.emplace_back(entry.level, entry.panel);
    // Children follow their parent in source order, not by number: 12 stands before 11 because it
    // comes first in the text. Panel 13 lies under 11, so it follows at level 3.
    EXPECT_EQ(contents, (std::vector<std::pair<int, USHORT>>{{1, 10}, {2, 12}, {2, 11}, {3, 13}}));
    // The required panels have no index terms, so both entries come from this text, in source
    // order.
    ASSERT_EQ(library.index.size(), 2u);
    EXPECT_EQ(library.index[0].term, "Top term");
    EXPECT_EQ(library.index[1].panel, 11);
    // What the compiler makes, the help manager reads.
    EXPECT_TRUE(pm::parseHelpLibrary(pm::formatHelpLibrary(library)).library);
}

TEST(HelpSource, StopsOnEveryMistakeWithItsFileAndLine)
{
    struct Case {
        const char* text;
        const char* error;  // the one error expected
    };
    const Case cases[] = {
        {"@panel 1000 Again\nx\n", "case.txt:1: panel 1000 is defined twice (first at required.txt:1)"},
        {"@panel 5 A\n\nSee [there](panel:6).\n", "case.txt:3: link to panel 6, which does not exist"},
        {"@panel 5 A\nSee [web](http://example.org).\n",
         "case.txt:2: a link leads to a panel, written (panel:ID), not to \"http://example.org\""},
        {"@panel 5 A\nline\n![logo](panel:1000)\n", "case.txt:3: images are not part of the help library"},
        {"@panel 5 A\n<img src=x>\n", "case.txt:2: HTML and autolinks are not part of the help library (write &lt; for <)"},
        {"@panel 5 A\nx\n\n> > > > > > > > > y\n",
         "case.txt:4: blocks nested deeper than 8 levels (block quotes, lists, two blanks of indentation)"},
        {"text first\n@panel 5 A\nx\n", "case.txt:1: text before the first @panel"},
        {"@panel five A\nx\n", "case.txt:1: a panel id is a number from 1 to 65535, not \"five\""},
        {"@panel 70000 A\nx\n", "case.txt:1: a panel id is a number from 1 to 65535, not \"70000\""},
        {"@panel 5\nx\n", "case.txt:1: the panel's title is missing"},
        {"@panel 5 A\nx\n@index late\n", "case.txt:3: directives belong right under @panel; write @@ for a line that begins with @"},
        {"@panel 5 A\n@picture x\n", "case.txt:2: unknown directive @picture (a panel begins with @panel, then @contents and @index)"},
        {"@panel 5 A\n@contents 9\nx\n", "case.txt:2: the contents place is under panel 9, which does not exist"},
        {"@panel 5 A\n@contents 1000\nx\n",
         "case.txt:2: the contents place is under panel 1000, which is not in the contents itself"},
        {"@panel 5 A\n@contents\n@contents\nx\n", "case.txt:3: the panel already has its place in the contents"},
        {"@panel 5 A\n@index Term\n@panel 6 B\n@index term\n", "case.txt:4: the index term \"term\" is already at case.txt:2"},
    };
    for (const Case& c : cases) {
        pm::helpc::CompileResult result = compile(c.text);
        // Comparing the whole list also catches a second error that follows from the first, such
        // as a circle reported for a panel whose parent does not exist. The text is printed to
        // tell which case failed.
        EXPECT_EQ(result.errors, std::vector<std::string>{c.error}) << c.text;
    }
}

TEST(HelpSource, TheKeysAndGeneralHelpPanelsMustBeThere)
{
    // Calls the compiler directly, because the helper above would add the two panels. A missing
    // panel has no line to point at, so these messages carry no file and line.
    pm::helpc::CompileResult result = pm::helpc::compileHelpSources({{"a.txt", "@panel 5 A\nx\n"}});
    EXPECT_EQ(result.errors, (std::vector<std::string>{"the help library has no panel 1000 (the keys help)",
                                                         "the help library has no panel 2000 (the general help)"}));
}

TEST(HelpSource, ContentsInACircleAreRefused)
{
    pm::helpc::CompileResult result = compile("@panel 5 A\n@contents 6\nx\n@panel 6 B\n@contents 5\ny\n");
    EXPECT_EQ(result.errors, (std::vector<std::string>{"case.txt:2: the contents places of these panels form a circle",
                                                         "case.txt:5: the contents places of these panels form a circle"}));
}

// The library of the scenario that has no index is kept compiled beside its
// source; it must be what the source compiles to.
TEST(HelpSource, TheScenarioFixtureMatchesItsSource)
{
    const std::string dir = QUARNIX_SOURCE_DIR "/tests/scenarios/fixtures/";
    // Compiled without the helper's required panels, so the fixture has to define 1000 and 2000
    // itself.
    pm::helpc::CompileResult result =
        pm::helpc::compileHelpSources({{"help-noindex.txt", readFileText(dir + "help-noindex.txt")}});
    ASSERT_TRUE(result.errors.empty());
    // The comparison is of the formatted bytes, so a change in the library format fails here too,
    // even when the source has not changed.
    EXPECT_EQ(pm::formatHelpLibrary(result.library), readFileText(dir + "help-noindex.HLP"))
        << "compile it again: quarnix-helpc help-noindex.HLP help-noindex.txt";
}

// As the build runs it: the messages on standard error, exit code 1, and no
// library left behind, not even an old one.
TEST(HelpSource, TheCompilerToolFailsTheBuildClearly)
{
    const std::string dir = testDirectory();
    // The empty file is written for the path it returns; the text then replaces it.
    const std::string source = writeTestFile("bad.txt", Bytes{});
    writeFileAt(source, [] {
        const std::string text = "@panel 1000 Keys\nsee [x](panel:42)\n@panel 1000 Again\ny\n";
        return Bytes(text.begin(), text.end());
    }());
    const std::string output = dir + "/out.HLP";
    // An old library stands at the output path, so its absence after the run shows that the tool
    // removed it and did not merely write nothing.
    writeFileAt(output, Bytes{'o', 'l', 'd'});
    const std::string errors = dir + "/errors.txt";
    const std::string command =
        QUARNIX_BINARY_DIR "/tools/helpc/quarnix-helpc " + output + " " + source + " 2>" + errors;
    const int status = std::system(command.c_str());
    // The exit code has a meaning only if the process ended normally, so the test stops here
    // otherwise.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(readFileText(errors), source + ":3: panel 1000 is defined twice (first at " + source +
                                        ":1)\n"
                                        "the help library has no panel 2000 (the general help)\n" +
                                        source + ":2: link to panel 42, which does not exist\n" +
                                        "quarnix-helpc: 3 problem(s) in the help sources; no help library was written\n");
}

}  // namespace
