/*
 * Hands out 64-bit offsets for bytes kept in chunks, which are found through a directory of
 * segments. append copies small runs into a shared chunk and gives large ones their own, adopt
 * takes a block over, and both get new chunks from addChunk. at splits an offset back into chunk
 * and place.
 */
#include "engine/append_store.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <utility>
#include <new>

namespace engine {

AppendStore::~AppendStore()
{
    for (std::uint64_t chunk = 0; chunk < chunkCount_; ++chunk)
        delete[] slot(chunk);
    for (std::uint8_t** segment : segments_)
        delete[] segment;
}

std::uint8_t*& AppendStore::slot(std::uint64_t chunk) const
{
    // Adding 1 lets the top bit pick the segment and the rest the index: chunk 4 gives 5, binary
    // 101, so segment 2, index 1.
    const unsigned segment = static_cast<unsigned>(std::bit_width(chunk + 1) - 1);
    return segments_[segment][chunk + 1 - (std::uint64_t{1} << segment)];
}

// A new chunk of `size` bytes, its directory entry written before anyone can
// know its number. Throws std::bad_alloc with nothing changed.
std::uint64_t AppendStore::addChunk(std::size_t size)
{
    return addChunk(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]));
}

std::uint64_t AppendStore::addChunk(std::unique_ptr<std::uint8_t[]> block)
{
    const std::uint64_t chunk = chunkCount_;
    if (chunk + 1 >= (std::uint64_t{1} << CHUNK_NUMBER_BITS))
        throw std::bad_alloc();
    const unsigned segment = static_cast<unsigned>(std::bit_width(chunk + 1) - 1);
    if (segments_[segment] == nullptr)
        segments_[segment] = new std::uint8_t*[std::size_t{1} << segment]();
    // Released only here, after the last step that can throw, so a failure above still frees the
    // block.
    slot(chunk) = block.release();
    chunkCount_ = chunk + 1;
    return chunk;
}

std::uint64_t AppendStore::append(std::span<const std::uint8_t> bytes)
{
    assert(!bytes.empty());
    assert(bytes.size() < (std::uint64_t{1} << OFFSET_BITS) && "an append larger than a chunk can be");
    std::uint64_t chunk = 0;
    std::size_t place = 0;
    if (bytes.size() >= OWN_CHUNK_FROM) {
        chunk = addChunk(bytes.size());
    } else {
        // sharedUsed_ starts at CHUNK_SIZE, so the first small append comes here too. The unused
        // tail given up is under a quarter of a chunk.
        if (CHUNK_SIZE - sharedUsed_ < bytes.size()) {
            sharedChunk_ = addChunk(CHUNK_SIZE);
            sharedUsed_ = 0;
        }
        chunk = sharedChunk_;
        place = sharedUsed_;
        sharedUsed_ += bytes.size();
    }
    std::memcpy(slot(chunk) + place, bytes.data(), bytes.size());
    // Chunk 2, place 5 becomes 2 * 2^40 + 5.
    return chunk << OFFSET_BITS | place;
}

std::uint64_t AppendStore::adopt(std::unique_ptr<std::uint8_t[]> block, std::size_t size)
{
    assert(block != nullptr && size != 0);
    // A store offset has room for a place in a chunk this large, no larger.
    if (size >= (std::uint64_t{1} << OFFSET_BITS))
        throw std::bad_alloc();
    return addChunk(std::move(block)) << OFFSET_BITS;
}

const std::uint8_t* AppendStore::at(std::uint64_t offset) const
{
    return slot(offset >> OFFSET_BITS) + (offset & ((std::uint64_t{1} << OFFSET_BITS) - 1));
}

}  // namespace engine
