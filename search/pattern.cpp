// Patterns: the byte class, hex text, texts in their encodings, and the
// cases of a letter.
#include "search/pattern.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace quarnix::search {

namespace {

// Up to four code points that are cases of one another; unused places hold zero, which
// caseVariants skips.
struct CaseClass {
    char32_t members[4];
};
// Leads from a code point to its entry in caseClasses. The table must be sorted by codePoint,
// because caseVariants searches it by halving.
struct CaseMember {
    char32_t codePoint;
    std::uint16_t classIndex;
};
#include "search/case_classes.inc"

}  // namespace

// --- The byte class

ByteClass ByteClass::any() {
    // With all 256 bits set, size() is 256, which is what isAny() looks for.
    ByteClass all;
    all.bits_.fill(~std::uint64_t{0});
    return all;
}

ByteClass ByteClass::of(std::uint8_t byte) {
    ByteClass one;
    one.add(byte);
    return one;
}

int ByteClass::size() const {
    int count = 0;
    for (std::uint64_t word : bits_) count += std::popcount(word);
    return count;
}

std::vector<std::uint8_t> ByteClass::members() const {
    std::vector<std::uint8_t> bytes;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int byte = 0; byte < 256; ++byte)
        if (contains(static_cast<std::uint8_t>(byte))) bytes.push_back(static_cast<std::uint8_t>(byte));
    return bytes;
}

// --- Hex text

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Gives -1 for anything but a hex digit, "?" included, so the parser tests for "?" separately.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Errors count characters, not bytes: a UTF-8 continuation byte starts none.
std::size_t characterIndex(std::string_view text, std::size_t byteIndex) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(byteIndex),
                                                  [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

PatternError errorAt(PatternError::Kind kind, std::string_view text, std::size_t byteIndex) {
    return {kind, characterIndex(text, byteIndex)};
}

}  // namespace

PatternResult parseHexPattern(std::string_view text) {
    Pattern pattern;
    // The first character of a pair still waiting for its second.
    std::optional<std::size_t> pending;
    // Runs one step past the text so that the end closes a group just as a blank does. In "DE A"
    // the "A" is pending from index 3, and the step at index 4 reports it as unpaired.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        // atEnd must be tested first: there is no character to read at text.size().
        if (atEnd || isBlank(text[i])) {
            if (pending) return errorAt(PatternError::Kind::UnpairedDigit, text, *pending);
            continue;
        }
        const char c = text[i];
        if (c != '?' && hexValue(c) < 0) return errorAt(PatternError::Kind::StrayCharacter, text, i);
        if (!pending) {
            pending = i;
            continue;
        }
        const char high = text[*pending];
        // Catches "?A" and "A?" alike, and reports the first character of the pair.
        if ((high == '?') != (c == '?')) return errorAt(PatternError::Kind::HalfWildcard, text, *pending);
        // Two digits make a byte with the first as the high half: "AD" is 10 * 16 + 13 = 173, or
        // 0xAD.
        pattern.classes.push_back(c == '?' ? ByteClass::any()
                                           : ByteClass::of(static_cast<std::uint8_t>(hexValue(high) * 16 + hexValue(c))));
        pending.reset();
    }
    if (pattern.classes.empty()) return PatternError{PatternError::Kind::Empty, 0};
    return pattern;
}

// --- Texts in their encodings

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::variant<std::vector<char32_t>, PatternError> decodeUtf8(std::string_view text) {
    std::vector<char32_t> codePoints;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot lead: 0x80 to 0xBF are continuations, 0xC0 and 0xC1
        // could only begin overlong forms, and from 0xF5 on the result would exceed U+10FFFF.
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                                            : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        // The count of code points decoded so far is also the index of the one being read, so the
        // error is placed in characters.
        const PatternError invalid{PatternError::Kind::InvalidUtf8, codePoints.size()};
        if (length == 0 || text.size() - i < static_cast<std::size_t>(length)) return invalid;
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4. D1 80 starts with 0x11, and the loop makes it 0x11 << 6 | 0 = 0x440.
        char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return invalid;
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        // Indexed by length, with place 0 unused. E0 80 80 has a valid shape but decodes to 0,
        // below 0x800, and is refused as overlong.
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000))
            return invalid;
        codePoints.push_back(codePoint);
        i += static_cast<std::size_t>(length);
    }
    return codePoints;
}

// The bytes of one code point, or nothing when the encoding cannot hold it.
std::optional<std::vector<std::uint8_t>> encode(char32_t c, TextEncoding encoding) {
    auto byte = [](char32_t value) { return static_cast<std::uint8_t>(value & 0xFF); };
    switch (encoding) {
    case TextEncoding::Latin1:
        if (c > 0xFF) return std::nullopt;
        return std::vector<std::uint8_t>{byte(c)};
    case TextEncoding::Utf8:
        if (c < 0x80) return std::vector<std::uint8_t>{byte(c)};
        if (c < 0x800) return std::vector<std::uint8_t>{byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
        if (c < 0x10000)
            return std::vector<std::uint8_t>{byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
        return std::vector<std::uint8_t>{byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)),
                                         byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        std::vector<char32_t> units{c};
        // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper ten
        // bits give D83D and lower ten DE00.
        if (c >= 0x10000) units = {0xD800 + ((c - 0x10000) >> 10), 0xDC00 + ((c - 0x10000) & 0x3FF)};
        std::vector<std::uint8_t> bytes;
        // Byte order is applied within each unit; the high surrogate comes first in both
        // encodings.
        for (char32_t unit : units) {
            if (encoding == TextEncoding::Utf16LE) bytes.insert(bytes.end(), {byte(unit), byte(unit >> 8)});
            else bytes.insert(bytes.end(), {byte(unit >> 8), byte(unit)});
        }
        return bytes;
    }
    }
    return std::nullopt;
}

// Appends one character: the classes of its bytes and, when its variants
// differ in more than one byte, the choices that keep them apart.
void appendCharacter(Pattern& pattern, const std::vector<std::vector<std::uint8_t>>& variants) {
    const std::size_t offset = pattern.classes.size();
    const std::size_t length = variants.front().size();
    std::size_t differing = 0;
    for (std::size_t k = 0; k < length; ++k) {
        ByteClass byteClass;
        for (const auto& variant : variants) byteClass.add(variant[k]);
        differing += byteClass.size() > 1;
        pattern.classes.push_back(byteClass);
    }
    // With a single differing byte the class is already exact: U+0440 and U+0420 in UTF-16LE are
    // 40 04 and 20 04, so {40, 20} followed by 04 accepts no mixture.
    if (differing > 1) pattern.alternatives.push_back({offset, variants});
}

}  // namespace

PatternResult encodeTextPattern(std::string_view text, TextEncoding encoding, bool ignoreCase) {
    auto decoded = decodeUtf8(text);
    if (auto* error = std::get_if<PatternError>(&decoded)) return *error;
    const auto& codePoints = std::get<std::vector<char32_t>>(decoded);
    if (codePoints.empty()) return PatternError{PatternError::Kind::Empty, 0};

    Pattern pattern;
    for (std::size_t i = 0; i < codePoints.size(); ++i) {
        const auto own = encode(codePoints[i], encoding);
        // Decoded code points go no higher than U+10FFFF, so Latin-1 is the one encoding that can
        // fail here.
        if (!own) return PatternError{PatternError::Kind::NotInLatin1, i};
        std::vector<std::vector<std::uint8_t>> variants{*own};
        if (ignoreCase) {
            for (char32_t other : caseVariants(codePoints[i])) {
                const auto bytes = encode(other, encoding);
                // The character itself is in the list already. A case that cannot be encoded, as
                // U+0178 in Latin-1, or that has another length is dropped without an error, which
                // keeps the pattern's length fixed.
                if (other != codePoints[i] && bytes && bytes->size() == own->size()) variants.push_back(*bytes);
            }
        }
        appendCharacter(pattern, variants);
    }
    return pattern;
}

// --- The cases of a letter

std::vector<char32_t> caseVariants(char32_t codePoint) {
    std::vector<char32_t> variants{codePoint};
    const auto* found = std::lower_bound(std::begin(caseMembers), std::end(caseMembers), codePoint,
                                         [](const CaseMember& member, char32_t c) { return member.codePoint < c; });
    // lower_bound stops at the first entry not below codePoint, which may be a different one or
    // the end, so both are ruled out before the class is read.
    if (found == std::end(caseMembers) || found->codePoint != codePoint) return variants;
    for (char32_t member : caseClasses[found->classIndex].members)
        if (member != 0 && member != codePoint) variants.push_back(member);
    return variants;
}

}  // namespace quarnix::search
