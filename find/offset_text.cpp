// Reading the text of Go to Offset.
#include "find/offset_text.h"

#include <optional>

namespace {

// One character to the reader but three bytes here, so it is matched as a prefix and cut off by
// its size, not by a single char.
constexpr std::string_view MINUS_SIGN = "\xE2\x88\x92";  // U+2212 in UTF-8

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Gives -1 for a character that is no digit of the base: 'A' has the value 10, which passes in
// base 16 and fails in base 10.
int digitValue(char c, unsigned base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// The digits as a number of 64 bits, or the reason it is none.
std::optional<std::uint64_t> numberOf(std::string_view digits, unsigned base, OffsetAnswer::Kind& why)
{
    if (digits.empty()) {
        why = OffsetAnswer::Kind::NotANumber;
        return std::nullopt;
    }
    std::uint64_t value = 0;
    bool tooLarge = false;
    // Overflow is only noted here and the loop runs on, so a stray character later in the text is
    // still reported as NotANumber rather than TooLarge.
    for (char c : digits) {
        const int digit = digitValue(c, base);
        if (digit < 0) {
            why = OffsetAnswer::Kind::NotANumber;
            return std::nullopt;
        }
        // Asks whether value * base + digit would pass 64 bits without computing it. In base 16
        // with digit F the bound is 0x0FFFFFFFFFFFFFFF: that value still takes the digit,
        // 0x1000000000000000 does not.
        if (value > (UINT64_MAX - static_cast<unsigned>(digit)) / base)
            tooLarge = true;
        value = value * base + static_cast<unsigned>(digit);
    }
    if (tooLarge) {
        why = OffsetAnswer::Kind::TooLarge;
        return std::nullopt;
    }
    return value;
}

}  // namespace

OffsetAnswer parseOffsetText(std::string_view text, bool decimal, std::uint64_t cursor, std::uint64_t length)
{
    text = trimmed(text);
    if (text.empty())
        return {};
    int sign = 0;
    if (text.front() == '+' || text.front() == '-') {
        sign = text.front() == '+' ? 1 : -1;
        text.remove_prefix(1);
    } else if (text.starts_with(MINUS_SIGN)) {
        sign = -1;
        text.remove_prefix(MINUS_SIGN.size());
    }
    // Blanks may stand between sign and number, as in "+ 10". A sign alone leaves no digits, which
    // numberOf answers with NotANumber.
    text = trimmed(text);
    unsigned base = decimal ? 10 : 16;
    // The prefix wins over `decimal` and over a final point: "0x10." keeps its point and so is
    // NotANumber.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text.back() == '.') {
        base = 10;
        text.remove_suffix(1);
    }
    OffsetAnswer answer;
    const std::optional<std::uint64_t> number = numberOf(text, base, answer.kind);
    if (!number)
        return answer;
    std::uint64_t offset = *number;
    if (sign > 0) {
        // Compared before adding, since the unsigned sum would wrap round to a small offset that
        // looks valid.
        if (offset > UINT64_MAX - cursor)
            return {OffsetAnswer::Kind::TooLarge, 0};
        offset = cursor + offset;
    } else if (sign < 0) {
        if (offset > cursor)
            return {OffsetAnswer::Kind::BeforeStart, 0};
        offset = cursor - offset;
    }
    if (offset > length)
        return {OffsetAnswer::Kind::PastTheEnd, offset};
    return {OffsetAnswer::Kind::Offset, offset};
}
