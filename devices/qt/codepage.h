// Text between the program's code pages and Qt's Unicode strings.
//
// The program writes its texts (titles, box texts) in code page 850 and takes
// typed characters in code page 437, the code page its fonts draw.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace pm::qt {

// Code page 850 bytes as Unicode. Control bytes stay control characters, so
// a '\n' still separates lines. Text that is valid UTF-8 with at least one
// byte above 0x7F is taken as UTF-8 instead: it can only have come from
// outside the program (a file name from the command line), never from the
// program's own code page 850 texts, whose accented letters are lone bytes
// that UTF-8 never allows.
QString fromProgramText(std::string_view bytes);

// Resource texts (menus, dialog templates) in code page 437 as Unicode.
// Control bytes stay control characters, so a tab still separates a menu
// item's text from its key name.
QString fromResourceText(std::string_view bytes);

// Bytes drawn in cells as the glyphs they show: every byte but 0 is its
// code page 437 glyph (0x01 a smiling face, 0x0A an inverse circle), 0 a
// blank.
QString fromScreenText(std::string_view bytes);
// A stretch of lines of `width` cells, each followed by a line end, from
// `offset` in their text on: the line ends stay line ends, every cell is
// its glyph (0x0A one too).
QString fromScreenText(std::string_view bytes, int offset, std::size_t width);

// The code page 437 byte of a typed character, or nothing when the code page
// has none. Control characters have none: their bytes stand for glyphs.
std::optional<unsigned char> toCodePage437(char32_t character);

}  // namespace pm::qt
