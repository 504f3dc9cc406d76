// The file under the document, watched: another program that writes,
// extends, cuts, replaces, links over or removes it between the load and
// the save makes the save ask first (or just make the file anew, once it is
// gone); a referenced file changed while it is shown is told at once in a
// box; a read of a referenced file that fails shows no byte it did not get
// and says so; and two instances saving one file in turn lose nothing
// without being asked.
//
// pread is wrapped at link time (file_watch_test.cmake), so that a test can
// make reads of a range of the file fail.
#include "core/view_state.h"
#include "engine/document.h"
#include "tests/support/program_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
off_t failFrom = -1;  // reads of the file from here on fail with EIO
off_t failTo = -1;
}  // namespace

extern "C" ssize_t __real_pread(int fd, void* buffer, std::size_t count, off_t offset);
extern "C" ssize_t __wrap_pread(int fd, void* buffer, std::size_t count, off_t offset)
{
    if (failFrom >= 0 && offset < failTo && offset + static_cast<off_t>(count) > failFrom) {
        if (offset >= failFrom) {
            errno = EIO;
            return -1;
        }
        count = static_cast<std::size_t>(failFrom - offset);
    }
    return __real_pread(fd, buffer, count, offset);
}

// The kernel's copy reads the same disk.
extern "C" ssize_t __real_copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count,
                                          unsigned flags);
extern "C" ssize_t __wrap_copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count,
                                          unsigned flags)
{
    if (failFrom >= 0 && inOffset != nullptr && *inOffset < failTo &&
        *inOffset + static_cast<off_t>(count) > failFrom) {
        errno = EIO;
        return -1;
    }
    return __real_copy_file_range(in, inOffset, out, outOffset, count, flags);
}

namespace {

namespace fs = std::filesystem;

Bytes pattern(std::size_t size, BYTE seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(i * 31 + seed);
    return bytes;
}

std::string question(const std::string& path)
{
    return "box Quarnix|  " + path + " was changed on disk since it was read or saved.\\n"
           "  Save over it all the same?|4114";
}

std::string savedBox(const std::string& path) { return "box Quarnix|  saved  " + path + "|4030"; }

constexpr const char* CANNOT_READ_CHANGED =
    "box Quarnix|  cannot save File: another program changed the file the document reads its bytes from|4041";

class FileWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = s_.path("watched.bin");
        other_ = s_.path("other.bin");
        writeFileAt(path_, OLD);
        writeFileAt(other_, OTHER);
    }
    void TearDown() override { failFrom = failTo = -1; }

    // Loads the file, read whole or referenced, and overtypes its first byte.
    void loadAndEdit(bool referenced)
    {
        s_.state().wholeReadLimit = referenced ? 0 : std::uint64_t{1} << 30;
        s_.post(UM_LOADFILE, MPFROMP(path_.c_str()));
        ASSERT_EQ(s_.state().docBuffer->referencesFile(), referenced);
        placeCursor(0, static_cast<LONG>(s_.state().columnTable[0]));
        s_.type("F");
        edited_ = OLD;
        edited_[0] = static_cast<BYTE>(0xF0 | (OLD[0] & 0x0F));
        // Only the first bytes are read here: a referenced file's bytes once
        // read are in the document's cache.
        BYTE first = 0;
        ASSERT_EQ(s_.state().docBuffer->read(0, &first, 1).done, 1u);
        ASSERT_EQ(first, edited_[0]);
        s_.device().clearLog();
    }
    void save()
    {
        s_.device().clearLog();
        s_.key(VK_F2);
    }

    const Bytes OLD = pattern(300000, 1);
    const Bytes OTHER = pattern(5000, 2);
    ProgramSession s_;
    std::string path_;
    std::string other_;
    Bytes edited_;
};

// What another program does to the file, and what a save over it then
// asks and writes, read whole and referenced, answered No and Yes. A
// referenced file written in place holds none of the document's bytes any
// more: Yes cannot save it, and says why. Replaced, it is still open, and
// its bytes still read.
TEST_F(FileWatch, AFileChangedSinceItWasReadIsNotWrittenOverWithoutAYes)
{
    struct Change {
        const char* what;
        std::function<void(const std::string& path, const std::string& other)> make;
        bool asked;
        bool referencedReadable;  // a referenced document can still read its bytes
    };
    const Change changes[] = {
        {"written in place",
         [](const std::string& path, const std::string&) {
             const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_EQ(pwrite(fd, "new", 3, 100), 3);
             struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
             futimens(fd, later);  // a write in the same tick is seen by its time
             close(fd);
         },
         true, false},
        {"appended to",
         [](const std::string& path, const std::string&) {
             std::ofstream(path, std::ios::app | std::ios::binary) << "appended";
         },
         true, false},
        {"cut short", [](const std::string& path, const std::string&) { ASSERT_EQ(truncate(path.c_str(), 10), 0); },
         true, false},
        {"replaced by a new file",
         [](const std::string& path, const std::string& other) { fs::copy_file(other, path + ".new");
                                                                   fs::rename(path + ".new", path); },
         true, true},
        {"removed", [](const std::string& path, const std::string&) { fs::remove(path); }, false, true},
    };
    for (const Change& change : changes) {
        for (const bool referenced : {false, true}) {
            for (const bool yes : {false, true}) {
                if (!change.asked && !yes)
                    continue;
                SCOPED_TRACE(testing::Message() << change.what << (referenced ? ", referenced" : ", read whole")
                                                << (yes ? ", Yes" : ", No"));
                writeFileAt(path_, OLD);
                loadAndEdit(referenced);
                change.make(path_, other_);
                const std::optional<Bytes> left =
                    fs::exists(path_) ? std::optional(readFileBytes(path_)) : std::nullopt;
                s_.device().queueBoxAnswer(yes ? MBID_YES : MBID_NO);
                save();
                std::vector<std::string> expected;
                if (change.asked)
                    expected.push_back(question(path_));
                const bool writes = yes && (!referenced || change.referencedReadable);
                if (writes)
                    expected.push_back(savedBox(path_));
                else if (yes)
                    expected.push_back(CANNOT_READ_CHANGED);
                EXPECT_EQ(s_.boxes(), expected);
                if (writes)
                    EXPECT_EQ(readFileBytes(path_), edited_);
                else
                    EXPECT_EQ(readFileBytes(path_), *left) << "the other program's bytes were written over";
                EXPECT_EQ(s_.state().modified, writes ? FALSE : TRUE);
                if (writes) {
                    // Saved, the file is the document's again: the next save
                    // asks nothing.
                    save();
                    EXPECT_EQ(s_.boxes(), std::vector<std::string>{savedBox(path_)});
                }
            }
        }
    }
}

// A path that has become a symbolic link to another file is not saved
// through without a Yes; with one, the link stays and the file it names
// gets the bytes.
TEST_F(FileWatch, APathThatBecameALinkIsNotWrittenThroughWithoutAYes)
{
    for (const bool referenced : {false, true}) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(testing::Message() << (referenced ? "referenced" : "read whole") << (yes ? ", Yes" : ", No"));
            fs::remove(path_);
            writeFileAt(path_, OLD);
            writeFileAt(other_, OTHER);
            loadAndEdit(referenced);
            fs::rename(path_, path_ + ".moved");
            fs::create_symlink(other_, path_);
            s_.device().queueBoxAnswer(yes ? MBID_YES : MBID_NO);
            save();
            std::vector<std::string> expected{"box Quarnix|  " + path_ + " is now a symbolic link to " + other_ +
                                              ".\\n  Save through it all the same?|4114"};
            if (yes)
                expected.push_back(savedBox(path_));
            EXPECT_EQ(s_.boxes(), expected);
            EXPECT_TRUE(fs::is_symlink(path_));
            EXPECT_EQ(readFileBytes(other_), yes ? edited_ : OTHER);
            EXPECT_EQ(readFileBytes(path_ + ".moved"), OLD);
            fs::remove(path_ + ".moved");
        }
    }
}

// A referenced file that another program changes while it is shown: the
// first read that needs the disk finds it out, the box says so at once and
// only once, and no byte of it is shown from then on but as ??.
TEST_F(FileWatch, AReferencedFileChangedWhileShownIsToldAtOnce)
{
    loadAndEdit(true);
    std::ofstream(path_, std::ios::app | std::ios::binary) << "appended";
    s_.key(VK_END, KC_CTRL);
    EXPECT_EQ(s_.boxes(), std::vector<std::string>{"box Quarnix|  File changed by another program since it was "
                                                   "read:\\n  its bytes can no longer be read, and show as ??|4041"});
    const std::vector<std::string> screen = s_.screen();
    EXPECT_NE(screen[0].find("?? ??"), std::string::npos) << screen[0];
    s_.device().clearLog();
    s_.key(VK_HOME, KC_CTRL);
    s_.key(VK_PAGEDOWN);
    EXPECT_EQ(s_.boxes(), std::vector<std::string>{});
    // The typed byte is the document's own and still shows.
    s_.key(VK_HOME, KC_CTRL);
    EXPECT_EQ(s_.screen()[0].substr(0, 10), " 00000  F1");
}

// A read of the referenced file that fails shows the bytes it could not get
// as ??, never as zeros, with a box at once; the bytes around them show as
// they are. A save by ranges needs none of them; a save that must copy them
// writes nothing.
TEST_F(FileWatch, AReadThatFailsShowsNoByteItDidNotGet)
{
    loadAndEdit(true);
    failFrom = 150000;
    failTo = 160000;
    placeCursor(0, 1);
    s_.type("2");  // the offset jump: to 20000 (hex) = 131072
    s_.key(VK_PAGEDOWN);
    const std::vector<std::string> boxes = s_.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].starts_with("box Quarnix|  Error reading File at offset ")) << boxes[0];
    bool unreadableShown = false;
    for (const std::string& row : s_.screen())
        unreadableShown = unreadableShown || row.find("?? ?? ??") != std::string::npos;
    EXPECT_TRUE(unreadableShown);

    s_.device().clearLog();
    s_.key(VK_F2);
    EXPECT_EQ(s_.boxes(), std::vector<std::string>{savedBox(path_)});
    EXPECT_EQ(readFileBytes(path_), edited_);
    s_.device().clearLog();
    const std::string other = s_.path("elsewhere.bin");
    s_.post(UM_SAVEFILE, MPFROMP(other.c_str()));
    EXPECT_EQ(s_.boxes(), std::vector<std::string>{
                              "box Quarnix|  cannot save File: a part of the document cannot be read from the disk|4041"});
    EXPECT_FALSE(fs::exists(other));
}

// Another instance of the program (the scenario runner, a process of its
// own) saves the same file between this one's load and save: this one's
// save asks; No keeps the other's bytes, Yes writes this one's.
TEST_F(FileWatch, TwoInstancesSavingInTurnLoseNothingWithoutBeingAsked)
{
    auto otherInstanceTypes = [&](const std::string& text) {
        const std::string script = s_.path("other.scn");
        std::ofstream(script) << "start " << path_ << "\ntype " << text << "\nkey F2\nclose\n";
        const std::string command =
            std::string(QUARNIX_BINARY_DIR) + "/quarnix-headless " + script + " > " + s_.path("other.out");
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    for (const bool referenced : {false, true}) {
        SCOPED_TRACE(referenced ? "referenced" : "read whole");
        writeFileAt(path_, OLD);
        loadAndEdit(referenced);
        otherInstanceTypes("77");
        Bytes theirs = OLD;
        theirs[0] = 0x77;
        ASSERT_EQ(readFileBytes(path_), theirs);

        s_.device().queueBoxAnswer(MBID_NO);
        save();
        EXPECT_EQ(s_.boxes(), std::vector<std::string>{question(path_)});
        EXPECT_EQ(readFileBytes(path_), theirs);

        // Asked again, Yes: this one's bytes, by the user's choice.
        s_.device().queueBoxAnswer(MBID_YES);
        save();
        EXPECT_EQ(s_.boxes(), (std::vector<std::string>{question(path_), savedBox(path_)}));
        EXPECT_EQ(readFileBytes(path_), edited_);
    }
}

}  // namespace
