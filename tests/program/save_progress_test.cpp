// A save that takes longer than half a second shows its progress in a box
// with Cancel; one that is over sooner shows none. Cancel leaves the file as
// it was, and nothing beside it.
//
// fchown is wrapped at link time (save_progress_test.cmake): armed, it takes
// a while, as a save of many gigabytes does, at the start of a save by
// rename, where the save can still be cancelled.
#include "core/view_state.h"
#include "resources/resources.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace {
std::atomic<bool> slowSave{false};
}  // namespace

extern "C" int __real_fchown(int fd, uid_t owner, gid_t group);
extern "C" int __wrap_fchown(int fd, uid_t owner, gid_t group)
{
    if (slowSave)
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return __real_fchown(fd, owner, group);
}

namespace {

namespace fs = std::filesystem;

class SaveProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = s_.path("doc.bin");
        writeFileAt(path_, Bytes(5000, 0x11));
        s_.post(UM_LOADFILE, MPFROMP(path_.c_str()));
        placeCursor(0, static_cast<LONG>(s_.state().columnTable[0]));
        s_.type("2");
        s_.device().clearLog();
    }
    void TearDown() override { slowSave = false; }

    // The lines of the progress box and of boxes, without the mark of one
    // that nobody answered.
    std::vector<std::string> dialogLines()
    {
        std::vector<std::string> lines;
        for (std::string line : s_.device().log()) {
            if (line.ends_with(" (default)"))
                line.erase(line.size() - 10);
            if (line.starts_with("dialog ") || line.starts_with("box "))
                lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> filesBeside()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(s_.dir()))
            if (entry.path().filename().string().starts_with(".doc"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    ProgramSession s_;
    std::string path_;
};

std::string savedBox(const std::string& path) { return "box Quarnix|  saved  " + path + "|4030"; }

TEST_F(SaveProgress, AShortSaveShowsNoProgress)
{
    s_.key(VK_F2);
    EXPECT_EQ(dialogLines(), std::vector<std::string>{savedBox(path_)});
}

// The box shows the file and how much is written, and goes by itself once
// the save is over.
TEST_F(SaveProgress, ALongSaveShowsItsProgressUntilItIsOver)
{
    slowSave = true;
    s_.key(VK_F2);
    const std::vector<std::string> lines = dialogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "dialog 400 Saving");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "dialog 400 ended 1"), lines.end());
    EXPECT_EQ(lines.back(), savedBox(path_));
    const std::vector<std::string>& log = s_.device().log();
    EXPECT_NE(std::find(log.begin(), log.end(), "  control 401 static " + path_), log.end());
    EXPECT_EQ(readFileBytes(path_)[0], 0x21);
    EXPECT_FALSE(s_.state().modified);
}

// Cancel: the box stays until the save is undone, the file is as it was,
// the document still has its change, and no box says anything failed.
TEST_F(SaveProgress, CancelLeavesTheFileAsItWas)
{
    slowSave = true;
    ASSERT_EQ(s_.device().dialogInput({pm::HeadlessDevice::DialogInput::Kind::Push, DID_CANCEL, ""}), std::nullopt);
    s_.key(VK_F2);
    const std::vector<std::string> lines = dialogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "dialog 400 Saving");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "dialog 400 ended 2"), lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("box "); }),
              0);
    EXPECT_EQ(readFileBytes(path_), Bytes(5000, 0x11));
    EXPECT_EQ(filesBeside(), std::vector<std::string>{});
    EXPECT_TRUE(s_.state().modified);
    EXPECT_EQ(s_.document()[0], 0x21);
}

}  // namespace
