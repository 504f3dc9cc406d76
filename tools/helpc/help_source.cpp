// Compiling the help sources: parse every panel, check the whole library,
// build the contents tree and the index.
//
// Index:
//   1. places in the sources, and a panel as the sources give it
//   2. the compiler's run: parse, check, build
//   3. parsing: ids and texts, @panel and its directives, each line, bodies
//   4. checks: the required panels, and what a body may hold
//   5. the contents tree and the index
#include "tools/helpc/help_source.h"

#include <cctype>
#include <charconv>
#include <deque>
#include <map>
#include <optional>
#include <sstream>

namespace pm::helpc {

namespace {

// --- 1. Places and panels ---------------------------------------------------

constexpr USHORT KEYS_HELP_PANEL = 1000;
constexpr USHORT GENERAL_HELP_PANEL = 2000;

struct Place {
    std::string file;
    int line = 0;
    std::string text() const { return file + ":" + std::to_string(line); }
};

// Where a panel sits in the contents: not at all, at the top, or under
// another panel.
struct ContentsPlace {
    bool listed = false;
    USHORT parent = 0;  // 0: at the top
    Place where;
};

struct SourcePanel {
    HelpPanel panel;
    Place where;
    int bodyLine = 0;  // the line on which the body starts
    ContentsPlace contents;
    std::vector<std::pair<std::string, Place>> terms;
};

// --- 2. The run -------------------------------------------------------------

class Compiler {
public:
    CompileResult run(const std::vector<SourceFile>& sources)
    {
        for (const SourceFile& source : sources)
            parseFile(source);
        for (SourcePanel& p : panels_)
            trimBody(p.panel.body);
        checkRequiredPanels();
        checkBodies();
        buildContents();
        buildIndex();
        for (const SourcePanel& p : panels_)
            result_.library.panels.push_back(p.panel);
        return std::move(result_);
    }

private:
    // --- 3. Parsing ---------------------------------------------------------

    void error(const Place& where, const std::string& what) { result_.errors.push_back(where.text() + ": " + what); }

    std::optional<USHORT> parseId(const std::string& word, const Place& where)
    {
        unsigned long id = 0;
        auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), id);
        if (word.empty() || failure != std::errc() || end != word.data() + word.size() || id == 0 || id > 0xFFFF) {
            error(where, "a panel id is a number from 1 to 65535, not \"" + word + "\"");
            return std::nullopt;
        }
        return static_cast<USHORT>(id);
    }

    void checkText(const std::string& text, const Place& where, const char* what)
    {
        if (text.empty())
            error(where, std::string(what) + " is missing");
        else if (text.size() > MAX_HELP_TEXT_BYTES)
            error(where, std::string(what) + " is longer than " + std::to_string(MAX_HELP_TEXT_BYTES) + " bytes");
    }

    void startPanel(const std::string& rest, const Place& where)
    {
        std::istringstream words(rest);
        std::string idWord;
        words >> idWord;
        std::string title;
        std::getline(words >> std::ws, title);
        std::optional<USHORT> id = parseId(idWord, where);
        checkText(title, where, "the panel's title");
        panels_.push_back({});
        current_ = &panels_.back();
        current_->panel.id = id.value_or(0);
        current_->panel.title = title;
        current_->where = where;
        if (!id)
            return;
        auto [first, inserted] = firstPlace_.emplace(*id, where);
        if (!inserted)
            error(where, "panel " + std::to_string(*id) + " is defined twice (first at " + first->second.text() + ")");
    }

    // "@contents" puts the panel at the top of the contents, "@contents ID"
    // under panel ID; "@index TERM" adds an index entry.
    void directive(const std::string& name, const std::string& rest, const Place& where)
    {
        if (name == "@contents") {
            if (current_->contents.listed)
                error(where, "the panel already has its place in the contents");
            current_->contents.listed = true;
            current_->contents.where = where;
            if (!rest.empty())
                current_->contents.parent = parseId(rest, where).value_or(0);
        } else if (name == "@index") {
            checkText(rest, where, "the index term");
            current_->terms.emplace_back(rest, where);
        } else {
            error(where, "unknown directive " + name + " (a panel begins with @panel, then @contents and @index)");
        }
    }

    void parseFile(const SourceFile& source)
    {
        current_ = nullptr;
        std::istringstream in(source.text);
        bool inHeader = false;
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const Place where{source.name, lineNumber};
            const bool isDirective = line.size() > 1 && line[0] == '@' && line[1] != '@';
            const std::size_t blank = line.find(' ');
            const std::string name = line.substr(0, blank);
            const std::size_t restStart = blank == std::string::npos ? std::string::npos : line.find_first_not_of(' ', blank);
            const std::string rest = restStart == std::string::npos ? "" : line.substr(restStart);
            if (isDirective && name == "@panel") {
                startPanel(rest, where);
                inHeader = true;
                continue;
            }
            if (!current_) {
                if (line.find_first_not_of(" \t") != std::string::npos)
                    error(where, "text before the first @panel");
                continue;
            }
            if (isDirective && inHeader) {
                directive(name, rest, where);
                continue;
            }
            if (isDirective) {
                error(where, "directives belong right under @panel; write @@ for a line that begins with @");
                continue;
            }
            inHeader = false;
            appendBody(line.size() > 1 && line[0] == '@' ? line.substr(1) : line, lineNumber);
        }
    }

    // Blank lines before the text are dropped, so the body's first line is
    // the first line with text.
    void appendBody(const std::string& line, int lineNumber)
    {
        std::string& body = current_->panel.body;
        if (body.empty()) {
            if (line.find_first_not_of(" \t") == std::string::npos)
                return;
            current_->bodyLine = lineNumber;
        }
        body += line;
        body += '\n';
    }

    static void trimBody(std::string& body)
    {
        const std::size_t last = body.find_last_not_of(" \t\n");
        body.erase(last == std::string::npos ? 0 : last + 1);
    }

    // --- 4. Checks ----------------------------------------------------------

    void checkRequiredPanels()
    {
        if (!firstPlace_.count(KEYS_HELP_PANEL))
            result_.errors.push_back("the help library has no panel 1000 (the keys help)");
        if (!firstPlace_.count(GENERAL_HELP_PANEL))
            result_.errors.push_back("the help library has no panel 2000 (the general help)");
    }

    // The line of `offset` in a panel's body, for messages.
    Place placeInBody(const SourcePanel& p, std::size_t offset) const
    {
        const std::string& body = p.panel.body;
        int line = p.bodyLine;
        for (std::size_t i = 0; i < offset && i < body.size(); ++i)
            line += body[i] == '\n';
        return {p.where.file, line};
    }

    // The library's text is shown as text only: links lead to its own
    // panels, nothing in it is loaded from anywhere else, and each panel
    // keeps to the bounds the help manager reads it with.
    void checkBodies()
    {
        for (const SourcePanel& p : panels_) {
            const std::string& body = p.panel.body;
            if (std::optional<HelpBodyProblem> problem = checkHelpBody(body))
                error(placeInBody(p, problem->offset), problem->what);
            for (const HelpLink& link : helpLinks(body)) {
                const Place where = placeInBody(p, link.offset);
                std::optional<USHORT> target = panelOfLink(link.target);
                if (!target)
                    error(where, "a link leads to a panel, written (panel:ID), not to \"" + link.target + "\"");
                else if (!firstPlace_.count(*target))
                    error(where, "link to panel " + std::to_string(*target) + ", which does not exist");
            }
        }
    }

    // --- 5. The contents and the index --------------------------------------

    // Depth-first from the top, children in the order of the sources.
    void buildContents()
    {
        std::map<USHORT, std::vector<USHORT>> children;
        std::vector<USHORT> top;
        for (const SourcePanel& p : panels_) {
            if (!p.contents.listed || p.panel.id == 0)
                continue;
            if (p.contents.parent == 0) {
                top.push_back(p.panel.id);
                continue;
            }
            const SourcePanel* parent = find(p.contents.parent);
            if (!parent)
                error(p.contents.where, "the contents place is under panel " + std::to_string(p.contents.parent) +
                                            ", which does not exist");
            else if (!parent->contents.listed)
                error(p.contents.where,
                      "the contents place is under panel " + std::to_string(p.contents.parent) +
                          ", which is not in the contents itself");
            else
                children[p.contents.parent].push_back(p.panel.id);
        }
        std::map<USHORT, bool> placed;
        for (USHORT id : top)
            addToContents(id, 1, children, placed);
        for (const SourcePanel& p : panels_) {
            if (p.contents.listed && p.panel.id != 0 && p.contents.parent != 0 && find(p.contents.parent) &&
                find(p.contents.parent)->contents.listed && !placed[p.panel.id])
                error(p.contents.where, "the contents places of these panels form a circle");
        }
    }

    void addToContents(USHORT id, int level, std::map<USHORT, std::vector<USHORT>>& children,
                       std::map<USHORT, bool>& placed)
    {
        if (placed[id])
            return;
        placed[id] = true;
        if (level > MAX_HELP_CONTENTS_LEVEL) {
            error(find(id)->contents.where,
                  "the contents go deeper than " + std::to_string(MAX_HELP_CONTENTS_LEVEL) + " levels");
            return;
        }
        result_.library.contents.push_back({level, id});
        for (USHORT child : children[id])
            addToContents(child, level + 1, children, placed);
    }

    // A term leads to one topic: the same term twice (in any case) is an
    // error, even for the same panel.
    void buildIndex()
    {
        std::map<std::string, Place> seen;
        for (const SourcePanel& p : panels_) {
            for (const auto& [term, where] : p.terms) {
                std::string key = term;
                for (char& c : key)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                auto [first, inserted] = seen.emplace(key, where);
                if (!inserted)
                    error(where, "the index term \"" + term + "\" is already at " + first->second.text());
                result_.library.index.push_back({term, p.panel.id});
            }
        }
    }

    const SourcePanel* find(USHORT id) const
    {
        for (const SourcePanel& p : panels_)
            if (p.panel.id == id)
                return &p;
        return nullptr;
    }

    std::deque<SourcePanel> panels_;
    SourcePanel* current_ = nullptr;
    std::map<USHORT, Place> firstPlace_;
    CompileResult result_;
};

}  // namespace

CompileResult compileHelpSources(const std::vector<SourceFile>& sources)
{
    return Compiler().run(sources);
}

}  // namespace pm::helpc
