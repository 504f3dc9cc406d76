// Profiles: small settings files of entries (application, key) -> bytes.
//
// The file is text: a header line naming the format and its version, then
// one line per entry with the application, the key and the value, each
// hex-encoded so that any bytes survive. Reading is tolerant: a missing,
// unreadable, foreign or damaged file gives no entries, and a damaged or cut
// line is skipped. Every write rewrites the whole file through the layer's
// save, so the old file survives any failure. A profile writes only over a
// file that is a profile (or an empty one) or over nothing, never through a
// symbolic link and never over a file only privileges could write: whatever
// else is at its path (another program's file, one that could not be read,
// a link) may still matter to someone, and is left as it is.
//
// Index:
//   1. hex encoding of the entries
//   2. the file: reading it tolerantly, writing it whole
//   3. open profiles and their entries
//   4. the profile calls
#include "layer/file_save.h"
#include "layer/layer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pm::layer {

namespace {

constexpr std::string_view HEADER = "QuarnixProfile 1";
constexpr std::size_t MAX_PROFILE_BYTES = 16 * 1024 * 1024;

// ---------------------------------------------------------------------------
// 1. Hex encoding of the entries
// ---------------------------------------------------------------------------

std::string hexEncode(const std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> hexDecode(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexValue(text[i]);
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

// ---------------------------------------------------------------------------
// 2. The file: reading it tolerantly, writing it whole
// ---------------------------------------------------------------------------

// What opening the profile found at its path.
struct ProfileFile {
    bool unreadable = false;  // something is there, but it cannot be read as a profile
    std::string data;         // the bytes, when it could be read
};

// Whether `data`, the start of a file or all of it, is that of a profile:
// the header line, or a part of it (nothing at all among them), which
// holds nothing of anyone's.
bool startsAsProfile(std::string_view data)
{
    const std::string headerLine = std::string(HEADER) + '\n';
    const std::size_t compared = std::min(data.size(), headerLine.size());
    return data.substr(0, compared) == std::string_view(headerLine).substr(0, compared);
}

// Whether the file open as `fd` is still a profile, just before it is
// written over: another program may have put its own file there since the
// profile was read.
bool stillAProfile(int fd)
{
    char start[HEADER.size() + 1];
    std::size_t got = 0;
    while (got < sizeof start) {
        const ssize_t n = ::pread(fd, start + got, sizeof start - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return startsAsProfile(std::string_view(start, got));
}

// The whole file, when it is a readable regular file of a sane size that
// is a profile; no file at all reads as empty. Opened without blocking, so
// that a FIFO cannot hang us, and not through a link.
ProfileFile readWhole(const std::string& path)
{
    ProfileFile file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        file.unreadable = errno != ENOENT;
        return file;
    }
    struct stat st {};
    file.unreadable = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                      static_cast<std::size_t>(st.st_size) > MAX_PROFILE_BYTES;
    while (!file.unreadable) {
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            file.unreadable = n < 0;
            break;
        }
        file.data.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    file.unreadable = file.unreadable || !startsAsProfile(file.data);
    if (file.unreadable)
        file.data.clear();
    return file;
}

// One entry line: three hex fields separated by single blanks. Only lines
// ended by a newline count, so a file cut short loses its last entry
// rather than keeping a shortened value.
void readEntries(const std::string& data, Profile& profile)
{
    std::size_t pos = data.find('\n');
    if (pos == std::string::npos || std::string_view(data).substr(0, pos) != HEADER)
        return;
    ++pos;
    for (std::size_t end; (end = data.find('\n', pos)) != std::string::npos; pos = end + 1) {
        const std::string_view line = std::string_view(data).substr(pos, end - pos);
        const std::size_t a = line.find(' ');
        const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
            continue;
        auto app = hexDecode(line.substr(0, a));
        auto key = hexDecode(line.substr(a + 1, b - a - 1));
        auto value = hexDecode(line.substr(b + 1));
        if (!app || !key || !value || app->empty() || key->empty())
            continue;
        profile.entries[{*app, *key}] = std::vector<unsigned char>(value->begin(), value->end());
    }
}

std::string formatEntries(const Profile& profile)
{
    std::string out(HEADER);
    out += '\n';
    for (const auto& [name, value] : profile.entries) {
        out += hexEncode(name.first) + ' ' + hexEncode(name.second) + ' ' +
               hexEncode(std::string_view(reinterpret_cast<const char*>(value.data()), value.size())) + '\n';
    }
    return out;
}

// ---------------------------------------------------------------------------
// 3. Open profiles and their entries
// ---------------------------------------------------------------------------

Profile* findProfile(HINI hini)
{
    Profile* profile = entryOf(layerState().profiles, hini);
    if (!profile)
        setError(PMERR_INVALID_HINI, "no such profile");
    return profile;
}

// Changes the entries, then writes the file; a failed write puts the
// entries back so that the handle keeps telling what the file holds.
template <typename Change>
BOOL changeAndWrite(HINI hini, Change change)
{
    Profile* profile = findProfile(hini);
    if (!profile)
        return FALSE;
    if (profile->unreadable) {
        setError(PMERR_PROFILE_IO, "the file is no profile that could be read, so it is not written over");
        return FALSE;
    }
    auto before = profile->entries;
    change(profile->entries);
    const std::string data = formatEntries(*profile);
    SaveRules rules;
    rules.throughLinks = false;
    rules.mayReplace = stillAProfile;
    if (saveFile(profile->path, reinterpret_cast<const BYTE*>(data.data()), data.size(), rules) != FileSave::Saved) {
        profile->entries = std::move(before);
        setError(PMERR_PROFILE_IO, "the profile could not be written");
        return FALSE;
    }
    return TRUE;
}

const std::vector<unsigned char>* findEntry(HINI hini, PCSZ app, PCSZ key, bool missingIsError)
{
    Profile* profile = findProfile(hini);
    if (!profile)
        return nullptr;
    if (!app || !key) {
        setError(PMERR_INVALID_PARAMETER, "an entry needs an application and a key");
        return nullptr;
    }
    auto it = profile->entries.find({app, key});
    if (it == profile->entries.end()) {
        if (missingIsError)
            setError(PMERR_PROFILE_NOT_FOUND, "no such entry in the profile");
        return nullptr;
    }
    return &it->second;
}

}  // namespace

}  // namespace pm::layer

using namespace pm::layer;

// ---------------------------------------------------------------------------
// 4. The profile calls
// ---------------------------------------------------------------------------

HINI PrfOpenProfile(HAB hab, PCSZ path)
{
    (void)hab;
    if (!path || !*path) {
        setError(PMERR_INVALID_PARAMETER, "a profile needs a path");
        return NULLHANDLE;
    }
    struct stat st {};
    if (::stat(directoryOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setError(PMERR_PROFILE_NOT_FOUND, "the profile's directory does not exist");
        return NULLHANDLE;
    }
    LayerState& ls = layerState();
    const HINI hini = ls.nextProfile++;
    Profile& profile = ls.profiles[hini];
    profile.path = path;
    const ProfileFile file = readWhole(profile.path);
    profile.unreadable = file.unreadable;
    readEntries(file.data, profile);
    return hini;
}

BOOL PrfCloseProfile(HINI hini)
{
    if (!findProfile(hini))
        return FALSE;
    layerState().profiles.erase(hini);
    return TRUE;
}

// No data deletes the key; no key deletes the whole application.
BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG bytes)
{
    if (!app || !*app || (key && !*key)) {
        findProfile(hini);
        setError(PMERR_INVALID_PARAMETER, "an entry needs an application and a key");
        return FALSE;
    }
    return changeAndWrite(hini, [&](auto& entries) {
        if (!key) {
            std::erase_if(entries, [&](const auto& e) { return e.first.first == app; });
        } else if (!data) {
            entries.erase({app, key});
        } else {
            const auto* b = static_cast<const unsigned char*>(data);
            entries[{app, key}] = std::vector<unsigned char>(b, b + bytes);
        }
    });
}

BOOL PrfWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ text)
{
    return PrfWriteProfileData(hini, app, key, text, text ? static_cast<ULONG>(std::strlen(text) + 1) : 0);
}

BOOL PrfQueryProfileData(HINI hini, PCSZ app, PCSZ key, void* buffer, ULONG* bytes)
{
    const std::vector<unsigned char>* value = findEntry(hini, app, key, true);
    if (!value)
        return FALSE;
    if (!bytes || !buffer || value->size() > *bytes) {
        setError(PMERR_INVALID_PARAMETER, "the entry does not fit the buffer");
        return FALSE;
    }
    std::copy(value->begin(), value->end(), static_cast<unsigned char*>(buffer));
    *bytes = static_cast<ULONG>(value->size());
    return TRUE;
}

ULONG PrfQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ defaultText, void* buffer, ULONG bytes)
{
    if (!buffer || bytes == 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    const std::vector<unsigned char>* value = findEntry(hini, app, key, false);
    std::string text;
    if (value) {
        // A stored text ends at its NUL; data written without one ends at
        // its last byte.
        const auto nul = std::find(value->begin(), value->end(), 0);
        text.assign(value->begin(), nul);
    } else if (defaultText) {
        text = defaultText;
    } else {
        out[0] = '\0';
        return 0;
    }
    const LONG size = static_cast<LONG>(std::min<ULONG>(bytes, 0x7FFFFFFF));
    return static_cast<ULONG>(copyText(text, size, out)) + 1;
}
