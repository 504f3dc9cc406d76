// Profiles: entries survive a round trip through the file, every write
// replaces the file whole or not at all, and a bad file reads as empty.
#include "platform/pm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
bool failFsync = false;
}

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd)
{
    if (failFsync) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}

namespace {

namespace fs = std::filesystem;

class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        hab = WinInitialize(0);
        char pattern[] = "/tmp/profile_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/q.INI";
    }
    void TearDown() override
    {
        failFsync = false;
        WinTerminate(hab);
        fs::remove_all(dir);
    }

    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::string& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // A profile file holding one 36-byte entry and a string.
    std::string goodFile()
    {
        const HINI hini = PrfOpenProfile(hab, path.c_str());
        std::vector<unsigned char> value(36);
        for (std::size_t i = 0; i < value.size(); ++i)
            value[i] = static_cast<unsigned char>(i * 7);
        PrfWriteProfileData(hini, "App", "DATA", value.data(), 36);
        PrfWriteProfileString(hini, "App", "TEXT", "10.System Monospaced");
        PrfCloseProfile(hini);
        return read(path);
    }

    HAB hab = NULLHANDLE;
    std::string dir;
    std::string path;
};

TEST_F(Profile, RoundTripOfAnyBytes)
{
    HINI hini = PrfOpenProfile(hab, path.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    const std::string bytes("\0\n\r \xff|x", 7);
    ASSERT_TRUE(PrfWriteProfileData(hini, "My App", "key with blanks", bytes.data(), 7));
    ASSERT_TRUE(PrfWriteProfileString(hini, "My App", "FONT", "12.Terminus.Bold"));
    ASSERT_TRUE(PrfCloseProfile(hini));

    hini = PrfOpenProfile(hab, path.c_str());
    char buffer[64];
    ULONG size = sizeof buffer;
    ASSERT_TRUE(PrfQueryProfileData(hini, "My App", "key with blanks", buffer, &size));
    EXPECT_EQ(std::string(buffer, size), bytes);
    EXPECT_EQ(PrfQueryProfileString(hini, "My App", "FONT", "dflt", buffer, sizeof buffer), 17u);
    EXPECT_STREQ(buffer, "12.Terminus.Bold");
    EXPECT_EQ(PrfQueryProfileString(hini, "My App", "FONT", "dflt", buffer, 6), 6u);
    EXPECT_STREQ(buffer, "12.Te");
    EXPECT_EQ(PrfQueryProfileString(hini, "My App", "NONE", "dflt", buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "dflt");

    // No data removes the key.
    ASSERT_TRUE(PrfWriteProfileData(hini, "My App", "FONT", nullptr, 0));
    size = sizeof buffer;
    EXPECT_FALSE(PrfQueryProfileData(hini, "My App", "FONT", buffer, &size));
    PrfCloseProfile(hini);
}

// The stored window position is 36 bytes: a buffer one short fails, an
// exact or larger one gets all 36.
TEST_F(Profile, DataReadsNeedRoomForTheWholeValue)
{
    goodFile();
    const HINI hini = PrfOpenProfile(hab, path.c_str());
    struct Case {
        ULONG room;
        BOOL ok;
    };
    for (const Case c : {Case{35, FALSE}, Case{36, TRUE}, Case{37, TRUE}}) {
        SCOPED_TRACE(c.room);
        unsigned char buffer[40] = {};
        ULONG size = c.room;
        EXPECT_EQ(PrfQueryProfileData(hini, "App", "DATA", buffer, &size), c.ok);
        EXPECT_EQ(size, c.ok ? 36u : c.room);
        EXPECT_EQ(buffer[35], c.ok ? static_cast<unsigned char>(35 * 7) : 0);
    }
    unsigned char buffer[40];
    ULONG size = sizeof buffer;
    EXPECT_FALSE(PrfQueryProfileData(hini, "App", "MISSING", buffer, &size));
    PrfCloseProfile(hini);
}

// A write replaces the file whole or not at all: a failed flush leaves the
// old file and no stray file behind. Another name of the file (a hard link)
// sees what is written, as it would for any editor that keeps the file.
TEST_F(Profile, WritesReplaceTheFileWholeOrNotAtAll)
{
    const std::string before = goodFile();
    const HINI hini = PrfOpenProfile(hab, path.c_str());
    failFsync = true;
    EXPECT_FALSE(PrfWriteProfileString(hini, "App", "LOST", "y"));
    failFsync = false;
    EXPECT_EQ(read(path), before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, (std::vector<std::string>{"q.INI"}));
    // The failed entry is not left in the handle either.
    char buffer[8];
    EXPECT_EQ(PrfQueryProfileString(hini, "App", "LOST", "none", buffer, sizeof buffer), 5u);

    ASSERT_EQ(link(path.c_str(), (dir + "/other name").c_str()), 0);
    ASSERT_TRUE(PrfWriteProfileString(hini, "App", "MORE", "x"));
    const std::string after = read(path);
    EXPECT_NE(after, before);
    EXPECT_EQ(read(dir + "/other name"), after);
    PrfCloseProfile(hini);
}

// Whatever is at the path, opening works and a bad file has no entries;
// within a readable file only the damaged lines are lost.
TEST_F(Profile, BadFilesReadAsEmpty)
{
    const std::string good = goodFile();
    const std::size_t header = good.find('\n') + 1;
    const std::size_t firstLine = good.find('\n', header) + 1;
    struct Case {
        const char* name;
        std::function<void()> make;
        bool dataKept;
        bool textKept;
    };
    const std::vector<Case> cases{
        {"missing", [&] { fs::remove(path); }, false, false},
        {"foreign", [&] { write(path, "[App]\nDATA=1\n"); }, false, false},
        {"binary garbage", [&] { write(path, std::string("\x7f" "ELF\0\x01\xff\n\n\xfe", 11)); }, false, false},
        {"cut in its last line", [&] { write(path, good.substr(0, good.size() - 5)); }, true, false},
        {"damaged first line",
         [&] {
             std::string damaged = good;
             damaged[header + 3] = 'Z';
             write(path, damaged);
         },
         false, true},
        {"extra field", [&] { write(path, good.substr(0, firstLine - 1) + " 00\n" + good.substr(firstLine)); },
         false, true},
        {"a directory", [&] { fs::remove(path); fs::create_directory(path); }, false, false},
        {"a fifo", [&] { fs::remove(path); mkfifo(path.c_str(), 0600); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path);
        goodFile();
        c.make();
        const HINI hini = PrfOpenProfile(hab, path.c_str());
        ASSERT_NE(hini, NULLHANDLE);
        unsigned char buffer[64];
        ULONG size = sizeof buffer;
        EXPECT_EQ(PrfQueryProfileData(hini, "App", "DATA", buffer, &size) == TRUE, c.dataKept);
        char text[64];
        EXPECT_EQ(PrfQueryProfileString(hini, "App", "TEXT", "default", text, sizeof text),
                  c.textKept ? 21u : 8u);
        PrfCloseProfile(hini);
        fs::remove_all(path);
    }
}

// A write goes only over a profile, an empty file or nothing, and never
// through a link: whatever else is at the path keeps its bytes, and so does
// whatever a link there names. A file put at the path after the profile was
// read is checked again before it is written over.
TEST_F(Profile, WritesGoOnlyOverAProfileOrNothing)
{
    const std::string profile = goodFile();
    const std::string other = dir + "/other";
    const std::string foreign = "[App]\nTEXT=mine\n";
    struct Case {
        const char* name;
        std::function<void()> make;  // before the profile is opened
        bool written;
        std::function<void()> between = [] {};  // after it is opened
    };
    const std::vector<Case> cases{
        {"nothing there", [&] { fs::remove(path); }, true},
        {"a profile", [&] { write(path, profile); }, true},
        {"an empty file", [&] { write(path, ""); }, true},
        {"another program's text", [&] { write(path, foreign); }, false},
        {"binary garbage", [&] { write(path, std::string("\x7f" "ELF\0\x01", 6)); }, false},
        {"another version's profile", [&] { write(path, "QuarnixProfile 2\n"); }, false},
        {"a link to another file", [&] { write(other, foreign); fs::create_symlink(other, path); }, false},
        {"a link to a profile", [&] { write(other, profile); fs::create_symlink(other, path); }, false},
        {"a link to nothing", [&] { fs::create_symlink(other, path); }, false},
        {"a file put there after the reading", [&] { fs::remove(path); }, false,
         [&] { write(path, foreign); }},
        {"a link put there after the reading", [&] { write(path, profile); }, false,
         [&] { write(other, foreign); fs::remove(path); fs::create_symlink(other, path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        fs::remove(other);
        c.make();
        const HINI hini = PrfOpenProfile(hab, path.c_str());
        ASSERT_NE(hini, NULLHANDLE);
        c.between();
        const bool wasThere = fs::exists(fs::symlink_status(path));
        const std::string before = wasThere ? read(path) : "";
        const std::string otherBefore = fs::exists(other) ? read(other) : "";
        EXPECT_EQ(PrfWriteProfileString(hini, "App", "NEW", "value") == TRUE, c.written);
        PrfCloseProfile(hini);
        if (c.written) {
            const HINI again = PrfOpenProfile(hab, path.c_str());
            char text[16];
            EXPECT_EQ(PrfQueryProfileString(again, "App", "NEW", "", text, sizeof text), 6u);
            PrfCloseProfile(again);
        } else {
            EXPECT_EQ(fs::exists(fs::symlink_status(path)), wasThere);
            if (wasThere && !fs::is_symlink(path)) {
                EXPECT_EQ(read(path), before);
            }
        }
        EXPECT_EQ(fs::exists(other) ? read(other) : "", otherBefore) << "written through the link";
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/.q.INI.quarnix-save"))) << "a new file was left";
    }
}

TEST_F(Profile, OpeningNeedsAPathInAnExistingDirectory)
{
    for (const char* bad : {static_cast<const char*>(nullptr), "", "/nonexistent-dir-of-quarnix/q.INI"}) {
        SCOPED_TRACE(bad ? bad : "null");
        EXPECT_EQ(PrfOpenProfile(hab, bad), NULLHANDLE);
        ERRINFO* info = WinGetErrorInfo(hab);
        ASSERT_NE(info, nullptr);
        WinFreeErrorInfo(info);
    }
    EXPECT_FALSE(PrfCloseProfile(0x1234));
}

}  // namespace
