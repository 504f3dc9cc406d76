// A document of any length that costs no memory and no disk: a sparse file
// of that length, which the program references as it does any large file.
// Keys, painting and editing run on it unchanged, so the largest documents
// are tested without reading a file of that size.
#pragma once

#include "tests/support/program_session.h"

#include <cstdint>
#include <string>

class SparseDocument {
public:
    // Replaces the session's document by `length` zero bytes of a sparse
    // file, laid out and painted as after a load.
    SparseDocument(ProgramSession& session, std::uint64_t length);
    // The document goes with it; the view is then empty.
    ~SparseDocument();
    SparseDocument(const SparseDocument&) = delete;
    SparseDocument& operator=(const SparseDocument&) = delete;

    const std::string& path() const { return path_; }

private:
    ProgramSession& session_;
    std::string path_;
};
