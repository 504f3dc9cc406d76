// Replacing matches.
//
// A replace-all is one change of the document: the range from the first
// match to the end of the last becomes the pieces that were between the
// matches, with the replacement's pieces in place of each match. So it is
// one step of undo, and costs two pieces a match (and the list of their
// offsets while it is made), never a copy of the bytes between them.
#include "find/replace.h"

#include "find/patterns.h"

#include "core/piece_change.h"
#include "core/selection.h"
#include "core/view_state.h"
#include "engine/document.h"
#include "shell/msgbox.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <span>

#include <unistd.h>

using namespace quarnix::search;

namespace {

// A cost of 128 bytes a match (its offset, its two pieces in the change and
// in the document's tree) in one eighth of the memory.
constexpr std::uint64_t BYTES_A_MATCH = 128;
constexpr std::uint64_t SHARE_OF_MEMORY = 8;
constexpr std::uint64_t LEAST_LIMIT = std::uint64_t{1} << 16;

// Takes the pieces of a range in order, a stretch at a time.
class PieceWalk {
public:
    explicit PieceWalk(std::span<const engine::Piece> pieces) : pieces_(pieces) {}

    // Appends the pieces of [here, to) to `out` (relative offsets), and
    // goes on from `to`.
    void copyTo(std::uint64_t to, engine::Pieces& out) { walk(to, &out); }
    // Goes on from `to`, taking nothing.
    void skipTo(std::uint64_t to) { walk(to, nullptr); }

private:
    void walk(std::uint64_t to, engine::Pieces* out)
    {
        while (at_ < to && index_ < pieces_.size()) {
            const engine::Piece rest = pieces_[index_].after(inPiece_);
            const std::uint64_t take = std::min(rest.length(), to - at_);
            if (out)
                out->push_back(rest.first(take));
            at_ += take;
            inPiece_ += take;
            if (inPiece_ == pieces_[index_].length()) {
                ++index_;
                inPiece_ = 0;
            }
        }
    }

    std::span<const engine::Piece> pieces_;
    std::size_t index_ = 0;
    std::uint64_t inPiece_ = 0;
    std::uint64_t at_ = 0;
};

// The pieces [first, end) becomes: between the matches their own pieces,
// in place of each the replacement's.
engine::Pieces replacedPieces(const SearchJob& job, std::span<const engine::Piece> range,
                              std::span<const engine::Piece> replacement)
{
    const MatchOffsets& matches = job.result.matches;
    const std::uint64_t first = matches[0];
    const std::uint64_t length = job.matcher.length();
    engine::Pieces out;
    out.reserve(matches.size() * (replacement.size() + 1));
    PieceWalk walk(range);
    for (std::size_t k = 0; k < matches.size(); ++k) {
        walk.copyTo(matches[k] - first, out);
        walk.skipTo(matches[k] - first + length);
        out.insert(out.end(), replacement.begin(), replacement.end());
    }
    return out;
}

std::string replacedWord(std::uint64_t count)
{
    char text[64];
    std::snprintf(text, sizeof text, "Replaced %" PRIu64 " %s", count, count == 1 ? "match" : "matches");
    return text;
}

}  // namespace

std::optional<std::vector<BYTE>> replacementFor(HWND client, FindState& state)
{
    ReplacementResult parsed = replacementOf(state.fields);
    if (const PatternError* error = std::get_if<PatternError>(&parsed)) {
        infoBox(state.bar != NULLHANDLE ? state.bar : client, "%s", patternErrorText(*error, true).c_str());
        return std::nullopt;
    }
    return std::get<std::vector<BYTE>>(std::move(parsed));
}

bool replaceShownMatch(HWND client, const ShownMatch& match, const std::vector<BYTE>& bytes)
{
    ViewState& vs = viewState;
    engine::Pieces pieces;
    try {
        pieces = vs.docBuffer->store(bytes);
    } catch (const std::bad_alloc&) {
        errorBox(client, "Speicherfehler");
        return false;
    }
    return changePieces(client, match.at, match.length, pieces, match.at + bytes.size(), cursorArea());
}

std::uint64_t replaceAllLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return LEAST_LIMIT;
    const std::uint64_t memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return std::max(LEAST_LIMIT, memory / SHARE_OF_MEMORY / BYTES_A_MATCH);
}

std::string replaceListed(HWND client, const SearchJob& job)
{
    ViewState& vs = viewState;
    if (job.result.status == SearchStatus::TooMany) {
        infoBox(client, "  More than %" PRIu64 " matches: too many to replace at once.\n  Nothing was replaced.",
                job.request.listLimit);
        return "Nothing replaced: too many matches";
    }
    if (job.result.status == SearchStatus::NotFound || vs.docBuffer == nullptr)
        return "No matches";
    const MatchOffsets& matches = job.result.matches;
    const std::uint64_t first = matches[0];
    const std::uint64_t end = matches[matches.size() - 1] + job.matcher.length();
    engine::Pieces pieces;
    try {
        const engine::Pieces range = vs.docBuffer->piecesOf(first, end - first);
        const engine::Pieces replacement = vs.docBuffer->store(job.replacement);
        pieces = replacedPieces(job, range, replacement);
    } catch (const std::bad_alloc&) {
        errorBox(client, "Speicherfehler");
        return "Nothing replaced: no memory";
    }
    if (!changePieces(client, first, end - first, pieces, first, cursorArea()))
        return "Nothing replaced: no memory";
    return replacedWord(matches.size());
}
