// Patterns from hex and from text: the classes they compile to and the
// errors, with their positions, for what cannot be searched for.
#include "search/pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace quarnix::search;

namespace {

using Classes = std::vector<std::vector<std::uint8_t>>;  // the members of each class; {} for any byte

Classes classesOf(const PatternResult& result) {
    Classes classes;
    for (const ByteClass& byteClass : std::get<Pattern>(result).classes)
        classes.push_back(byteClass.isAny() ? std::vector<std::uint8_t>{} : byteClass.members());
    return classes;
}

struct HexCase {
    const char* text;
    Classes classes;
};

TEST(HexPattern, ReadsBytesAndWildcards) {
    const HexCase cases[] = {
        {"DE AD ?? EF", {{0xDE}, {0xAD}, {}, {0xEF}}},
        {"deadBEEF", {{0xDE}, {0xAD}, {0xBE}, {0xEF}}},
        {"  00\tff  ", {{0x00}, {0xFF}}},
        {"??", {{}}},
        {"01??02 ????", {{0x01}, {}, {0x02}, {}, {}}},
    };
    for (const auto& c : cases) {
        const auto result = parseHexPattern(c.text);
        ASSERT_TRUE(std::holds_alternative<Pattern>(result)) << c.text;
        EXPECT_EQ(classesOf(result), c.classes) << c.text;
    }
}

struct ErrorCase {
    const char* text;
    PatternError error;
};

TEST(HexPattern, RefusesWithThePlaceOfTheFault) {
    using Kind = PatternError::Kind;
    const ErrorCase cases[] = {
        {"", {Kind::Empty, 0}},
        {" \t ", {Kind::Empty, 0}},
        {"DEA", {Kind::UnpairedDigit, 2}},
        {"DE A EF", {Kind::UnpairedDigit, 3}},
        {"DE ?", {Kind::UnpairedDigit, 3}},
        {"DE AG", {Kind::StrayCharacter, 4}},
        {"0x12", {Kind::StrayCharacter, 1}},
        {"DE,AD", {Kind::StrayCharacter, 2}},
        {"DE \xC3\x84", {Kind::StrayCharacter, 3}},
        {"DE ?F", {Kind::HalfWildcard, 3}},
        {"A?", {Kind::HalfWildcard, 0}},
    };
    for (const auto& c : cases) {
        const auto result = parseHexPattern(c.text);
        ASSERT_TRUE(std::holds_alternative<PatternError>(result)) << c.text;
        EXPECT_EQ(std::get<PatternError>(result), c.error) << c.text;
    }
}

struct TextCase {
    const char* text;
    TextEncoding encoding;
    bool ignoreCase;
    Classes classes;
};

TEST(TextPattern, EncodesEachCharacter) {
    using E = TextEncoding;
    const TextCase cases[] = {
        {"A\xC3\xA9", E::Latin1, false, {{0x41}, {0xE9}}},
        {"A\xC3\xA9", E::Utf8, false, {{0x41}, {0xC3}, {0xA9}}},
        {"A\xC3\xA9", E::Utf16LE, false, {{0x41}, {0x00}, {0xE9}, {0x00}}},
        {"A\xC3\xA9", E::Utf16BE, false, {{0x00}, {0x41}, {0x00}, {0xE9}}},
        {"\xF0\x9F\x98\x80", E::Utf8, false, {{0xF0}, {0x9F}, {0x98}, {0x80}}},
        {"\xF0\x9F\x98\x80", E::Utf16LE, false, {{0x3D}, {0xD8}, {0x00}, {0xDE}}},
        // Ignoring case: ASCII and Latin-1 letters in every encoding.
        {"a\xC3\x89", E::Latin1, true, {{0x41, 0x61}, {0xC9, 0xE9}}},
        {"\xC3\xA9", E::Utf8, true, {{0xC3}, {0x89, 0xA9}}},
        {"a1", E::Utf16BE, true, {{0x00}, {0x41, 0x61}, {0x00}, {0x31}}},
        // U+00FF's upper case U+0178 is not Latin-1; U+1E9E, the upper case
        // of U+00DF, is three bytes of UTF-8 to its two, but fits UTF-16.
        {"\xC3\xBF", E::Latin1, true, {{0xFF}}},
        {"\xC3\x9F", E::Utf8, true, {{0xC3}, {0x9F}}},
        {"\xC3\x9F", E::Utf16LE, true, {{0x9E, 0xDF}, {0x00, 0x1E}}},
        // Greek sigma has two lower cases.
        {"\xCF\x83", E::Utf16LE, true, {{0xA3, 0xC2, 0xC3}, {0x03}}},
    };
    for (const auto& c : cases) {
        const auto result = encodeTextPattern(c.text, c.encoding, c.ignoreCase);
        ASSERT_TRUE(std::holds_alternative<Pattern>(result)) << c.text;
        EXPECT_EQ(classesOf(result), c.classes) << c.text << " in encoding " << static_cast<int>(c.encoding);
    }
}

TEST(TextPattern, KeepsApartCasesThatDifferInMoreThanOneByte) {
    // U+0440 and U+0420 are D1 80 and D0 A0: the classes alone would also
    // take D0 80 and D1 A0.
    const auto cyrillic = std::get<Pattern>(encodeTextPattern("\xD1\x80", TextEncoding::Utf8, true));
    ASSERT_EQ(cyrillic.alternatives.size(), 1u);
    EXPECT_EQ(cyrillic.alternatives[0].offset, 0u);
    auto choices = cyrillic.alternatives[0].choices;
    std::sort(choices.begin(), choices.end());
    EXPECT_EQ(choices, (Classes{{0xD0, 0xA0}, {0xD1, 0x80}}));

    // A case that differs in one byte needs no choices.
    EXPECT_TRUE(std::get<Pattern>(encodeTextPattern("ab", TextEncoding::Utf16LE, true)).alternatives.empty());
}

TEST(TextPattern, RefusesWithThePlaceOfTheFault) {
    using Kind = PatternError::Kind;
    struct Case {
        std::string text;
        TextEncoding encoding;
        PatternError error;
    };
    const Case cases[] = {
        {"", TextEncoding::Utf8, {Kind::Empty, 0}},
        {"\xC3\xA9\xC5\x81", TextEncoding::Latin1, {Kind::NotInLatin1, 1}},
        {"ab\xFF", TextEncoding::Utf8, {Kind::InvalidUtf8, 2}},
        {"\xC3\xA9" "a\xE2\x82", TextEncoding::Utf16LE, {Kind::InvalidUtf8, 2}},
        {"\xC0\x80", TextEncoding::Utf8, {Kind::InvalidUtf8, 0}},          // overlong
        {"\xED\xA0\x80", TextEncoding::Utf16BE, {Kind::InvalidUtf8, 0}},   // a surrogate
        {"\xF4\x90\x80\x80", TextEncoding::Utf8, {Kind::InvalidUtf8, 0}},  // past U+10FFFF
        {"a\x80", TextEncoding::Latin1, {Kind::InvalidUtf8, 1}},
    };
    for (const auto& c : cases) {
        const auto result = encodeTextPattern(c.text, c.encoding, true);
        ASSERT_TRUE(std::holds_alternative<PatternError>(result)) << c.text;
        EXPECT_EQ(std::get<PatternError>(result), c.error) << c.text;
    }
}

TEST(CaseVariants, FollowTheSimpleCaseFolds) {
    auto sorted = [](std::vector<char32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(caseVariants(U'I')), (std::vector<char32_t>{U'I', U'i'}));
    EXPECT_EQ(sorted(caseVariants(U'k')), (std::vector<char32_t>{U'K', U'k', 0x212A}));
    EXPECT_EQ(sorted(caseVariants(0x03C2)), (std::vector<char32_t>{0x03A3, 0x03C2, 0x03C3}));
    // The dotted and dotless Turkish i fold to no other letter.
    EXPECT_EQ(caseVariants(0x0130), (std::vector<char32_t>{0x0130}));
    EXPECT_EQ(caseVariants(0x0131), (std::vector<char32_t>{0x0131}));
    EXPECT_EQ(caseVariants(U'7'), (std::vector<char32_t>{U'7'}));
}

}  // namespace
