#include "tests/support/sparse_document.h"

#include "core/document.h"

#include <sys/mman.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Beyond the length, so that a write just past the end lands in the block
// and shows up as a changed byte instead of a crash.
constexpr std::size_t SLACK = std::size_t{1} << 20;

}  // namespace

SparseDocument::SparseDocument(ProgramSession& session, ULONG length)
    : session_(session), span_(std::size_t{length} + SLACK)
{
    void* space = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED)
        throw std::runtime_error("cannot reserve address space for a sparse document");
    block_ = static_cast<BYTE*>(space);

    ViewState& vs = viewState;
    std::free(vs.docBuffer);
    vs.docBuffer = block_;
    vs.docLength = length;
    vs.loadedLength = length;
    vs.modified = FALSE;
    vs.topOffset = 0;
    computeAddressFormat();
    WinPostMsg(session_.client(), UM_RELAYOUT, nullptr, nullptr);
    WinInvalidateRect(session_.client(), nullptr, FALSE);
    session_.pump();
}

SparseDocument::~SparseDocument()
{
    ViewState& vs = viewState;
    if (vs.docBuffer == block_) {
        vs.docBuffer = nullptr;
        vs.docLength = 0;
        vs.loadedLength = 0;
        vs.modified = FALSE;
        vs.topOffset = 0;
    }
    munmap(block_, span_);
}
