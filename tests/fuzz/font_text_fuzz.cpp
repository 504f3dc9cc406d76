// The font-text parser: any bytes as a PP_FONTNAMESIZE text. A text that
// parses names a point size from 1 to 1000 and a face; written out again it
// reads back as the same font, and that text is written the same way; the
// font it resolves to has cells to measure.
#include "fonts/fonts.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void expect(bool holds, const char* what, std::string_view text)
{
    if (!holds) {
        std::fprintf(stderr, "font_text_fuzz: %s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<pm::FontName> parsed = pm::parseFontNameSize(text);
    if (!parsed)
        return 0;
    expect(parsed->pointSize >= 1 && parsed->pointSize <= 1000, "a point size out of range", text);
    expect(!parsed->faceName.empty(), "no face name", text);

    const std::string written = pm::formatFontNameSize(*parsed);
    const std::optional<pm::FontName> again = pm::parseFontNameSize(written);
    expect(again && again->pointSize == parsed->pointSize && again->faceName == parsed->faceName &&
               again->selection == parsed->selection,
           "written out, the text reads as another font", text);
    expect(pm::formatFontNameSize(*again) == written, "the text is not written the same way twice", text);

    const FONTMETRICS& metrics = pm::resolveFont(*parsed).metrics();
    expect(metrics.lMaxCharInc > 0 && metrics.lMaxBaselineExt > 0, "the font has no cells", text);
    return 0;
}
