// What a panel's Markdown may hold (see help_library.h for the bounds).
//
// The help window renders a panel with Qt's Markdown support, which nests
// block quotes and lists as deep as the text asks and lays out a table in a
// time that grows with the square of its cells: two columns of 64 rows take
// a quarter of a second, of 1,000 rows almost a minute, on one thread with
// the whole editor waiting. So a panel is measured line by line before it
// is ever shown. The measures are simple and lean to the safe side: a line
// that only looks like a table's delimiter row counts as one, and blanks of
// indentation count as nesting even where Markdown would take them for code.
#include "help_format/help_library.h"

#include <algorithm>
#include <cctype>

namespace pm {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A list item's marker at `at` ("-", "+", "*", or up to nine digits and "."
// or ")"), followed by a blank or the end of the line: its length, else 0.
std::size_t listMarker(std::string_view line, std::size_t at)
{
    std::size_t end = at;
    if (end < line.size() && (line[end] == '-' || line[end] == '+' || line[end] == '*')) {
        ++end;
    } else {
        while (end < line.size() && end - at < 9 && std::isdigit(static_cast<unsigned char>(line[end])))
            ++end;
        if (end == at || end >= line.size() || (line[end] != '.' && line[end] != ')'))
            return 0;
        ++end;
    }
    return end == line.size() || isBlank(line[end]) ? end - at : 0;
}

struct LineStart {
    int nesting = 0;
    std::string_view content;  // the line after its indentation and markers
};

// How deep a line stands: one level for every two columns of indentation
// (a tab reaches the next multiple of four), and one for each block quote
// or list marker it opens with.
LineStart lineStart(std::string_view line)
{
    LineStart start;
    std::size_t at = 0;
    int columns = 0;
    for (; at < line.size() && isBlank(line[at]); ++at)
        columns += line[at] == '\t' ? 4 - columns % 4 : 1;
    start.nesting = columns / 2;
    for (;;) {
        if (at < line.size() && line[at] == '>') {
            ++at;
        } else if (std::size_t marker = listMarker(line, at)) {
            at += marker;
        } else {
            break;
        }
        ++start.nesting;
        while (at < line.size() && isBlank(line[at]))
            ++at;
    }
    start.content = line.substr(at);
    return start;
}

// A line between paragraphs: nothing but blanks and block quote markers.
bool isBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t>") == std::string_view::npos;
}

// The columns of a table's delimiter row ("|---|:--:|"), or 0 when the
// content is none: only pipes, hyphens, colons and blanks, with a pipe and
// a hyphen among them. Each part between pipes that holds a hyphen is a
// column.
int delimiterColumns(std::string_view content)
{
    if (content.find_first_not_of("|-: \t") != std::string_view::npos ||
        content.find('|') == std::string_view::npos)
        return 0;
    int columns = 0;
    bool hyphenInPart = false;
    for (char c : content) {
        if (c == '|') {
            columns += hyphenInPart;
            hyphenInPart = false;
        } else if (c == '-') {
            hyphenInPart = true;
        }
    }
    return columns + hyphenInPart;
}

// The first image, HTML tag or autolink in a line, and what it is.
std::optional<HelpBodyProblem> outsideText(std::string_view line, std::size_t lineOffset)
{
    if (std::size_t image = line.find("!["); image != std::string_view::npos)
        return HelpBodyProblem{lineOffset + image, "images are not part of the help library"};
    for (std::size_t at = line.find('<'); at != std::string_view::npos; at = line.find('<', at + 1)) {
        const char next = at + 1 < line.size() ? line[at + 1] : ' ';
        if (std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '!' || next == '?')
            return HelpBodyProblem{lineOffset + at,
                                   "HTML and autolinks are not part of the help library (write &lt; for <)"};
    }
    return std::nullopt;
}

}  // namespace

std::optional<HelpBodyProblem> checkHelpBody(std::string_view body)
{
    if (body.size() > MAX_HELP_PANEL_BYTES)
        return HelpBodyProblem{0, "the panel's text is longer than " + std::to_string(MAX_HELP_PANEL_BYTES) + " bytes"};
    std::size_t paragraphStart = 0;
    bool inParagraph = false;
    int tableColumns = 0;  // of the table in this paragraph, once its delimiter row came
    std::size_t cells = 0;
    for (std::size_t lineOffset = 0; lineOffset < body.size();) {
        const std::size_t end = std::min(body.find('\n', lineOffset), body.size());
        const std::string_view line = body.substr(lineOffset, end - lineOffset);
        if (std::optional<HelpBodyProblem> problem = outsideText(line, lineOffset))
            return problem;
        if (isBlankLine(line)) {
            inParagraph = false;
            tableColumns = 0;
        } else {
            if (!inParagraph)
                paragraphStart = lineOffset;
            inParagraph = true;
            const LineStart start = lineStart(line);
            if (start.nesting > MAX_HELP_NESTING)
                return HelpBodyProblem{lineOffset, "blocks nested deeper than " + std::to_string(MAX_HELP_NESTING) +
                                                       " levels (block quotes, lists, two blanks of indentation)"};
            if (end + 1 - paragraphStart > MAX_HELP_PARAGRAPH_BYTES)
                return HelpBodyProblem{paragraphStart, "a paragraph longer than " +
                                                           std::to_string(MAX_HELP_PARAGRAPH_BYTES) + " bytes"};
            // The delimiter row stands for the header above it; every line
            // after it in the paragraph is a row of the table.
            tableColumns = std::max(tableColumns, delimiterColumns(start.content));
            cells += static_cast<std::size_t>(tableColumns);
            if (cells > MAX_HELP_TABLE_CELLS)
                return HelpBodyProblem{lineOffset, "tables of more than " + std::to_string(MAX_HELP_TABLE_CELLS) +
                                                       " cells in one panel"};
        }
        lineOffset = end + 1;
    }
    return std::nullopt;
}

}  // namespace pm
