// Reading and writing the compiled help library (the format is described in
// help_library.h).
//
// Index:
//   1. checks of texts and numbers
//   2. the lines of the payload
//   3. panels, contents and index
//   4. reading and writing a whole library
//   5. links in a panel's text
#include "help_format/help_library.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pm {

namespace {

// Turns the bytes of a compiled help library into panels, contents and index, and writes such
// bytes from them. A file is read whole and its header checked, then one cursor walks the payload,
// handing out lines and, for a panel, the block of text after its line. The readers report a fault
// by throwing a Refusal, which parseHelpLibrary turns into an error result. Panels must come first
// in the payload, since links, contents and index lines are checked against the set of ids the
// panels leave behind.
constexpr std::string_view MAGIC = "QuarnixHelp ";
// formatHelpLibrary hands the data() of this view to a "%s", so it must stay a view of a whole
// literal, whose closing zero ends the text.
constexpr std::string_view VERSION = "1";

// ---------------------------------------------------------------------------
// 1. Checks of texts and numbers
// ---------------------------------------------------------------------------

struct Refusal {
    HelpLibraryError error;
    std::string why;
};

// Since this does not return, callers use their optionals right after the check that calls it. It
// must run inside parseHelpLibrary's try block, where the throw is caught.
[[noreturn]] void damaged(int line, const std::string& why)
{
    throw Refusal{HelpLibraryError::Damaged, "line " + std::to_string(line) + ": " + why};
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the number of bytes to follow, the smallest code point that needs
        // this length, and its own top bits. For C3 A9, cp starts at 3 and becomes (3 << 6) | 0x29
        // = 0xE9.
        int more;
        unsigned long min;
        unsigned long cp;
        if ((c & 0xE0) == 0xC0) {
            more = 1; min = 0x80; cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2; min = 0x800; cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3; min = 0x10000; cp = c & 0x07;
        } else {
            // A continuation byte without a lead, such as 0x80, ends up here, as do lead bytes
            // from 0xF8 up.
            return false;
        }
        // Must come before the loop, which reads text[i + more]. A two-byte lead as the last byte
        // leaves 1 <= 1 and is refused.
        if (text.size() - i <= static_cast<std::size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The bytes C0 80 decode to 0, below the minimum of 0x80, so they are overlong. ED A0 80
        // decodes to 0xD800, a surrogate.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// With allowLineBreaks newline and tab pass, but a carriage return is still refused. The cast to
// unsigned keeps the bytes of longer UTF-8 characters from comparing as negative, and so as
// controls.
bool hasControl(std::string_view text, bool allowLineBreaks)
{
    return std::any_of(text.begin(), text.end(), [&](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        if (allowLineBreaks && (c == '\n' || c == '\t'))
            return false;
        return c < 0x20 || c == 0x7F;
    });
}

// The whole word must be a number: the first character has to be a digit, which rules out signs
// and blanks, and "12x" fails because parsing stops early. Ten characters are the most it takes,
// leading zeros included, and a value too large for Number gives nothing.
template <typename Number>
std::optional<Number> decimal(std::string_view word)
{
    Number value{};
    if (word.empty() || word.size() > 10 || !std::isdigit(static_cast<unsigned char>(word[0])))
        return std::nullopt;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// The range is checked on the wide value, before narrowing: 70000 is refused, where a bare cast
// would make it panel 4464.
std::optional<USHORT> panelId(std::string_view word)
{
    std::optional<unsigned long> id = decimal<unsigned long>(word);
    if (!id || *id == 0 || *id > 0xFFFF)
        return std::nullopt;
    return static_cast<USHORT>(*id);
}

// ---------------------------------------------------------------------------
// 2. The lines of the payload
// ---------------------------------------------------------------------------

// A line of the payload: its text without the newline; only lines ended by
// a newline count, so a cut file is never read as a shorter one.
class Lines {
public:
    // Keeps a view, and so do the lines and blocks it hands out: the payload must outlive them
    // all.
    explicit Lines(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    int number() const { return line_; }

    std::string_view next()
    {
        ++line_;
        const std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            damaged(line_, "the line has no end");
        std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return line;
    }

    // `count` bytes of panel text and the newline after them.
    std::string_view block(std::size_t count)
    {
        // The size is tested first, as the index after it would otherwise reach past the payload.
        // The newline must stand exactly after `count` bytes, which catches a size that does not
        // fit the text.
        if (text_.size() - pos_ < count + 1 || text_[pos_ + count] != '\n')
            damaged(line_, "the panel's text is cut short");
        std::string_view body = text_.substr(pos_, count);
        // The added one is for the newline after the text: "a\nb" holds one newline and fills two
        // lines, and an empty text still fills one.
        line_ += static_cast<int>(std::count(body.begin(), body.end(), '\n')) + 1;
        pos_ += count + 1;
        return body;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;  // the header line
};

// ---------------------------------------------------------------------------
// 3. Panels, contents and index
// ---------------------------------------------------------------------------

// Splits "WORD REST" at the first blank; REST may hold blanks.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text)
{
    // Only one blank is taken away. After two blanks in a row the next word is therefore empty,
    // and the number checks refuse it.
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

void checkText(int line, std::string_view text, const char* what)
{
    // The limit is in bytes, so text with characters outside ASCII reaches it with fewer
    // characters.
    if (text.empty() || text.size() > MAX_HELP_TEXT_BYTES)
        damaged(line, std::string(what) + " is empty or longer than " + std::to_string(MAX_HELP_TEXT_BYTES) +
                          " bytes");
    if (!validUtf8(text) || hasControl(text, false))
        damaged(line, std::string(what) + " is not plain UTF-8 text");
}

void readPanel(Lines& lines, std::string_view rest, HelpLibrary& library, std::set<USHORT>& ids)
{
    // Kept now because lines.block() moves the count on past the text, while errors about the
    // panel should name its own line.
    const int line = lines.number();
    auto [idWord, afterId] = firstWord(rest);
    auto [sizeWord, title] = firstWord(afterId);
    std::optional<USHORT> id = panelId(idWord);
    std::optional<std::size_t> size = decimal<std::size_t>(sizeWord);
    if (!id || !size)
        damaged(line, "a panel needs an id from 1 to 65535 and the size of its text");
    if (!ids.insert(*id).second)
        damaged(line, "panel " + std::to_string(*id) + " comes twice");
    checkText(line, title, "the panel's title");
    std::string_view body = lines.block(*size);
    if (!validUtf8(body) || hasControl(body, true))
        damaged(line, "the text of panel " + std::to_string(*id) + " is not plain UTF-8 text");
    if (std::optional<HelpBodyProblem> problem = checkHelpBody(body)) {
        // Turns the offset in the text into a line of the file. With the panel line at 2 and two
        // newlines before the problem, the result is 2 + 1 + 2 = 5, the third line of the text.
        const auto linesBefore = std::count(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(problem->offset), '\n');
        damaged(line + 1 + static_cast<int>(linesBefore), "panel " + std::to_string(*id) + ": " + problem->what);
    }
    library.panels.push_back({*id, std::string(title), std::string(body)});
}

// Every panel is known by the time contents and index lines come, and every
// link of every panel must lead to one of them.
void checkLinks(const HelpLibrary& library, const std::set<USHORT>& ids)
{
    // Runs after the last panel, so a panel may link to one that comes later in the file.
    for (const HelpPanel& panel : library.panels) {
        for (const HelpLink& link : helpLinks(panel.body)) {
            std::optional<USHORT> target = panelOfLink(link.target);
            if (!target || !ids.count(*target))
                throw Refusal{HelpLibraryError::Damaged, "panel " + std::to_string(panel.id) +
                                                             " links to something that is no panel: " + link.target};
        }
    }
}

void readContents(int line, std::string_view rest, HelpLibrary& library, const std::set<USHORT>& ids)
{
    auto [levelWord, idWord] = firstWord(rest);
    std::optional<int> level = decimal<int>(levelWord);
    std::optional<USHORT> id = panelId(idWord);
    if (!level || !id || !ids.count(*id))
        damaged(line, "a contents line needs a level and a panel of the library");
    // The first entry must be at level 1, and each later one at most one level below the entry
    // before it: after level 2 come levels 1 to 3, within the overall limit.
    const int deepest = library.contents.empty() ? 1 : library.contents.back().level + 1;
    if (*level < 1 || *level > std::min(deepest, MAX_HELP_CONTENTS_LEVEL))
        damaged(line, "the contents entry is deeper than below its parent");
    library.contents.push_back({*level, *id});
}

void readIndex(int line, std::string_view rest, HelpLibrary& library, const std::set<USHORT>& ids)
{
    // The id stands before the term because the term may hold blanks and takes the rest of the
    // line.
    auto [idWord, term] = firstWord(rest);
    std::optional<USHORT> id = panelId(idWord);
    if (!id || !ids.count(*id))
        damaged(line, "an index line needs a panel of the library");
    checkText(line, term, "the index term");
    library.index.push_back({std::string(term), *id});
}

// The payload after the header line.
HelpLibrary readPayload(std::string_view payload)
{
    HelpLibrary library;
    std::set<USHORT> ids;
    Lines lines(payload);
    bool panelsDone = false;
    for (;;) {
        if (lines.atEnd())
            damaged(lines.number(), "the library has no end line");
        std::string_view text = lines.next();
        auto [keyword, rest] = firstWord(text);
        // firstWord also gives an empty rest for "end " with a trailing blank; comparing the whole
        // line refuses that form.
        if (keyword == "end" && rest.empty() && text == "end") {
            if (!lines.atEnd())
                damaged(lines.number(), "something follows the end line");
            break;
        }
        if (keyword == "panel") {
            if (panelsDone)
                damaged(lines.number(), "a panel comes after the contents or the index");
            readPanel(lines, rest, library, ids);
            continue;
        }
        // The first line of another kind closes the list of panels. Links are checked here once,
        // and from now on the set of ids no longer changes.
        if (!panelsDone) {
            checkLinks(library, ids);
            panelsDone = true;
        }
        if (keyword == "contents")
            readContents(lines.number(), rest, library, ids);
        else if (keyword == "index")
            readIndex(lines.number(), rest, library, ids);
        else
            damaged(lines.number(), "unknown line");
    }
    // A library without contents and index lines gets to its end without the check above, so its
    // links are checked here.
    if (!panelsDone)
        checkLinks(library, ids);
    // Terms that differ only in case keep their order in the file. strcasecmp stops at a zero
    // byte, but checkText has refused control characters, so it sees whole terms.
    std::stable_sort(library.index.begin(), library.index.end(), [](const HelpIndexEntry& a, const HelpIndexEntry& b) {
        return strcasecmp(a.term.c_str(), b.term.c_str()) < 0;
    });
    return library;
}

HelpLibraryRead refused(HelpLibraryError error, std::string why)
{
    HelpLibraryRead read;
    read.error = error;
    read.why = std::move(why);
    return read;
}

}  // namespace

// ---------------------------------------------------------------------------
// 4. Reading and writing a whole library
// ---------------------------------------------------------------------------

const HelpPanel* HelpLibrary::panel(USHORT id) const
{
    // The pointer leads into the panels vector and holds only until that vector changes. Null
    // means that no panel has this id.
    auto found = std::find_if(panels.begin(), panels.end(), [id](const HelpPanel& p) { return p.id == id; });
    return found == panels.end() ? nullptr : &*found;
}

unsigned long helpLibraryChecksum(std::string_view payload)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB at a time; a library is far smaller.
    return crc32(crc, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size()));
}

// The checks go from outside in: magic and version come before length and checksum, so a file of
// another kind or version is Foreign and not Damaged. The result holds copies of the texts, so
// `bytes` need not outlive the call.
HelpLibraryRead parseHelpLibrary(std::string_view bytes)
{
    if (bytes.empty())
        return refused(HelpLibraryError::Damaged, "the file is empty");
    if (bytes.size() > MAX_HELP_LIBRARY_BYTES)
        return refused(HelpLibraryError::TooLarge, "the file is larger than a help library can be");
    if (bytes.substr(0, MAGIC.size()) != MAGIC)
        return refused(HelpLibraryError::Foreign, "the file is no help library of this program");
    const std::size_t headerEnd = bytes.find('\n');
    if (headerEnd == std::string_view::npos || headerEnd > 64)
        return refused(HelpLibraryError::Damaged, "the header line is cut short");
    // The magic holds no newline, so the first newline lies after it and this length cannot wrap
    // below zero.
    std::string_view header = bytes.substr(MAGIC.size(), headerEnd - MAGIC.size());
    auto [version, afterVersion] = firstWord(header);
    if (version != VERSION)
        return refused(HelpLibraryError::Foreign, "the library has a version this program cannot read");
    auto [lengthWord, crcWord] = firstWord(afterVersion);
    std::optional<std::size_t> length = decimal<std::size_t>(lengthWord);
    unsigned long crc = 0;
    auto [crcEnd, crcError] = std::from_chars(crcWord.data(), crcWord.data() + crcWord.size(), crc, 16);
    // The checksum must be exactly eight hex digits. Anything after it on the header line becomes
    // part of crcWord and fails the size test.
    if (!length || crcWord.size() != 8 || crcError != std::errc() || crcEnd != crcWord.data() + crcWord.size())
        return refused(HelpLibraryError::Damaged, "the header line is not readable");
    std::string_view payload = bytes.substr(headerEnd + 1);
    if (payload.size() != *length)
        return refused(HelpLibraryError::Damaged, "the file has " + std::to_string(payload.size()) +
                                                      " bytes after its header instead of " + std::to_string(*length));
    if (helpLibraryChecksum(payload) != crc)
        return refused(HelpLibraryError::Damaged, "the file's checksum does not match: it was changed or damaged");
    try {
        HelpLibraryRead read;
        read.library = readPayload(payload);
        return read;
    } catch (const Refusal& refusal) {
        return refused(refusal.error, refusal.why);
    }
}

HelpLibraryRead readHelpLibraryFile(const std::string& path)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; this way the open returns
    // and the fstat check below refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        return refused(missing ? HelpLibraryError::Missing : HelpLibraryError::Unreadable,
                       std::string(missing ? "there is no file " : "cannot open ") + path);
    }
    struct stat st {};
    HelpLibraryRead read;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        read = refused(HelpLibraryError::Unreadable, path + " is not a regular file");
    } else if (static_cast<unsigned long long>(st.st_size) > MAX_HELP_LIBRARY_BYTES) {
        read = refused(HelpLibraryError::TooLarge, path + " is larger than a help library can be");
    } else {
        // Read to the end, up to one byte more than the limit, so that a
        // file that grew since fstat is still caught as too large. The
        // buffer starts one byte larger than the file and grows only if the
        // file did: clearing 8 MiB for a library of a few dozen KiB cost
        // every start of the program some milliseconds.
        std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
        std::size_t have = 0;
        ssize_t n = 0;
        // For a file of 100 bytes the buffer has 101: the first read can fill 100, and the next
        // finds the end with room to spare, so nothing is resized. The buffer doubles only when
        // full, up to one byte past the limit, which parseHelpLibrary then reports as too large.
        while (have < MAX_HELP_LIBRARY_BYTES + 1) {
            if (have == data.size())
                data.resize(std::min(2 * data.size(), MAX_HELP_LIBRARY_BYTES + 1), '\0');
            if ((n = ::read(fd, data.data() + have, data.size() - have)) <= 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        // n still holds the last read's result: negative for an error, zero at the end of the
        // file, positive when the loop stopped at the limit.
        if (n < 0) {
            read = refused(HelpLibraryError::Unreadable, "cannot read " + path);
        } else {
            // Cuts off the unused zero bytes, which would otherwise make the payload longer than
            // its header says.
            data.resize(have);
            read = parseHelpLibrary(data);
        }
    }
    ::close(fd);
    return read;
}

std::string formatHelpLibrary(const HelpLibrary& library)
{
    std::string payload;
    // Panels are written first because readPayload refuses one after a contents or index line. The
    // size counts the body without its closing newline: panel 7, titled "Start" with the text
    // "Hi", becomes "panel 7 2 Start", then "Hi". Nothing is checked here, so a title or term with
    // a newline would give a file that cannot be read back.
    for (const HelpPanel& panel : library.panels) {
        payload += "panel " + std::to_string(panel.id) + " " + std::to_string(panel.body.size()) + " " + panel.title +
                   "\n" + panel.body + "\n";
    }
    for (const HelpContentsEntry& entry : library.contents)
        payload += "contents " + std::to_string(entry.level) + " " + std::to_string(entry.panel) + "\n";
    for (const HelpIndexEntry& entry : library.index)
        payload += "index " + std::to_string(entry.panel) + " " + entry.term + "\n";
    payload += "end\n";
    // Large enough: 12 characters of magic, the version, up to 20 digits of length, 8 of checksum,
    // two blanks and a newline make 44. The payload must be complete by now, as its length and
    // checksum go in here.
    char header[64];
    std::snprintf(header, sizeof header, "QuarnixHelp %s %zu %08lX\n", VERSION.data(), payload.size(),
                  helpLibraryChecksum(payload));
    return header + payload;
}

// ---------------------------------------------------------------------------
// 5. Links in a panel's text
// ---------------------------------------------------------------------------

std::vector<HelpLink> helpLinks(std::string_view body)
{
    std::vector<HelpLink> links;
    // In "[a](panel:5)" the "](" is at 2, so the link's offset is 4 and its target "panel:5". The
    // search knows no Markdown beyond this, so the same characters inside code count as a link
    // too.
    for (std::size_t at = body.find("]("); at != std::string_view::npos; at = body.find("](", at + 2)) {
        const std::size_t start = at + 2;
        const std::size_t end = body.find_first_of(")\n", start);
        // A target ends at the first ")" on its line; one that meets the end of the line first is
        // passed over.
        if (end == std::string_view::npos || body[end] != ')')
            continue;
        links.push_back({start, std::string(body.substr(start, end - start))});
    }
    return links;
}

std::optional<USHORT> panelOfLink(std::string_view target)
{
    constexpr std::string_view SCHEME = "panel:";
    // substr shortens itself for a target shorter than the scheme, which then compares unequal, so
    // the second substr never starts past the end. The match is case-sensitive, and "panel:0" or
    // "panel:5x" gives nothing.
    if (target.substr(0, SCHEME.size()) != SCHEME)
        return std::nullopt;
    return panelId(target.substr(SCHEME.size()));
}

}  // namespace pm
