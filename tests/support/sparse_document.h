// A document of any length up to 4 GiB - 1 that costs no memory: its block
// is address space reserved with mmap, and only the pages written or shown
// are ever backed. Keys, painting and editing run on it unchanged, so the
// largest documents are tested without reading a file of that size.
#pragma once

#include "tests/support/program_session.h"

class SparseDocument {
public:
    // Replaces the session's document by `length` zero bytes, laid out and
    // painted as after a load.
    SparseDocument(ProgramSession& session, ULONG length);
    // Takes the block back from the view state before it is unmapped, so the
    // program never frees it; the document is then empty.
    ~SparseDocument();
    SparseDocument(const SparseDocument&) = delete;
    SparseDocument& operator=(const SparseDocument&) = delete;

    BYTE* bytes() { return block_; }

private:
    ProgramSession& session_;
    BYTE* block_;
    std::size_t span_;
};
