/*
 * Opens a file as a document in two steps. The first yields a descriptor for a regular file
 * together with the identity fstat gave it; the second picks one of three ways to load by the size
 * in that identity. Each way fills the document's sources and then puts a single piece over them
 * into its tree. The descriptor belongs to the opened file until a file source takes it over, and
 * running out of memory on the way ends in an empty document.
 */
#include "engine/open.h"

#include "engine/sources.h"
#include "engine/whole_read.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// A whole read of this much takes a tenth of a second or so (see the
// engine's benchmark), quick enough to pass for instant at the open of a
// file; beyond it a reference opens just as fast at any size, and holds no
// more memory than its cache.
constexpr std::uint64_t WHOLE_READ_MOST = std::uint64_t{256} << 20;

std::uint64_t quarterOfMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell; the fixed bound then stands in, so both bounds
    // below come out as 256 MiB.
    if (pages <= 0 || pageSize <= 0)
        return WHOLE_READ_MOST;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 4;
}

}  // namespace

// With 512 MiB of memory a quarter is 128 MiB, so this gives 128 MiB and unsizedReadBound 256 MiB;
// with 16 GiB they give 256 MiB and 4 GiB.
std::uint64_t wholeReadBound() { return std::min(WHOLE_READ_MOST, quarterOfMemory()); }

std::uint64_t unsizedReadBound() { return std::max(WHOLE_READ_MOST, quarterOfMemory()); }

OpenedFile::OpenedFile(int fd, std::string path, const FileIdentity& identity, bool pathWasLink)
    : fd_(fd), path_(std::move(path)), identity_(identity), pathWasLink_(pathWasLink)
{
}

// The moved-from object is left with -1, so that only one destructor closes the descriptor.
OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), identity_(other.identity_),
      pathWasLink_(other.pathWasLink_)
{
}

OpenedFile::~OpenedFile()
{
    if (fd_ >= 0)
        close(fd_);
}

std::optional<OpenedFile> openFile(const std::string& path)
{
    struct stat link {};
    // A failing lstat counts as no link here; whether the path can be opened is left to open
    // itself.
    const bool pathIsLink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // The identity is taken from the descriptor, not the path, so it describes the file really
    // opened even if the path is renamed over in between.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    return OpenedFile(fd, path, FileIdentity::of(info), pathIsLink);
}

// The steps of a load, with access to the document's insides.
struct Loader {
    static void readWhole(OpenedFile& file, const LoadOptions& options, Loaded& loaded)
    {
        Sources& sources = loaded.document.sources();
        const auto size = static_cast<std::size_t>(file.size());
        if (size > 0) {
            sources.block.bytes.reset(newFileBlock(size));
            if (sources.block.bytes == nullptr)
                throw std::bad_alloc();
        }
        if (options.beforeReading)
            options.beforeReading(size);
        std::size_t got = 0;
        const WholeRead read = size > 0 ? readFileWhole(file.fd_, sources.block.bytes.get(), size, got) : WholeRead::Whole;
        sources.block.isOpenedFile = read == WholeRead::Whole;
        if (size > 0) {
            // The piece spans the full size even after a short read: with 600 of 1000 bytes read,
            // the document is 1000 long and got is 600.
            const Piece whole{SourceKind::Block, 0, size};
            loaded.document.tree_.replace(0, 0, {&whole, 1});
        }
        loaded.status = read == WholeRead::Whole ? LoadStatus::Whole : LoadStatus::Short;
        loaded.got = got;
    }

    // The block holds the file's bytes at their own offsets, as a whole
    // read's does, only as far as the read got.
    static void readUnsized(OpenedFile& file, const LoadOptions& options, Loaded& loaded)
    {
        Sources& sources = loaded.document.sources();
        if (options.beforeReading)
            options.beforeReading(0);
        std::uint8_t* block = nullptr;
        std::size_t got = 0;
        // A limit too large for size_t is capped here, where a bare cast would wrap it to a
        // smaller one.
        const auto limit = static_cast<std::size_t>(std::min<std::uint64_t>(options.unsizedReadLimit, SIZE_MAX - 1));
        const UnsizedRead read = readUnsizedFile(file.fd_, limit, block, got);
        if (read == UnsizedRead::NoMemory)
            throw std::bad_alloc();
        sources.block.bytes.reset(block);
        sources.block.isOpenedFile = read == UnsizedRead::Whole;
        if (got > 0) {
            // Unlike in readWhole, the piece ends where the read did, as there is no stated size
            // to fill up to; with nothing read the tree stays empty.
            const Piece whole{SourceKind::Block, 0, got};
            loaded.document.tree_.replace(0, 0, {&whole, 1});
        }
        loaded.status = read == UnsizedRead::Whole ? LoadStatus::Whole : LoadStatus::Short;
        loaded.got = got;
    }

    static void reference(OpenedFile& file, const LoadOptions& options, Loaded& loaded)
    {
        Sources& sources = loaded.document.sources();
        sources.file = std::make_unique<FileSource>(file.fd_, file.identity_);
        // Given up only once the source exists: if its construction throws, the opened file still
        // owns the descriptor and closes it.
        file.fd_ = -1;
        if (options.beforeReading)
            options.beforeReading(0);
        const Piece whole{SourceKind::File, 0, file.size()};
        loaded.document.tree_.replace(0, 0, {&whole, 1});
        loaded.status = LoadStatus::Referenced;
    }

    static Loaded load(OpenedFile& file, const LoadOptions& options)
    {
        Loaded loaded;
        try {
            // Size 0 is tested first, so such a file is never referenced, even with a whole-read
            // limit of 0. A size equal to the limit is still read whole.
            if (file.size() == 0)
                readUnsized(file, options, loaded);
            else if (file.size() > options.wholeReadLimit)
                reference(file, options, loaded);
            else
                readWhole(file, options, loaded);
            loaded.document.origin_ = Document::Origin{file.path_, file.identity_, file.pathWasLink_,
                                                       loaded.status == LoadStatus::Referenced};
        } catch (const std::bad_alloc&) {
            // A fresh result replaces the half-built one, whose sources go with it. Other
            // exceptions, such as one from beforeReading, pass through to the caller.
            Loaded failed;
            failed.status = LoadStatus::NoMemory;
            return failed;
        }
        return loaded;
    }
};

// The file is taken by value, so its destructor closes the descriptor after a whole read or a
// failure.
Loaded loadFile(OpenedFile file, const LoadOptions& options) { return Loader::load(file, options); }

}  // namespace engine
