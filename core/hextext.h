// Conversions between byte values and hexadecimal text.
#pragma once

#include "platform/pm.h"

// Writes the two upper-case digits of `value` to out[0], out[1] (no NUL).
// A value of 256 or more gives "??" and FALSE.
BOOL hexByteToText(ULONG value, CHAR* out);
// The value 0 to 15 of one digit character, or -1.
LONG hexDigitValue(ULONG c);
// The value of a NUL-terminated digit text; all ones when it holds a
// non-digit. The empty text gives 0.
ULONG hexTextToValue(PCSZ text);
