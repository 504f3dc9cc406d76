// What a search looks for: a pattern of fixed length whose every position is
// a class of bytes, made from hex text ("DE AD ?? EF") or from a text in one
// of four encodings, optionally ignoring case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnix::search {

// The bytes one position of a pattern accepts: any byte (a wildcard), one
// byte, or a small set (the cases of a letter).
class ByteClass {
public:
    static ByteClass any();
    static ByteClass of(std::uint8_t byte);

    void add(std::uint8_t byte) { bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
    bool contains(std::uint8_t byte) const { return (bits_[byte >> 6] >> (byte & 63)) & 1; }
    int size() const;
    bool isAny() const { return size() == 256; }
    // The bytes in the class, in increasing order.
    std::vector<std::uint8_t> members() const;

    bool operator==(const ByteClass&) const = default;

private:
    std::array<std::uint64_t, 4> bits_{};
};

// A letter whose cases differ in more than one byte (U+0440 and U+0420 are
// D1 80 and D0 A0 in UTF-8) would let the classes of its bytes take mixes of
// the two (D0 80, D1 A0) as well: at `offset` only one of `choices` matches.
struct Alternatives {
    std::size_t offset = 0;
    std::vector<std::vector<std::uint8_t>> choices;  // all of one length

    bool operator==(const Alternatives&) const = default;
};

struct Pattern {
    std::vector<ByteClass> classes;
    std::vector<Alternatives> alternatives;

    std::size_t length() const { return classes.size(); }
    bool operator==(const Pattern&) const = default;
};

struct PatternError {
    enum class Kind {
        Empty,           // nothing to search for (or only blanks)
        UnpairedDigit,   // a group of hex digits of odd length; at its last digit
        HalfWildcard,    // "?" paired with a digit: a wildcard is "??"; at the pair
        StrayCharacter,  // neither a hex digit, "?" nor a blank
        InvalidUtf8,     // the text handed over is not UTF-8
        NotInLatin1,     // a character above U+00FF for the Latin-1 encoding
    };
    Kind kind;
    // Where the fault is, in characters (code points) from the start of the text.
    std::size_t position;

    bool operator==(const PatternError&) const = default;
};

using PatternResult = std::variant<Pattern, PatternError>;

// Hex bytes in either case, blanks between them optional, "??" for any byte.
// Blanks split the text into groups, each an even number of digits, so that
// "DE A EF" is refused at the lone "A" rather than read as DE AE F.
PatternResult parseHexPattern(std::string_view text);

enum class TextEncoding { Latin1, Utf8, Utf16LE, Utf16BE };

// The UTF-8 `text` encoded as the document holds it. Ignoring case, each
// letter also matches its other cases whose encodings are as long as its own
// (so the length of a match is fixed): ASCII and Latin-1 letters in every
// encoding, and the simple case pairs of Unicode where they fit.
PatternResult encodeTextPattern(std::string_view text, TextEncoding encoding, bool ignoreCase);

// The code points that are `codePoint` in another case (itself first);
// just itself when it has no other case.
std::vector<char32_t> caseVariants(char32_t codePoint);

}  // namespace quarnix::search
