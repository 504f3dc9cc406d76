/*
 * Holds an edit's removed and inserted pieces back to back in one array, inside the record when
 * they fit and on the heap when they do not. Copying builds a fresh array, moving and assigning
 * trade contents through swap, and the destructor frees only a heap array.
 */
#include "engine/edit_record.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace engine {

EditRecord::EditRecord(std::uint64_t offset, std::span<const Piece> removed, std::span<const Piece> inserted)
    : offset_(offset), heap_(nullptr)
{
    assert(removed.size() + inserted.size() <= std::numeric_limits<std::uint32_t>::max());
    Piece* target = inside_;
    if (removed.size() + inserted.size() > HELD_INSIDE)
        target = heap_ = new Piece[removed.size() + inserted.size()];
    // The inner copy returns the end of the removed pieces, which is where the inserted ones
    // start.
    std::uninitialized_copy(inserted.begin(), inserted.end(), std::uninitialized_copy(removed.begin(), removed.end(), target));
    removedCount_ = static_cast<std::uint32_t>(removed.size());
    insertedCount_ = static_cast<std::uint32_t>(inserted.size());
}

EditRecord::EditRecord(const EditRecord& other) : EditRecord(other.offset_, other.removed(), other.inserted()) {}

EditRecord::EditRecord(EditRecord&& other) noexcept : heap_(nullptr) { swap(other); }

// The argument is taken by value, so assigning a record to itself works, and the old pieces are
// freed with the argument.
EditRecord& EditRecord::operator=(EditRecord other) noexcept
{
    swap(other);
    return *this;
}

// Pieces and the heap pointer alike are plain bytes, so the two records
// trade what they hold as bytes, whichever form each has.
void EditRecord::swap(EditRecord& other) noexcept
{
    std::swap(offset_, other.offset_);
    std::swap(removedCount_, other.removedCount_);
    std::swap(insertedCount_, other.insertedCount_);
    unsigned char held[sizeof inside_];
    std::memcpy(held, inside_, sizeof held);
    std::memcpy(static_cast<void*>(inside_), other.inside_, sizeof held);
    std::memcpy(static_cast<void*>(other.inside_), held, sizeof held);
}

EditRecord::~EditRecord()
{
    if (!heldInside())
        delete[] heap_;
}

}  // namespace engine
