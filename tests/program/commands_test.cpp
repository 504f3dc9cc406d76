// Commands through the menu as a person chooses them, where a scenario
// cannot show what happens on disk.
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// A path chosen in Save As that is longer than the file dialog record holds
// is refused, not cut: the file whose name is its first 259 bytes keeps its
// bytes. A path of exactly 259 bytes is taken whole.
TEST(Commands, SaveAsNeverCutsALongPathIntoAnotherName)
{
    ProgramSession session;
    const std::string dir = session.dir() + "/";
    const std::string cutName = dir + std::string(CCHMAXPATH - 1 - dir.size(), 'c');
    ASSERT_EQ(cutName.size(), 259u);
    writeFileAt(cutName, Bytes{'p', 'r', 'e'});

    ASSERT_TRUE(session.device().chooseMenuItem("Options", "ASCII Table"));
    session.pump();
    session.device().queueFileAnswer(cutName + "-longer.bin");
    ASSERT_TRUE(session.device().chooseMenuItem("File", "Save As"));
    session.pump();
    EXPECT_EQ(readFileText(cutName), "pre");
    EXPECT_STREQ(session.state().fileName, "");
    const std::vector<std::string>& log = session.device().log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "filedlg saveas  -> " + cutName + "-longer.bin refused: 270 bytes, at most 259 fit"),
              log.end());
    EXPECT_EQ(log.back(), "filedlg saveas  -> cancel (default)");

    session.device().queueFileAnswer(cutName);
    ASSERT_TRUE(session.device().chooseMenuItem("File", "Save As"));
    session.pump();
    EXPECT_EQ(readFileBytes(cutName).size(), 256u);
    EXPECT_EQ(session.state().fileName, cutName);
}

// A name is bytes, whatever they are: Save As offers the document's name
// as it was opened, and what the dialog and a drop hand back is opened and
// written under those very bytes.
TEST(Commands, NamesThatAreNotUtf8AreTheirBytesThroughout)
{
    const std::string dir = testDirectory();
    const std::string bad = dir + "/bad\xFF\xFEname.bin";
    writeFileAt(bad, Bytes(16, 0));
    SessionOptions options;
    options.args = {bad};
    ProgramSession session(options);
    EXPECT_EQ(session.state().fileName, bad);

    session.type("41");
    session.device().queueFileAnswer(bad);
    ASSERT_TRUE(session.device().chooseMenuItem("File", "Save As"));
    session.pump();
    const auto& dialogs = session.device().requests().fileDialogs;
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].request.initialFile, bad);
    EXPECT_EQ(readFileBytes(bad).front(), 0x41);

    const std::string other = dir + "/na\xFFmes";
    std::filesystem::create_directory(other);
    writeFileAt(other + "/x\xFE.bin", Bytes{7, 7});
    session.device().dropFile(other + "/x\xFE.bin");
    session.pump();
    EXPECT_EQ(session.state().fileName, other + "/x\xFE.bin");
    EXPECT_EQ(session.state().docLength, 2u);
}

}  // namespace
