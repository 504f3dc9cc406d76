// The settings-file reader: any bytes as a profile. Reading never fails
// worse than giving no entries, and what it gives keeps the rules of the
// query calls: data only when it fits the buffer, texts always ended by a
// NUL inside it, the text the same as the data up to its NUL, and the same
// answers from a second reading.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = testDirectory() + "/fuzz.INI";
    writeFileAt(path, Bytes(data, data + size));
    const Reading first = read(path);
    expect(read(path) == first, "a second reading differs");
    return 0;
}
