// The help library: panels with ids and titles, a contents tree and an index,
// in one compiled file of our own format that the help manager reads whole.
//
// The compiled file is text (UTF-8):
//
//   QuarnixHelp 1 LENGTH CRC\n      LENGTH: bytes after this line, decimal;
//                                   CRC: their CRC-32, 8 hexadecimal digits
//   panel ID BYTES TITLE\n          then BYTES of Markdown and a newline
//   contents LEVEL ID\n             depth-first, LEVEL 1 at the top
//   index ID TERM\n
//   end\n                           the last line, nothing after it
//
// Every panel comes before the contents and index lines that name it. A file
// that is cut short, changed by a single byte, of another format or too large
// is refused whole: a library is either all there or not used at all.
//
// The readers take bytes and never trust them, so they can be fed anything
// (the fuzz target does).
#pragma once

#include "platform/pm.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

struct HelpPanel {
    USHORT id = 0;
    std::string title;
    std::string body;  // Markdown; links to other panels as [text](panel:ID)
};

struct HelpContentsEntry {
    int level = 1;     // 1 at the top of the tree; a child is one deeper than its parent
    USHORT panel = 0;
};

struct HelpIndexEntry {
    std::string term;
    USHORT panel = 0;
};

struct HelpLibrary {
    std::vector<HelpPanel> panels;            // in the order of the sources
    std::vector<HelpContentsEntry> contents;  // depth-first
    std::vector<HelpIndexEntry> index;        // sorted by term, ignoring case

    const HelpPanel* panel(USHORT id) const;
};

enum class HelpLibraryError { None, Missing, Unreadable, Damaged, Foreign, TooLarge };

struct HelpLibraryRead {
    std::optional<HelpLibrary> library;
    HelpLibraryError error = HelpLibraryError::None;
    std::string why;  // for a person: what is wrong, with the line where it is
};

// Limits a library must keep; each is far above what ours uses.
constexpr std::size_t MAX_HELP_LIBRARY_BYTES = 8 * 1024 * 1024;
constexpr std::size_t MAX_HELP_TEXT_BYTES = 200;  // a title or an index term
constexpr int MAX_HELP_CONTENTS_LEVEL = 8;
// What one panel's text may hold, so that no panel can keep the help window
// busy for long or nest it deeper than its stack: the whole text, one
// paragraph (the lines between two blank ones; a table is one), the
// nesting of a line (its block quote and list markers, and two blanks of
// indentation each), and the cells of all its tables.
constexpr std::size_t MAX_HELP_PANEL_BYTES = 32 * 1024;
constexpr std::size_t MAX_HELP_PARAGRAPH_BYTES = 8 * 1024;
constexpr int MAX_HELP_NESTING = 8;
constexpr std::size_t MAX_HELP_TABLE_CELLS = 128;

// The compiled library in `bytes`, checked whole.
HelpLibraryRead parseHelpLibrary(std::string_view bytes);
// The compiled library in the file at `path`: only a regular file of at most
// MAX_HELP_LIBRARY_BYTES is read, opened without blocking.
HelpLibraryRead readHelpLibraryFile(const std::string& path);
// The compiled form of `library`, which parseHelpLibrary reads back as it is.
std::string formatHelpLibrary(const HelpLibrary& library);

// The CRC-32 that the header of a compiled library carries for `payload`.
unsigned long helpLibraryChecksum(std::string_view payload);

// A link found in a panel's Markdown: where its target starts in the body
// and the target text between the parentheses.
struct HelpLink {
    std::size_t offset = 0;
    std::string target;
};
// The first thing in a panel's text that the help does not show: an image,
// HTML or an autolink, or more than the bounds above allow. `offset` is
// where it is in the text. Nothing for a text within them.
struct HelpBodyProblem {
    std::size_t offset = 0;
    std::string what;
};
std::optional<HelpBodyProblem> checkHelpBody(std::string_view body);

// Every inline link target of `body` ([text](target)), images included.
std::vector<HelpLink> helpLinks(std::string_view body);
// The panel id of a "panel:ID" target, or nothing for any other target.
std::optional<USHORT> panelOfLink(std::string_view target);

}  // namespace pm
