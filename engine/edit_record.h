// One change of a document, as it can be undone and done again: where it
// was, the pieces it removed and the pieces it put there. Pieces are shared,
// never the bytes, so a record costs a few dozen bytes beside the bytes it
// added to the store, however much it removed.
#pragma once

#include "engine/piece.h"

#include <cstdint>
#include <span>

namespace engine {

class EditRecord {
public:
    // Throws std::bad_alloc when there is no memory for more than two pieces.
    EditRecord(std::uint64_t offset, std::span<const Piece> removed, std::span<const Piece> inserted);
    EditRecord(const EditRecord& other);
    EditRecord(EditRecord&& other) noexcept;
    EditRecord& operator=(EditRecord other) noexcept;
    ~EditRecord();
    void swap(EditRecord& other) noexcept;

    std::uint64_t offset() const { return offset_; }
    std::span<const Piece> removed() const { return {pieces(), removedCount_}; }
    std::span<const Piece> inserted() const { return {pieces() + removedCount_, insertedCount_}; }
    std::uint64_t removedLength() const { return totalLength(pieces(), removedCount_); }
    std::uint64_t insertedLength() const { return totalLength(pieces() + removedCount_, insertedCount_); }

private:
    // A typed byte removes at most one piece and inserts one: two pieces fit
    // in the record itself, more go to the heap.
    static constexpr std::size_t HELD_INSIDE = 2;

    bool heldInside() const { return removedCount_ + insertedCount_ <= HELD_INSIDE; }
    const Piece* pieces() const { return heldInside() ? inside_ : heap_; }

    std::uint64_t offset_ = 0;
    std::uint32_t removedCount_ = 0;
    std::uint32_t insertedCount_ = 0;
    union {
        Piece inside_[HELD_INSIDE];
        Piece* heap_;
    };
};

}  // namespace engine
