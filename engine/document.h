// A document: a sequence of bytes that may be far larger than memory, read
// and changed only through this interface.
//
// The bytes are pieces of sources (engine/sources.h) in a piece tree
// (engine/piece_tree.h): reading at an offset, overtyping, inserting and
// erasing cost O(log n) in the number of pieces, plus the bytes involved.
// Offsets and lengths are 64-bit. Every change returns an EditRecord, which
// undo and redo apply backward and forward again; records share the
// document's pieces and belong to the document that made them.
//
// A Document is for one thread; snapshot() hands a view of it to others.
#pragma once

#include "engine/edit_record.h"
#include "engine/file_identity.h"
#include "engine/file_source.h"
#include "engine/piece.h"
#include "engine/piece_tree.h"
#include "engine/snapshot.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct Sources;

class Document {
public:
    // An empty document of no file.
    Document() noexcept;
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    std::uint64_t length() const { return tree_.length(); }

    // Copies [offset, offset + size) into `out`, as far as the document goes.
    ReadResult read(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;

    // Replaces the `eraseLength` bytes at `offset` (as many as there are) by
    // `bytes`, which are kept in the document's store. An offset past the
    // end is a mistake of the caller's; the edit is then made at the end. An edit that throws
    // std::bad_alloc leaves the document as it was.
    EditRecord replace(std::uint64_t offset, std::uint64_t eraseLength, std::span<const std::uint8_t> bytes);
    EditRecord insert(std::uint64_t offset, std::span<const std::uint8_t> bytes) { return replace(offset, 0, bytes); }
    EditRecord erase(std::uint64_t offset, std::uint64_t length) { return replace(offset, length, {}); }
    // Overtypes the bytes at `offset`; what goes past the end makes the
    // document longer.
    EditRecord overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes)
    {
        return replace(offset, bytes.size(), bytes);
    }

    // The same with pieces this document already has, from store() or
    // piecesOf(): a paste of a copied range, or one replacement put in at
    // every match, costs its pieces and never a copy of the bytes.
    EditRecord replacePieces(std::uint64_t offset, std::uint64_t eraseLength, std::span<const Piece> pieces);
    // `bytes` kept in the store, as pieces to put in with replacePieces.
    Pieces store(std::span<const std::uint8_t> bytes);
    // The first `size` bytes of `block` (made with new[]) kept in the store
    // as they are, without a copy: bytes made ready on another thread. The
    // block is the store's from now on, freed with it; std::bad_alloc frees
    // it at once.
    Pieces adopt(std::unique_ptr<std::uint8_t[]> block, std::size_t size);
    // The pieces of [offset, offset + length).
    Pieces piecesOf(std::uint64_t offset, std::uint64_t length) const;

    // A record applied backward (undo) and forward again (redo). Each must
    // find the document as the record's change left it, and as it found it.
    void undo(const EditRecord& record);
    void redo(const EditRecord& record);

    Snapshot snapshot() const;

    // Whether the document reads bytes of its file on demand, and so depends
    // on the file staying as it was.
    bool referencesFile() const;
    // What has become of the file the document was opened from (None for a
    // document of no file): the open file is compared with what it was, then
    // the path. A referenced file found changed is not read again.
    FileChange checkFile() const;

    // Saving. A save copies the document's bytes from a snapshot
    // (Snapshot::forEachExtent). Saved in place over the file it references,
    // the document goes on reading the bytes the file had, for every piece
    // it and its records hold.
    //
    // Where the document differs from its file, when a save need write just
    // that: the document references the file it was opened from, which the
    // path still names; `now`, the file as the save found it, is the version
    // the document last read or saved; the lengths agree; and every byte of
    // the file is at its own offset (overtypes only). In order and apart;
    // nothing when the whole file is to be written.
    std::optional<std::vector<ByteRange>> changedRanges(const FileIdentity& now) const;
    // A save in place of the file `target` is about to write over `ranges`,
    // whose old bytes are in `journal`: when it is the file the document
    // references, they are kept for its pieces. False when they cannot be
    // kept: the save must not write.
    bool keepOverwritten(const FileIdentity& target, int journal, std::span<const OverwrittenRange> ranges);
    // The document was saved to `path`, where the file is `now`: it is the
    // document's file from now on, and checkFile watches it.
    void saved(const std::string& path, const FileIdentity& now);
    // A save that did not succeed is over; it may have written the file and
    // put the old bytes back.
    void saveFailed();

    // Whether the tree keeps its bounds; for tests.
    bool wellFormed() const { return tree_.wellFormed(); }

private:
    friend struct Loader;

    // The file a document was opened from, as it was then.
    struct Origin {
        std::string path;
        FileIdentity identity;
        bool pathWasLink = false;
        // The file at the path is the one the document references.
        bool referenced = false;
    };

    Sources& sources();
    Piece storedPiece(std::span<const std::uint8_t> bytes);

    PieceTree tree_;
    std::shared_ptr<Sources> sources_;
    std::optional<Origin> origin_;
    // The removed pieces of the edit being recorded, kept to spare an
    // allocation for each typed byte.
    Pieces removed_;
};

}  // namespace engine
