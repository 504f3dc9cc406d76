// An immutable view of a document as it was when the snapshot was taken.
//
// Taking one costs O(1): it shares the document's tree and sources, and the
// document copies a node before it changes one the snapshot still holds.
// A snapshot may be read on any thread while the document goes on changing
// on its own; one Snapshot object is for one thread at a time.
#pragma once

#include "engine/piece.h"
#include "engine/piece_tree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace engine {

struct Sources;

// A stretch of the document as a save copies it: `length` bytes at document
// offset `at`, either in memory at `bytes`, or in the open file `fd` at
// `fdOffset`, for the kernel to copy from file to file.
struct Extent {
    std::uint64_t at = 0;
    std::uint64_t length = 0;
    const std::uint8_t* bytes = nullptr;
    int fd = -1;
    std::uint64_t fdOffset = 0;
};

// One piece as a save walks them: `length` bytes at document offset `at`,
// from `sourceOffset` in `source`.
struct PieceView {
    std::uint64_t at = 0;
    SourceKind source = SourceKind::Store;
    std::uint64_t sourceOffset = 0;
    std::uint64_t length = 0;
};

class Snapshot {
public:
    Snapshot() = default;

    std::uint64_t length() const { return tree_.length(); }

    // Copies [offset, offset + size) into `out`, as far as the document goes.
    ReadResult read(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;

    // Visits the bytes [from, to) in order as contiguous spans (up to the
    // end of the document):
    // fn(std::uint64_t at, const std::uint8_t* data, std::size_t size) -> bool,
    // false stops the visit (the status is still Ok). Memory pieces are
    // passed in place; a file's bytes come through a buffer of the visit's
    // own, read in blocks of a few MiB. Failed: a read of the file failed;
    // Changed: the file was changed by another program since it was opened.
    template <typename Fn>
    ReadStatus forEachSpan(std::uint64_t from, std::uint64_t to, Fn&& fn) const
    {
        return visitSpans(from, to, SpanCallback::of(fn));
    }

    // Visits the pieces of [from, to) in order, the first and the last cut
    // to the range: fn(const PieceView&) -> bool, false stops the visit.
    template <typename Fn>
    void forEachPiece(std::uint64_t from, std::uint64_t to, Fn&& fn) const
    {
        visitPieces(from, to, PieceCallback::of(fn));
    }

    // Visits the bytes [from, to) in order as extents, without reading the
    // file: fn(const Extent&) -> bool, false stops the visit. Changed: the
    // file was changed by another program, and its bytes are not handed out.
    // The descriptors stay open as long as the snapshot.
    template <typename Fn>
    ReadStatus forEachExtent(std::uint64_t from, std::uint64_t to, Fn&& fn) const
    {
        return visitExtents(from, to, ExtentCallback::of(fn));
    }

    // Whether the file the snapshot reads from may still be read: Changed
    // once another program changed it (Ok without a file). A save asks once
    // it has copied the file's bytes past the snapshot (by their extents),
    // so that a change made while they were copied is not missed.
    ReadStatus fileStatus() const;

    // Whether the pieces of `source` are the opened file's bytes at their own
    // offsets: the referenced file, or the block of a file read whole and not
    // cut short. Whether the file on disk is still as it was read is what
    // Document::checkFile tells.
    bool holdsOpenedFile(SourceKind source) const;

private:
    friend class Document;

    // A reference to a callable, to hand a visit's function on without a
    // template or an allocation.
    template <typename Result, typename... Args>
    struct Callback {
        const void* target;
        Result (*call)(const void*, Args...);

        template <typename Fn>
        static Callback of(Fn& fn)
        {
            return {&fn, [](const void* to, Args... args) -> Result {
                        return (*static_cast<Fn*>(const_cast<void*>(to)))(args...);
                    }};
        }
        Result operator()(Args... args) const { return call(target, args...); }
    };
    using SpanCallback = Callback<bool, std::uint64_t, const std::uint8_t*, std::size_t>;
    using PieceCallback = Callback<bool, const PieceView&>;
    using ExtentCallback = Callback<bool, const Extent&>;

    Snapshot(PieceTree tree, std::shared_ptr<const Sources> sources);
    ReadStatus visitSpans(std::uint64_t from, std::uint64_t to, SpanCallback fn) const;
    void visitPieces(std::uint64_t from, std::uint64_t to, PieceCallback fn) const;
    ReadStatus visitExtents(std::uint64_t from, std::uint64_t to, ExtentCallback fn) const;

    PieceTree tree_;
    std::shared_ptr<const Sources> sources_;
};

}  // namespace engine
