// The font text of PP_FONTNAMESIZE: "<points>.<face>[.Italic][.Underscore]
// [.Strikeout][.Bold][.Outline]".
//
// Parsing rule: the text starts with a decimal point size greater than 0,
// then a point, then the face name and its suffixes. Suffixes are peeled off
// the end one by one while the end reads as one of the five known suffixes
// (exact case), in any order and repeated; whatever is left is the face
// name, which may hold blanks and points of its own ("12.Lucida.Mono.Bold"
// is the face "Lucida.Mono", bold). A face name may not be empty, so
// "10.Bold" names the face "Bold".
#include "fonts/fonts.h"

#include <array>
#include <charconv>

namespace pm {
namespace {

struct Suffix {
    std::string_view text;
    USHORT flag;
};

// In the order in which a font text writes them.
constexpr std::array<Suffix, 5> kSuffixes = {{
    {".Italic", FATTR_SEL_ITALIC},
    {".Underscore", FATTR_SEL_UNDERSCORE},
    {".Strikeout", FATTR_SEL_STRIKEOUT},
    {".Bold", FATTR_SEL_BOLD},
    {".Outline", FATTR_SEL_OUTLINE},
}};

// Larger sizes are certainly typing errors; the bound keeps pixel
// arithmetic far from overflow.
constexpr int kMaxPointSize = 1000;

// Removes one known suffix from the end of `rest`, keeping a non-empty face.
bool peelSuffix(std::string_view& rest, USHORT& selection)
{
    for (const Suffix& suffix : kSuffixes) {
        if (rest.size() > suffix.text.size() && rest.ends_with(suffix.text)) {
            rest.remove_suffix(suffix.text.size());
            selection = static_cast<USHORT>(selection | suffix.flag);
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<FontName> parseFontNameSize(std::string_view text)
{
    int points = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, points);
    // from_chars accepts a minus sign; a font size never has one.
    if (error != std::errc() || end == first || *first == '-' || points <= 0 || points > kMaxPointSize)
        return std::nullopt;
    if (end == last || *end != '.')
        return std::nullopt;

    std::string_view rest(end + 1, static_cast<std::size_t>(last - end - 1));
    FontName wanted;
    wanted.pointSize = points;
    while (peelSuffix(rest, wanted.selection)) {
    }
    if (rest.empty())
        return std::nullopt;
    wanted.faceName = std::string(rest);
    return wanted;
}

std::string formatFontNameSize(const FontName& wanted)
{
    std::string text = std::to_string(wanted.pointSize) + "." + wanted.faceName;
    for (const Suffix& suffix : kSuffixes) {
        if (wanted.selection & suffix.flag)
            text += suffix.text;
    }
    return text;
}

}  // namespace pm
