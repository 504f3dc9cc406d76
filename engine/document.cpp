/*
 * Edits change a piece tree while the bytes stay in shared sources: new bytes go to the store
 * first, then replacePieces records the removed and inserted pieces and changes the tree. undo and
 * redo put one side of that record in place of the other. Reads, and the comparison with the file
 * before a save, go through a snapshot of the same tree and sources. A save in place calls
 * keepOverwritten before it writes, and afterwards saved or saveFailed, either of which ends the
 * file source's own write.
 */
#include "engine/document.h"

#include "engine/sources.h"

#include <algorithm>
#include <cassert>

#include <sys/stat.h>

namespace engine {

Document::Document() noexcept = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

// A document gets its sources when it first keeps bytes, so an empty one
// (after a failed load, for one) needs no memory at all.
Sources& Document::sources()
{
    if (sources_ == nullptr)
        sources_ = std::make_shared<Sources>();
    return *sources_;
}

ReadResult Document::read(std::uint64_t offset, std::uint8_t* out, std::size_t size) const
{
    return Snapshot(tree_, sources_).read(offset, out, size);
}

Snapshot Document::snapshot() const { return Snapshot(tree_, sources_); }

Piece Document::storedPiece(std::span<const std::uint8_t> bytes)
{
    return {SourceKind::Store, sources().store.append(bytes), bytes.size()};
}

Pieces Document::store(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return {};
    return {storedPiece(bytes)};
}

Pieces Document::adopt(std::unique_ptr<std::uint8_t[]> block, std::size_t size)
{
    if (size == 0)
        return {};
    Pieces pieces;
    // Reserved first, so the list has no allocation left to fail once the store has taken the
    // block.
    pieces.reserve(1);
    pieces.push_back({SourceKind::Store, sources().store.adopt(std::move(block), size), size});
    return pieces;
}

Pieces Document::piecesOf(std::uint64_t offset, std::uint64_t length) const
{
    Pieces pieces;
    offset = std::min(offset, tree_.length());
    // Clamped by what is left rather than by adding first, so a huge length cannot wrap round:
    // offset 8, length 5 in a document of 10 bytes collects [8, 10).
    tree_.collect(offset, offset + std::min(length, tree_.length() - offset), pieces);
    return pieces;
}

EditRecord Document::replace(std::uint64_t offset, std::uint64_t eraseLength, std::span<const std::uint8_t> bytes)
{
    // The store does not accept empty input, so a plain erase passes no pieces.
    if (bytes.empty())
        return replacePieces(offset, eraseLength, {});
    const Piece stored = storedPiece(bytes);
    return replacePieces(offset, eraseLength, {&stored, 1});
}

// The record is made before the tree changes, and the tree's change either
// happens whole or not at all, so a change that fails for want of memory
// leaves nothing half done.
EditRecord Document::replacePieces(std::uint64_t offset, std::uint64_t eraseLength, std::span<const Piece> pieces)
{
    assert(offset <= tree_.length() && "an edit past the end");
    offset = std::min(offset, tree_.length());
    const std::uint64_t end = offset + std::min(eraseLength, tree_.length() - offset);
    removed_.clear();
    tree_.collect(offset, end, removed_);
    EditRecord record(offset, removed_, pieces);
    tree_.replace(offset, end, pieces);
    return record;
}

void Document::undo(const EditRecord& record)
{
    // The inserted bytes are what stands there now: after 3 bytes at 10 gave way to 5, undo
    // replaces [10, 15) by the old 3, and redo replaces [10, 13) by the 5.
    tree_.replace(record.offset(), record.offset() + record.insertedLength(), record.removed());
}

void Document::redo(const EditRecord& record)
{
    tree_.replace(record.offset(), record.offset() + record.removedLength(), record.inserted());
}

bool Document::referencesFile() const { return sources_ != nullptr && sources_->file != nullptr; }

FileChange Document::checkFile() const
{
    if (!origin_)
        return FileChange::None;
    // The open file goes first, as pieces read through it even when the path names another file by
    // now.
    if (referencesFile())
        if (const FileChange change = sources_->file->checkOpenFile(); change != FileChange::None)
            return change;
    return checkPath(origin_->path, origin_->identity, origin_->pathWasLink);
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

namespace {

void addRange(std::vector<ByteRange>& ranges, std::uint64_t offset, std::uint64_t length)
{
    // Joins a range that starts where the last one ends: {4, 2} followed by offset 6, length 3
    // becomes {4, 5}. Relies on ranges arriving in ascending order.
    if (!ranges.empty() && ranges.back().offset + ranges.back().length == offset)
        ranges.back().length += length;
    else
        ranges.push_back({offset, length});
}

}  // namespace

std::optional<std::vector<ByteRange>> Document::changedRanges(const FileIdentity& now) const
{
    // After a save to another file the document may still read the old one; origin_->referenced is
    // then false and the whole file is to be written.
    if (!referencesFile() || !origin_ || !origin_->referenced || !(now == origin_->identity) ||
        now.size != length())
        return std::nullopt;
    const FileSource& file = *sources_->file;
    if (!now.sameFile(file.identity()) || file.length() != length())
        return std::nullopt;
    std::vector<ByteRange> ranges;
    bool inPlace = true;
    snapshot().forEachPiece(0, length(), [&](const PieceView& piece) {
        if (piece.source == SourceKind::Store) {
            addRange(ranges, piece.at, piece.length);
            return true;
        }
        // A file piece shifted by an insertion or erasure before it rules out writing only the
        // changes; returning false ends the walk.
        inPlace = piece.source == SourceKind::File && piece.sourceOffset == piece.at;
        // A range an earlier save wrote over holds other bytes than the
        // piece reads there now.
        if (inPlace && file.forEachExtent(piece.at, piece.length, [&](const FileExtent& extent) {
                if (extent.fd != file.descriptor() || extent.fdOffset != extent.offset)
                    addRange(ranges, extent.offset, extent.length);
                return true;
            }) != ReadStatus::Ok)
            inPlace = false;
        return inPlace;
    });
    if (!inPlace)
        return std::nullopt;
    return ranges;
}

bool Document::keepOverwritten(const FileIdentity& target, int journal, std::span<const OverwrittenRange> ranges)
{
    // A different target leaves the referenced file untouched, so there is nothing to keep and the
    // save may go on.
    if (!referencesFile() || !target.sameFile(sources_->file->identity()))
        return true;
    return sources_->file->keepOverwritten(journal, ranges);
}

void Document::saved(const std::string& path, const FileIdentity& now)
{
    saveFailed();
    // lstat looks at the link itself, where stat would follow it; if it fails, the path counts as
    // no link.
    struct stat info {};
    const bool link = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    const bool referenced = referencesFile() && now.sameFile(sources_->file->identity());
    origin_ = Origin{path, now, link, referenced};
}

void Document::saveFailed()
{
    if (referencesFile())
        sources_->file->ownWriteEnded();
}

}  // namespace engine
