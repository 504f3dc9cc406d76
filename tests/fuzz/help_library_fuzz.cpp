// The help library reader: any bytes as a compiled library. The first byte
// chooses how the rest is read: odd, as the whole file; even, as the part
// after the header line, which is then written for it (with the right
// length and checksum), so that the fuzzer reaches the panels, the contents
// and the index behind the checksum. A library that is read holds together
// (every entry names a panel, the contents tree steps down one level at a
// time, texts and panels within their limits, links inside their bodies)
// and, written out again, reads back the same.
#include "help_format/help_library.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "help_library_fuzz: %s\n", what);
        std::abort();
    }
}

bool sameLibrary(const pm::HelpLibrary& a, const pm::HelpLibrary& b)
{
    if (a.panels.size() != b.panels.size() || a.contents.size() != b.contents.size() ||
        a.index.size() != b.index.size())
        return false;
    for (std::size_t i = 0; i < a.panels.size(); ++i)
        if (a.panels[i].id != b.panels[i].id || a.panels[i].title != b.panels[i].title ||
            a.panels[i].body != b.panels[i].body)
            return false;
    for (std::size_t i = 0; i < a.contents.size(); ++i)
        if (a.contents[i].level != b.contents[i].level || a.contents[i].panel != b.contents[i].panel)
            return false;
    for (std::size_t i = 0; i < a.index.size(); ++i)
        if (a.index[i].term != b.index[i].term || a.index[i].panel != b.index[i].panel)
            return false;
    return true;
}

void checkLibrary(const pm::HelpLibrary& library)
{
    int level = 0;
    for (const pm::HelpContentsEntry& entry : library.contents) {
        expect(library.panel(entry.panel) != nullptr, "a contents entry names no panel");
        expect(entry.level >= 1 && entry.level <= pm::MAX_HELP_CONTENTS_LEVEL && entry.level <= level + 1,
               "the contents tree skips a level");
        level = entry.level;
    }
    for (const pm::HelpIndexEntry& entry : library.index) {
        expect(library.panel(entry.panel) != nullptr, "an index entry names no panel");
        expect(entry.term.size() <= pm::MAX_HELP_TEXT_BYTES, "an index term is too long");
    }
    for (const pm::HelpPanel& panel : library.panels) {
        expect(panel.title.size() <= pm::MAX_HELP_TEXT_BYTES, "a panel title is too long");
        expect(!pm::checkHelpBody(panel.body), "a panel holds more than the help window may be given");
        for (const pm::HelpLink& link : pm::helpLinks(panel.body))
            expect(link.offset + link.target.size() <= panel.body.size(), "a link lies outside its panel");
    }
    const pm::HelpLibraryRead again = pm::parseHelpLibrary(pm::formatHelpLibrary(library));
    expect(again.library && sameLibrary(*again.library, library), "written out, the library reads differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file;
    if (data[0] & 1) {
        file = rest;
    } else {
        char header[64];
        std::snprintf(header, sizeof header, "QuarnixHelp 1 %zu %08lX\n", rest.size(), pm::helpLibraryChecksum(rest));
        file = std::string(header) + std::string(rest);
    }
    const pm::HelpLibraryRead read = pm::parseHelpLibrary(file);
    expect(read.library.has_value() == (read.error == pm::HelpLibraryError::None), "a library and an error at once");
    if (read.library)
        checkLibrary(*read.library);
    return 0;
}
