// Conversions between byte values and hexadecimal text.
#include "core/hextext.h"

#include <cstring>

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr ULONG ALL_ONES = 0xFFFFFFFFu;

}  // namespace

BOOL hexByteToText(ULONG value, CHAR* out)
{
    if (value >= 256) {
        out[0] = '?';
        out[1] = '?';
        return FALSE;
    }
    out[0] = HEX_DIGITS[value >> 4];
    out[1] = HEX_DIGITS[value & 15];
    return TRUE;
}

// Decimal digits first, then upper case, then lower case; nothing from 0x80
// up is a digit, whatever the code page.
LONG hexDigitValue(ULONG c)
{
    if (c >= '0' && c <= '9')
        return static_cast<LONG>(c - 0x30);
    if (c >= 'A' && c <= 'F')
        return static_cast<LONG>(c - 0x37);
    if (c >= 'a' && c <= 'f')
        return static_cast<LONG>(c - 0x57);
    return -1;
}

// Each digit is weighted by 16 to the power of its place counted from the
// right end, so the text is read whole and a non-digit anywhere, even behind
// valid digits, spoils the result. Sums wrap modulo 2^32: texts longer than
// eight digits keep their last eight.
ULONG hexTextToValue(PCSZ text)
{
    const std::size_t length = std::strlen(text);
    ULONG result = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const LONG digit = hexDigitValue(static_cast<UCHAR>(text[i]));
        if (digit < 0)
            return ALL_ONES;
        const std::size_t place = length - 1 - i;
        if (digit == 0 || place >= 8)
            continue;
        result += static_cast<ULONG>(digit) << (4 * place);
    }
    return result;
}
