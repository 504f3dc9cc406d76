/*
 * Reads a document's bytes through its piece tree and the sources its pieces point into. Each walk
 * sets a PieceCursor on the first offset and goes from piece to piece, turning document offsets
 * into offsets within the source. A piece with an address in memory is used where it lies; one
 * without is fetched through the sources' file, whose failure ends the walk. One walk copies into
 * the caller's buffer, the others hand spans, pieces or extents to a callback that can stop them
 * by returning false.
 */
#include "engine/snapshot.h"

#include "engine/sources.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace engine {

namespace {

// A visit reads a file's bytes in blocks this large: few enough reads that
// their cost vanishes beside the copying, small enough to stay in the caches
// of the processor that reads them next.
constexpr std::size_t VISIT_BLOCK = std::size_t{4} << 20;
// A visit that cannot have VISIT_BLOCK of memory reads in blocks this large,
// in a buffer on its stack.
constexpr std::size_t VISIT_BLOCK_LEAST = std::size_t{64} << 10;

}  // namespace

// The shared pointer keeps the sources alive as long as the snapshot, since the tree's pieces are
// mere ranges of them.
Snapshot::Snapshot(PieceTree tree, std::shared_ptr<const Sources> sources)
    : tree_(std::move(tree)), sources_(std::move(sources))
{
}

bool Snapshot::holdsOpenedFile(SourceKind source) const
{
    return sources_ != nullptr && sources_->holdsOpenedFile(source);
}

// Without a file there is nothing that could have changed, so the answer is Ok.
ReadStatus Snapshot::fileStatus() const
{
    return sources_ != nullptr && sources_->file != nullptr ? sources_->file->check() : ReadStatus::Ok;
}

ReadResult Snapshot::read(std::uint64_t offset, std::uint8_t* out, std::size_t size) const
{
    ReadResult result;
    // A cursor set past the end would settle on the last piece, and `skip` would exceed that
    // piece's length, so such offsets are turned away first.
    if (offset >= length() || size == 0)
        return result;
    PieceCursor at(tree_.root(), offset);
    for (;;) {
        const Piece& piece = at.piece();
        // Nonzero on the first piece at most. With pieces of 6, 8 and 5 bytes, a read of 12 at
        // offset 10 takes 4 bytes after a skip of 4, then 5 after a skip of 0, and ends Ok with 9
        // done.
        const std::uint64_t skip = offset + result.done - at.pieceStart();
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size - result.done, piece.length() - skip));
        if (const std::uint8_t* bytes = sources_->address(piece)) {
            std::memcpy(out + result.done, bytes + skip, count);
            result.done += count;
        } else {
            const ReadResult part = sources_->file->read(piece.start() + skip, out + result.done, count);
            // Added before the status is looked at, so that offset + done is the first unreadable
            // byte even when the file gave part of the range.
            result.done += part.done;
            if (part.status != ReadStatus::Ok) {
                result.status = part.status;
                result.failedLength = part.failedLength;
                return result;
            }
        }
        if (result.done == size || !at.next())
            return result;
    }
}

// Bytes from the file lie in a buffer that the next block overwrites and the return frees, so `fn`
// must not keep the pointer. A stop by `fn` also gives Ok.
ReadStatus Snapshot::visitSpans(std::uint64_t from, std::uint64_t to, SpanCallback fn) const
{
    to = std::min(to, length());
    if (from >= to)
        return ReadStatus::Ok;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t bufferSize = 0;
    std::uint8_t least[VISIT_BLOCK_LEAST];
    PieceCursor at(tree_.root(), from);
    for (;;) {
        const Piece& piece = at.piece();
        const std::uint64_t start = std::max(from, at.pieceStart());
        const std::uint64_t end = std::min(to, at.pieceStart() + piece.length());
        const std::uint64_t skip = start - at.pieceStart();
        if (const std::uint8_t* bytes = sources_->address(piece)) {
            if (!fn(start, bytes + skip, static_cast<std::size_t>(end - start)))
                return ReadStatus::Ok;
        } else {
            if (bufferSize == 0) {
                // Sized once, at the first file piece: `start` only grows, so no later piece needs
                // more. A single file piece of 10 MiB comes in blocks of 4, 4 and 2 MiB.
                bufferSize = static_cast<std::size_t>(std::min<std::uint64_t>(VISIT_BLOCK, to - start));
                // A failed allocation gives null instead of throwing, and the visit goes on with
                // the stack buffer in smaller blocks.
                buffer.reset(new (std::nothrow) std::uint8_t[bufferSize]);
                if (buffer == nullptr)
                    bufferSize = std::min(bufferSize, VISIT_BLOCK_LEAST);
            }
            std::uint8_t* block = buffer != nullptr ? buffer.get() : least;
            for (std::uint64_t done = start; done < end;) {
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, end - done));
                const ReadStatus status = sources_->file->readDirect(piece.start() + (done - at.pieceStart()), block, count);
                if (status != ReadStatus::Ok)
                    return status;
                if (!fn(done, static_cast<const std::uint8_t*>(block), count))
                    return ReadStatus::Ok;
                done += count;
            }
        }
        if (end == to || !at.next())
            return ReadStatus::Ok;
    }
}

void Snapshot::visitPieces(std::uint64_t from, std::uint64_t to, PieceCallback fn) const
{
    to = std::min(to, length());
    if (from >= to)
        return;
    PieceCursor at(tree_.root(), from);
    for (;;) {
        const Piece& piece = at.piece();
        const std::uint64_t start = std::max(from, at.pieceStart());
        const std::uint64_t end = std::min(to, at.pieceStart() + piece.length());
        const PieceView view{start, piece.source(), piece.start() + (start - at.pieceStart()), end - start};
        // The order matters: the cursor moves on only if `fn` agreed and the range reaches beyond
        // this piece.
        if (!fn(view) || end == to || !at.next())
            return;
    }
}

ReadStatus Snapshot::visitExtents(std::uint64_t from, std::uint64_t to, ExtentCallback fn) const
{
    to = std::min(to, length());
    if (from >= to)
        return ReadStatus::Ok;
    PieceCursor at(tree_.root(), from);
    for (;;) {
        const Piece& piece = at.piece();
        const std::uint64_t start = std::max(from, at.pieceStart());
        const std::uint64_t end = std::min(to, at.pieceStart() + piece.length());
        const std::uint64_t skip = start - at.pieceStart();
        // Declared outside the lambda so that a stop inside a file piece also ends the walk over
        // the pieces.
        bool goOn = true;
        if (const std::uint8_t* bytes = sources_->address(piece)) {
            // Bytes in memory have no descriptor, hence -1.
            goOn = fn(Extent{start, end - start, bytes + skip, -1, 0});
        } else {
            // The file's offsets become the document's: the piece's bytes
            // start at `start`.
            const std::uint64_t fileStart = piece.start() + skip;
            const ReadStatus status = sources_->file->forEachExtent(fileStart, end - start, [&](const FileExtent& part) {
                goOn = fn(Extent{start + (part.offset - fileStart), part.length, part.bytes, part.fd, part.fdOffset});
                return goOn;
            });
            if (status != ReadStatus::Ok)
                return status;
        }
        if (!goOn || end == to || !at.next())
            return ReadStatus::Ok;
    }
}

}  // namespace engine
