// The settings-file reader and writer: any bytes as a profile. Reading
// never fails worse than giving no entries, and what it gives keeps the
// rules of the query calls: data only when it fits the buffer, texts always
// ended by a NUL inside it, the text the same as the data up to its NUL,
// and the same answers from a second reading. A write then goes over the
// bytes only when they are a profile (its header line, or a part of it):
// anything else keeps every byte, and the write fails.
#include "platform/pm.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "profile_fuzz: %s\n", what);
        std::abort();
    }
}

struct Reading {
    std::vector<std::vector<unsigned char>> data;
    std::vector<std::string> texts;
    bool operator==(const Reading&) const = default;
};

constexpr const char* KEYS[][2] = {{"Quarnix", "WINPOS"}, {"Quarnix", "FONT"}, {"Quarnix", ""}, {"", "FONT"}};
constexpr ULONG TEXT_BUFFERS[] = {1, 2, 32, 200};
constexpr ULONG DATA_BUFFER = 4096;

Reading read(const std::string& path)
{
    HAB hab = WinInitialize(0);
    HINI profile = PrfOpenProfile(hab, path.c_str());
    expect(profile != NULLHANDLE, "a profile in an existing directory does not open");
    Reading reading;
    for (const auto& [app, key] : KEYS) {
        std::vector<unsigned char> whole(DATA_BUFFER);
        ULONG size = DATA_BUFFER;
        if (PrfQueryProfileData(profile, app, key, whole.data(), &size)) {
            expect(size <= DATA_BUFFER, "more data than the buffer holds");
            whole.resize(size);
        } else {
            whole.clear();
        }
        SWP record{};
        ULONG recordSize = sizeof record;
        if (PrfQueryProfileData(profile, app, key, &record, &recordSize))
            expect(recordSize == whole.size(), "data that fits a small buffer reads differently in a large one");
        for (ULONG bytes : TEXT_BUFFERS) {
            std::vector<char> text(bytes, '#');
            const ULONG copied = PrfQueryProfileString(profile, app, key, "none", text.data(), bytes);
            expect(copied >= 1 && copied <= bytes, "a text count outside the buffer");
            expect(text[copied - 1] == '\0' && std::strlen(text.data()) == copied - 1, "a text not ended by its NUL");
            if (!whole.empty()) {
                const auto nul = std::find(whole.begin(), whole.end(), 0);
                const std::string stored(whole.begin(), nul);
                expect(stored.compare(0, copied - 1, text.data()) == 0, "the text differs from the data");
            }
            reading.texts.emplace_back(text.data());
        }
        reading.data.push_back(std::move(whole));
    }
    PrfCloseProfile(profile);
    WinTerminate(hab);
    return reading;
}

// Whether the bytes begin as a profile does: its header line, or a part of
// it when they end before it does.
bool startsAsProfile(const Bytes& bytes)
{
    static const std::string header = "QuarnixProfile 1\n";
    const std::size_t compared = std::min(bytes.size(), header.size());
    return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(compared), header.begin());
}

// A write of one entry, and what it did to the file.
void write(const std::string& path, const Bytes& before)
{
    HAB hab = WinInitialize(0);
    HINI profile = PrfOpenProfile(hab, path.c_str());
    const BOOL written = PrfWriteProfileString(profile, "Quarnix", "FONT", "12.Fuzzed");
    PrfCloseProfile(profile);
    if (startsAsProfile(before)) {
        expect(written, "a write over a profile failed");
        profile = PrfOpenProfile(hab, path.c_str());
        char text[16] = {};
        PrfQueryProfileString(profile, "Quarnix", "FONT", "", text, sizeof text);
        expect(std::strcmp(text, "12.Fuzzed") == 0, "the entry written is not read back");
        PrfCloseProfile(profile);
    } else {
        expect(!written, "a write over a file that is no profile reported success");
        expect(readFileBytes(path) == before, "a file that is no profile was written over");
    }
    WinTerminate(hab);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = testDirectory() + "/fuzz.INI";
    const Bytes bytes(data, data + size);
    writeFileAt(path, bytes);
    const Reading first = read(path);
    expect(read(path) == first, "a second reading differs");
    write(path, bytes);
    return 0;
}
