// Reading a whole file into one block of memory, fast.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// A file of more than one slice is read in slices, each on a thread of its own.
constexpr std::size_t WHOLE_READ_SLICE = std::size_t{8} << 20;

// A block from malloc of `size` bytes laid out so that readFileWhole fills
// it fastest; null when there is no memory. Freed with std::free.
std::uint8_t* newFileBlock(std::size_t size);

enum class WholeRead {
    Whole,  // the block holds the file, which kept its size to the end
    Short,  // the block holds the file's first `got` bytes and zeros after them
};

// Reads the first `length` bytes of the open regular file `fd` into `block`
// (from newFileBlock), in slices on a few threads at once when the file is
// large, and returns when all of them are done.
WholeRead readFileWhole(int fd, std::uint8_t* block, std::size_t length, std::size_t& got);

enum class UnsizedRead {
    Whole,     // the block holds the file to its end
    Short,     // a read failed, or the file says more than 0 now: the block holds what came before
    NoMemory,  // no block could hold it, or it held more than the limit: there is no block
};

// Reads a file whose size tells nothing of what it holds (the files of /proc
// say 0) to its end, into a new block from malloc that grows as it fills, up
// to `limit` bytes. `block` is null when the file held nothing.
UnsizedRead readUnsizedFile(int fd, std::size_t limit, std::uint8_t*& block, std::size_t& got);

}  // namespace engine
