// The bar's fields as a pattern and a replacement, and what is wrong with
// them in words.
#include "find/patterns.h"

#include <cstdio>

namespace {

using namespace quarnix::search;

// Both callers here handle Hex before they ask, so its case only completes the switch; it shares
// the UTF-8 return below.
TextEncoding textEncodingOf(FindEncoding encoding)
{
    switch (encoding) {
    case FindEncoding::Latin1: return TextEncoding::Latin1;
    case FindEncoding::Utf16LE: return TextEncoding::Utf16LE;
    case FindEncoding::Utf16BE: return TextEncoding::Utf16BE;
    case FindEncoding::Utf8:
    case FindEncoding::Hex: break;
    }
    return TextEncoding::Utf8;
}

// `format` must hold exactly one %zu, which takes `character`. A text longer than 199 bytes would
// be cut off, not overrun the buffer.
std::string printed(const char* format, std::size_t character)
{
    char text[200];
    std::snprintf(text, sizeof text, format, character);
    return text;
}

}  // namespace

PatternResult patternOf(const FindFields& fields)
{
    // Hex bytes are matched as typed, so ignoreCase has no say in this branch.
    if (fields.encoding == FindEncoding::Hex)
        return parseHexPattern(fields.pattern);
    return encodeTextPattern(fields.pattern, textEncodingOf(fields.encoding), fields.ignoreCase);
}

ReplacementResult replacementOf(const FindFields& fields)
{
    // Case is never ignored here, whatever the fields say: a letter must stay the one byte typed,
    // or the check for a single member below would refuse it.
    const PatternResult parsed = fields.encoding == FindEncoding::Hex
                                     ? parseHexPattern(fields.replacement)
                                     : encodeTextPattern(fields.replacement, textEncodingOf(fields.encoding), false);
    if (const PatternError* error = std::get_if<PatternError>(&parsed)) {
        // To the parser an empty field is an error, but as a replacement it is valid, so it
        // becomes an empty vector instead of reaching the user.
        if (error->kind == PatternError::Kind::Empty)
            return std::vector<BYTE>{};
        return *error;
    }
    std::vector<BYTE> bytes;
    const Pattern& pattern = std::get<Pattern>(parsed);
    for (std::size_t k = 0; k < pattern.classes.size(); ++k) {
        const std::vector<std::uint8_t> members = pattern.classes[k].members();
        // Only a wildcard takes more than one byte without ignoring case.
        if (members.size() != 1)
            return PatternError{PatternError::Kind::HalfWildcard, k};
        bytes.push_back(members.front());
    }
    return bytes;
}

std::string patternErrorText(const PatternError& error, bool replacement)
{
    // Positions count from 0 but the user is told them from 1: position 4 is "character 5".
    const std::size_t character = error.position + 1;
    const std::string what = replacement ? "  The replacement: " : "  ";
    switch (error.kind) {
    case PatternError::Kind::Empty:
        return what + "nothing to find. Type hex bytes (DE AD ?? EF, ?? for any byte),\n  or choose a text encoding "
                      "and type the text.";
    case PatternError::Kind::UnpairedDigit:
        return what + printed("a hex digit without its pair at character %zu:\n  a byte is two digits (0A, not A).",
                              character);
    // A replacement's error may come from the parser or from replacementOf, whose position counts
    // bytes and not characters, so this message names no place.
    case PatternError::Kind::HalfWildcard:
        if (replacement)
            return what + "?? stands for any byte, which a replacement cannot be.";
        return what + printed("a lone ? at character %zu: any byte is ??.", character);
    case PatternError::Kind::StrayCharacter:
        return what + printed("character %zu is no hex digit, ?? or blank.\n  To find a text, choose a text "
                              "encoding.",
                              character);
    case PatternError::Kind::InvalidUtf8:
        return what + printed("the text is no UTF-8 at character %zu.", character);
    case PatternError::Kind::NotInLatin1:
        return what + printed("character %zu has no byte in Latin-1:\n  choose UTF-8 or UTF-16.", character);
    }
    // Reached only by a kind without a case above, since each case returns.
    return what + "this cannot be searched for.";
}
