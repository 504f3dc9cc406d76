// The sources a document's pieces refer to, shared by the document, its
// snapshots and the pieces its undo records hold; freed with the last.
#pragma once

#include "engine/append_store.h"
#include "engine/file_source.h"
#include "engine/piece.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace engine {

// A file read whole into memory.
struct MemoryBlock {
    struct Free {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t, Free> bytes;
    // The block holds the file as it was read, every byte at its own offset
    // (not a read cut short, whose block ends in zeros).
    bool isOpenedFile = false;
};

struct Sources {
    AppendStore store;
    MemoryBlock block;
    std::unique_ptr<FileSource> file;

    // Where the bytes of a piece of the store or of the block are; null for
    // a piece of the file, whose bytes must be read.
    const std::uint8_t* address(const Piece& piece) const
    {
        switch (piece.source()) {
        case SourceKind::Store:
            return store.at(piece.start());
        case SourceKind::Block:
            return block.bytes.get() + piece.start();
        case SourceKind::File:
            break;
        }
        return nullptr;
    }
    bool holdsOpenedFile(SourceKind source) const
    {
        return source == SourceKind::File ? file != nullptr : source == SourceKind::Block && block.isOpenedFile;
    }
};

}  // namespace engine
