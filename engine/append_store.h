// The bytes the user typed or pasted, kept for as long as the document or a
// snapshot or an undo record may show them.
//
// Bytes are only ever appended, into chunks that never move, so a snapshot
// on another thread reads the bytes it knows while the document appends
// more. The bytes of one append are contiguous in memory, and so are those of
// appends that follow each other in the same chunk: a run of typing makes one
// piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace engine {

class AppendStore {
public:
    AppendStore() = default;
    ~AppendStore();
    AppendStore(const AppendStore&) = delete;
    AppendStore& operator=(const AppendStore&) = delete;

    // Keeps `bytes` (not empty) and returns the store offset of the first;
    // throws std::bad_alloc when there is no memory, and nothing is kept.
    std::uint64_t append(std::span<const std::uint8_t> bytes);
    // Keeps the `size` bytes (not none) of a block made with new[] as a
    // chunk of their own, without copying them, and returns the store offset
    // of the first; throws std::bad_alloc with the block freed and nothing
    // kept.
    std::uint64_t adopt(std::unique_ptr<std::uint8_t[]> block, std::size_t size);
    // The address of the byte at `offset`, kept by an earlier append. Safe on
    // any thread that was handed the offset after the append returned.
    const std::uint8_t* at(std::uint64_t offset) const;

private:
    // A store offset is a chunk's number above OFFSET_BITS and the place in
    // the chunk below, so finding a byte is two array look-ups.
    static constexpr unsigned OFFSET_BITS = 40;
    static constexpr unsigned CHUNK_NUMBER_BITS = 24;
    // The directory of chunks grows in segments that are never moved:
    // segment s holds 2^s chunk addresses.
    static constexpr unsigned SEGMENTS = CHUNK_NUMBER_BITS;
    // Small appends share chunks of this size; a larger one has its own.
    static constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;
    static constexpr std::size_t OWN_CHUNK_FROM = CHUNK_SIZE / 4;

    std::uint64_t addChunk(std::size_t size);
    std::uint64_t addChunk(std::unique_ptr<std::uint8_t[]> block);
    std::uint8_t*& slot(std::uint64_t chunk) const;

    std::uint8_t** segments_[SEGMENTS] = {};
    std::uint64_t chunkCount_ = 0;
    // The chunk that takes small appends, and how much of it is used.
    std::uint64_t sharedChunk_ = 0;
    std::size_t sharedUsed_ = CHUNK_SIZE;
};

}  // namespace engine
