// What the bar's fields mean: the pattern to find, the bytes a match is
// replaced by, and the text that says what is wrong with either.
#pragma once

#include "find/find_state.h"
#include "search/pattern.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The pattern of the fields: hex bytes with ?? for any byte, or the text in
// its encoding, its letters in every case when ignoring case.
quarnix::search::PatternResult patternOf(const FindFields& fields);

// The replacement of the fields as bytes, in the pattern's encoding: hex
// bytes without wildcards, or the text. An empty replacement removes the
// matches.
using ReplacementResult = std::variant<std::vector<BYTE>, quarnix::search::PatternError>;
ReplacementResult replacementOf(const FindFields& fields);

// What the user is told, in code page 437, of a pattern (or a replacement)
// that cannot be used.
std::string patternErrorText(const quarnix::search::PatternError& error, bool replacement);
