// The vocabulary of the document engine: a piece is a range of one of the
// document's sources, and a read says how it went.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

namespace engine {

// Where a piece's bytes are. A document has at most one of Block and File:
// the bytes of the file it was opened from, read whole or referenced.
enum class SourceKind : std::uint8_t {
    Store,  // the append-only store of the bytes typed or pasted
    Block,  // a file read whole into memory
    File,   // the opened file itself, read on demand
};

// How a read went. Failed: a read of the file failed (the disk said no);
// Changed: another program has changed the file since it was opened, and
// none of its bytes are handed out from then on.
enum class ReadStatus { Ok, Failed, Changed };

// A read of `size` bytes at an offset: `done` bytes from the start were
// copied, all of them when Ok, unless the document ends first. Otherwise the
// read stopped at the first byte it could not get, and [offset + done,
// offset + done + failedLength) is the range known to be unreadable; bytes
// after it may be read again.
struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    std::uint64_t done = 0;
    std::uint64_t failedLength = 0;
};

// [start, start + length) of a source. Sixteen bytes, since a document and
// its undo records hold millions of them: the length has 56 bits (64 PiB, far
// beyond any source) and the source kind the top 8.
class Piece {
public:
    static constexpr std::uint64_t MAX_LENGTH = (std::uint64_t{1} << 56) - 1;

    Piece() = default;
    Piece(SourceKind source, std::uint64_t start, std::uint64_t length)
        : start_(start), packed_(length | std::uint64_t{static_cast<std::uint8_t>(source)} << 56)
    {
        assert(length <= MAX_LENGTH && "a piece longer than any source");
    }

    SourceKind source() const { return static_cast<SourceKind>(packed_ >> 56); }
    std::uint64_t start() const { return start_; }
    std::uint64_t length() const { return packed_ & MAX_LENGTH; }
    std::uint64_t end() const { return start_ + length(); }

    // The first `count` bytes, and what follows them.
    Piece first(std::uint64_t count) const { return {source(), start_, count}; }
    Piece after(std::uint64_t count) const { return {source(), start_ + count, length() - count}; }
    // Does `next` go on where this one ends, in the same source?
    bool continuedBy(const Piece& next) const { return next.source() == source() && next.start_ == end(); }
    Piece joinedWith(const Piece& next) const { return {source(), start_, length() + next.length()}; }

    bool operator==(const Piece&) const = default;

private:
    std::uint64_t start_ = 0;
    std::uint64_t packed_ = 0;
};
static_assert(sizeof(Piece) == 16);

using Pieces = std::vector<Piece>;

// [offset, offset + length) of a document or a file.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

inline std::uint64_t totalLength(const Piece* pieces, std::size_t count)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += pieces[i].length();
    return total;
}

}  // namespace engine
