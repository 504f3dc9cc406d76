/*
 * Makes a file of the wanted length without writing to it, loads it through the engine and puts
 * the result straight into the global view state, then has the client lay out and paint it. The
 * destructor empties that state again before the file goes.
 */
#include "tests/support/sparse_document.h"

#include "core/document.h"
#include "engine/document.h"
#include "engine/open.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

SparseDocument::SparseDocument(ProgramSession& session, std::uint64_t length)
    : session_(session), path_(session.path("sparse-" + std::to_string(length) + ".bin"))
{
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool made = fd >= 0 && ftruncate(fd, static_cast<off_t>(length)) == 0;
    if (fd >= 0)
        close(fd);
    std::optional<engine::OpenedFile> file = made ? engine::openFile(path_) : std::nullopt;
    if (!file)
        throw std::runtime_error("cannot make a sparse file of that length");
    engine::LoadOptions options;
    // With no file small enough to be read whole, even a short length is referenced; the status
    // check below proves it.
    options.wholeReadLimit = 0;
    engine::Loaded loaded = engine::loadFile(std::move(*file), options);
    if (loaded.status != engine::LoadStatus::Referenced)
        throw std::runtime_error("the sparse file was not referenced");

    ViewState& vs = viewState;
    // The old document must go before docBuffer is overwritten, or nothing would own it.
    releaseDocument();
    vs.docBuffer = new engine::Document(std::move(loaded.document));
    vs.docLength = vs.docBuffer->length();
    vs.loadedLength = vs.docLength;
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
    releaseDocument();
    vs.docLength = 0;
    vs.loadedLength = 0;
    vs.modified = FALSE;
    vs.topOffset = 0;
    // The document refers to this file, so it is released first.
    unlink(path_.c_str());
}
