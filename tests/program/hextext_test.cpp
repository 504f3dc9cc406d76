// The hexadecimal text routines: digits of a byte, value of a digit, value of
// a text.
#include "core/hextext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HexByteToText, WritesTwoUpperCaseDigitsAndNothingMore)
{
    struct Case {
        ULONG value;
        const char* digits;
        BOOL ok;
    };
    const Case cases[] = {
        {0, "00", TRUE}, {10, "0A", TRUE}, {127, "7F", TRUE}, {171, "AB", TRUE},
        {255, "FF", TRUE}, {256, "??", FALSE}, {0xFFFFFFFFu, "??", FALSE},
    };
    for (const Case& c : cases) {
        // The third character is a guard: the routine writes no terminating zero, so the 'x' must
        // survive.
        CHAR out[3] = {'x', 'x', 'x'};
        EXPECT_EQ(hexByteToText(c.value, out), c.ok) << c.value;
        EXPECT_EQ(std::string(out, 2), c.digits) << c.value;
        EXPECT_EQ(out[2], 'x') << "wrote past the two digits for " << c.value;
    }
}

TEST(HexDigitValue, KnowsExactlyTheTwentyTwoDigitCharacters)
{
    // Walks all 256 byte codes and works out the expected value from the three ranges, 10 + 6 + 6
    // = 22 digits; every other code must give -1.
    for (ULONG c = 0; c < 256; ++c) {
        LONG expected = -1;
        if (c >= '0' && c <= '9')
            expected = static_cast<LONG>(c - '0');
        else if (c >= 'A' && c <= 'F')
            expected = static_cast<LONG>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            expected = static_cast<LONG>(c - 'a' + 10);
        EXPECT_EQ(hexDigitValue(c), expected) << "code " << c;
    }
    // The neighbours of the ranges and a code page 437 letter are no digits.
    for (ULONG c : {ULONG{'/'}, ULONG{':'}, ULONG{'@'}, ULONG{'G'}, ULONG{'`'}, ULONG{'g'}, ULONG{' '}, 0xE4u})
        EXPECT_EQ(hexDigitValue(c), -1) << "code " << c;
}

TEST(HexTextToValue, ReadsDigitTextsAndRejectsAnyNonDigit)
{
    struct Case {
        const char* text;
        ULONG value;
    };
    // Leading zeros count for nothing and case does not matter: "0001A2" is 1 * 256 + 10 * 16 + 2
    // = 418. Empty text is 0, not an error. A non-digit in any place gives 0xFFFFFFFF, which is
    // also the value of the valid text "FFFFFFFF", so a caller cannot tell the two apart by the
    // result alone.
    const Case cases[] = {
        {"", 0},
        {"00", 0},
        {"0a", 10},
        {"Ff", 255},
        {"1000", 4096},
        {"0001A2", 418},
        {"80000000", 0x80000000u},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"7fFfFfFe", 0x7FFFFFFEu},
        {"1G", 0xFFFFFFFFu},
        {"G1", 0xFFFFFFFFu},
        {" 1", 0xFFFFFFFFu},
        {"12\xE4", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexTextToValue(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
