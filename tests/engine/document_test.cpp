// The document against a plain vector of bytes: random edits, undo and redo
// through the records, snapshots read later and on another thread, for
// documents of each kind of source; then what the pieces look like after
// typing and undoing, and edits that run out of memory.
#include "tests/support/allocation_faults.h"
#include "tests/support/engine_fixture.h"

#include "engine/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <thread>
#include <utility>

using namespace enginetest;
using engine::Document;
using engine::EditRecord;
using engine::Piece;
using engine::PieceView;
using engine::ReadStatus;
using engine::Snapshot;
using engine::SourceKind;

namespace {

// --- Documents of each kind to start from -------------------------------------

enum class Start { Empty, Typed, ReadWhole, Referenced };

struct Started {
    Document document;
    Bytes model;
};

Started start(Start kind, const TempDir& dir, std::mt19937_64& random)
{
    Started started;
    if (kind == Start::Empty)
        return started;
    started.model = randomBytes(random, 6000);
    if (kind == Start::Typed) {
        started.document.insert(0, started.model);
        return started;
    }
    const std::string path = dir.path("start.bin");
    writeFile(path, started.model);
    engine::Loaded loaded = load(path, kind == Start::ReadWhole ? engine::wholeReadBound() : 0);
    EXPECT_EQ(loaded.status, kind == Start::ReadWhole ? engine::LoadStatus::Whole : engine::LoadStatus::Referenced);
    started.document = std::move(loaded.document);
    return started;
}

// --- Snapshots checked on another thread ------------------------------------------

// Takes snapshots with the bytes they must show and reads them on a thread of
// its own, while the test goes on editing the document they came from.
class SnapshotReader {
public:
    SnapshotReader() : thread_([this] { run(); }) {}
    ~SnapshotReader() { finish(); }

    void check(Snapshot snapshot, Bytes expected)
    {
        std::lock_guard lock(mutex_);
        waiting_.emplace_back(std::move(snapshot), std::move(expected));
        wake_.notify_one();
    }
    // Waits for the snapshots handed over; the problems they showed.
    std::vector<std::string> finish()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
            wake_.notify_one();
        }
        if (thread_.joinable())
            thread_.join();
        return problems_;
    }
    std::size_t checked() const { return checked_; }

private:
    void run()
    {
        std::mt19937_64 random(7);
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return done_ || !waiting_.empty(); });
            if (waiting_.empty())
                return;
            auto [snapshot, expected] = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            verify(snapshot, expected, random);
            ++checked_;
        }
    }

    void verify(const Snapshot& snapshot, const Bytes& expected, std::mt19937_64& random)
    {
        std::string problem;
        if (contents(snapshot, &problem) != expected && problem.empty())
            problem = "the snapshot's spans differ from its bytes";
        for (int i = 0; i < 20 && problem.empty() && !expected.empty(); ++i) {
            const std::size_t at = random() % expected.size();
            const std::size_t size = std::min<std::size_t>(random() % 300, expected.size() - at);
            Bytes got(size);
            const engine::ReadResult read = snapshot.read(at, got.data(), size);
            if (read.status != ReadStatus::Ok || read.done != size ||
                !std::equal(got.begin(), got.end(), expected.begin() + static_cast<std::ptrdiff_t>(at)))
                problem = "a read at " + std::to_string(at) + " differs";
        }
        if (!problem.empty())
            problems_.push_back(problem);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Snapshot, Bytes>> waiting_;
    bool done_ = false;
    std::vector<std::string> problems_;
    std::atomic<std::size_t> checked_{0};
    std::thread thread_;
};

// --- Random edits -------------------------------------------------------------

// The model's counterpart of every kind of change the document makes.
void modelReplace(Bytes& model, std::uint64_t offset, std::uint64_t erase, const Bytes& bytes)
{
    const auto at = model.begin() + static_cast<std::ptrdiff_t>(offset);
    erase = std::min<std::uint64_t>(erase, model.size() - offset);
    model.erase(at, at + static_cast<std::ptrdiff_t>(erase));
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin(), bytes.end());
}

struct Done {
    EditRecord record;
    Bytes before;
};

// One random change of `document` and `model` alike.
EditRecord randomEdit(Document& document, Bytes& model, std::mt19937_64& random, std::uint64_t& typingAt)
{
    const auto pick = [&](std::uint64_t below) { return below == 0 ? 0 : random() % below; };
    const std::uint64_t length = model.size();
    const std::uint64_t offset = pick(length + 1);
    switch (random() % 10) {
    case 0:
    case 1: {  // insert a few bytes
        const Bytes bytes = randomBytes(random, 1 + pick(8));
        modelReplace(model, offset, 0, bytes);
        return document.insert(offset, bytes);
    }
    case 2: {  // typing: the byte after the last one typed, inserted or overtyped
        typingAt = std::min(typingAt, length);
        const Bytes byte = randomBytes(random, 1);
        const bool over = random() % 2 == 0;
        modelReplace(model, typingAt, over ? 1 : 0, byte);
        EditRecord record = over ? document.overwrite(typingAt, byte) : document.insert(typingAt, byte);
        ++typingAt;
        return record;
    }
    case 3:
    case 4: {  // erase, now and then a long stretch
        const std::uint64_t erase = random() % 20 == 0 ? pick(length / 2 + 1) : pick(64);
        modelReplace(model, offset, erase, {});
        return document.erase(offset, erase);
    }
    case 5:
    case 6: {  // overtype, perhaps past the end
        const Bytes bytes = randomBytes(random, 1 + pick(16));
        modelReplace(model, offset, bytes.size(), bytes);
        return document.overwrite(offset, bytes);
    }
    case 7: {  // replace by bytes of another length
        const Bytes bytes = randomBytes(random, pick(12));
        const std::uint64_t erase = pick(24);
        modelReplace(model, offset, erase, bytes);
        return document.replace(offset, erase, bytes);
    }
    default: {  // paste a copied range, as its pieces
        const std::uint64_t from = pick(length + 1);
        const std::uint64_t size = pick(std::min<std::uint64_t>(length - from, 400) + 1);
        const Bytes copied(model.begin() + static_cast<std::ptrdiff_t>(from),
                           model.begin() + static_cast<std::ptrdiff_t>(from + size));
        const engine::Pieces pieces = document.piecesOf(from, size);
        const std::uint64_t erase = random() % 3 == 0 ? pick(32) : 0;
        modelReplace(model, offset, erase, copied);
        return document.replacePieces(offset, erase, pieces);
    }
    }
}

class DocumentModel : public ::testing::TestWithParam<Start> {};

// Every change, undo and redo leaves the document equal to the model and
// its tree within bounds; every snapshot, read long after and on another
// thread, shows the bytes of its moment.
TEST_P(DocumentModel, staysEqualToTheModelThroughEditsUndoAndSnapshots)
{
    TempDir dir;
    std::mt19937_64 random(static_cast<std::uint64_t>(GetParam()) + 1);
    auto [document, model] = start(GetParam(), dir, random);
    std::vector<Done> undo;
    std::vector<Done> redo;
    std::vector<std::pair<Snapshot, Bytes>> kept;
    SnapshotReader reader;
    std::uint64_t typingAt = model.size() / 2;

    for (int step = 0; step < 3000; ++step) {
        const int action = static_cast<int>(random() % 20);
        if (action == 0 && !undo.empty()) {
            Done done = std::move(undo.back());
            undo.pop_back();
            document.undo(done.record);
            std::swap(model, done.before);  // `before` now holds the state undone
            redo.push_back(std::move(done));
        } else if (action == 1 && !redo.empty()) {
            Done done = std::move(redo.back());
            redo.pop_back();
            document.redo(done.record);
            std::swap(model, done.before);
            undo.push_back(std::move(done));
        } else {
            Bytes before = model;
            EditRecord record = randomEdit(document, model, random, typingAt);
            undo.push_back({std::move(record), std::move(before)});
            redo.clear();
        }
        ASSERT_EQ(document.length(), model.size()) << "step " << step;
        ASSERT_TRUE(document.wellFormed()) << "step " << step;
        if (step % 10 == 0) {
            ASSERT_EQ(contents(document), model) << "step " << step;
        }
        if (step % 25 == 0)
            reader.check(document.snapshot(), model);
        if (step % 300 == 0)
            kept.emplace_back(document.snapshot(), model);
    }
    EXPECT_EQ(contents(document), model);

    // Undone to the start and done again to the end, step by step.
    const Bytes last = model;
    std::vector<Done> done;
    while (!undo.empty()) {
        document.undo(undo.back().record);
        ASSERT_EQ(contents(document), undo.back().before);
        done.push_back(std::move(undo.back()));
        undo.pop_back();
    }
    ASSERT_TRUE(document.wellFormed());
    for (auto step = done.rbegin(); step != done.rend(); ++step) {
        ASSERT_EQ(contents(document), step->before);
        document.redo(step->record);
    }
    EXPECT_EQ(contents(document), last);

    for (const auto& [snapshot, bytes] : kept)
        EXPECT_EQ(contents(snapshot), bytes);
    const std::vector<std::string> problems = reader.finish();
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_GT(reader.checked(), 100u);
}

std::string startName(const ::testing::TestParamInfo<Start>& start)
{
    static const char* const names[] = {"empty", "typed", "readWhole", "referenced"};
    return names[static_cast<int>(start.param)];
}

INSTANTIATE_TEST_SUITE_P(EachStart, DocumentModel,
                         ::testing::Values(Start::Empty, Start::Typed, Start::ReadWhole, Start::Referenced), startName);

// --- Pieces after typing and undoing -----------------------------------------------------------

std::vector<PieceView> piecesOf(const Document& document)
{
    std::vector<PieceView> pieces;
    document.snapshot().forEachPiece(0, document.length(), [&](const PieceView& piece) {
        pieces.push_back(piece);
        return true;
    });
    return pieces;
}

// A run of typing in the middle of the opened file is one piece between the
// two parts of the file, however long; undone byte by byte, the document is
// the file's one piece again, at its own offsets.
TEST(DocumentPieces, aRunOfTypingIsOnePieceAndUndoingItGivesTheFilePieceBack)
{
    TempDir dir;
    std::mt19937_64 random(3);
    const std::string path = dir.path("file.bin");
    writeFile(path, randomBytes(random, 100000));
    struct Case {
        const char* name;
        bool overtype;
    };
    for (const Case& mode : {Case{"insert", false}, Case{"overtype", true}}) {
        SCOPED_TRACE(mode.name);
        Document document = referenced(path);
        std::vector<EditRecord> records;
        for (std::uint64_t at = 40000; at < 42000; ++at) {
            const std::uint8_t byte[] = {static_cast<std::uint8_t>(at)};
            records.push_back(mode.overtype ? document.overwrite(at, byte) : document.insert(at, byte));
        }
        std::vector<PieceView> pieces = piecesOf(document);
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(pieces[1].source, SourceKind::Store);
        EXPECT_EQ(pieces[1].length, 2000u);
        EXPECT_EQ(pieces[2].sourceOffset, mode.overtype ? 42000u : 40000u);

        for (auto record = records.rbegin(); record != records.rend(); ++record)
            document.undo(*record);
        pieces = piecesOf(document);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].source, SourceKind::File);
        EXPECT_EQ(pieces[0].sourceOffset, 0u);
        EXPECT_EQ(pieces[0].length, 100000u);
        EXPECT_TRUE(document.snapshot().holdsOpenedFile(SourceKind::File));
    }
}

// One replacement stored once and put in at every match costs a piece for
// each, sharing the bytes; the group of records undoes to the original.
TEST(DocumentPieces, aReplacementPutInAtManyPlacesSharesItsBytes)
{
    Document document;
    Bytes model(30000, 'a');
    for (std::size_t i = 0; i < model.size(); i += 10)
        model[i] = 'X';
    document.insert(0, model);
    const Bytes original = model;
    const engine::Pieces replacement = document.store(Bytes{'y', 'y', 'y'});
    std::vector<EditRecord> group;
    for (std::uint64_t at = model.size() - 10; at + 10 > 0; at -= 10) {
        group.push_back(document.replacePieces(at, 1, replacement));
        modelReplace(model, at, 1, Bytes{'y', 'y', 'y'});
    }
    EXPECT_EQ(contents(document), model);
    std::size_t shared = 0;
    document.snapshot().forEachPiece(0, document.length(), [&](const PieceView& piece) {
        shared += piece.sourceOffset == replacement[0].start() && piece.length == 3 ? 1 : 0;
        return true;
    });
    EXPECT_EQ(shared, 3000u);
    for (auto record = group.rbegin(); record != group.rend(); ++record)
        document.undo(*record);
    EXPECT_EQ(contents(document), original);
    EXPECT_TRUE(document.wellFormed());
}

// A block made ready elsewhere (a large paste decoded on a worker thread)
// is taken as it is: the document reads the block's own memory, the bytes
// typed after it go on into the store's shared chunks, and undo gives the
// document back.
TEST(DocumentPieces, anAdoptedBlockIsReadInPlace)
{
    Document document;
    document.insert(0, Bytes{1, 2, 3, 4});
    const Bytes original = contents(document);
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[300000]);
    std::fill_n(block.get(), 300000, std::uint8_t{0x5A});
    const std::uint8_t* const address = block.get();
    // Only the first 200000 bytes count; the rest of the block is spare.
    const engine::Pieces adopted = document.adopt(std::move(block), 200000);
    const EditRecord pasted = document.replacePieces(2, 0, adopted);
    document.insert(0, Bytes{9});
    Bytes model = original;
    modelReplace(model, 2, 0, Bytes(200000, 0x5A));
    modelReplace(model, 0, 0, Bytes{9});
    EXPECT_EQ(contents(document), model);
    const std::uint8_t* seen = nullptr;
    document.snapshot().forEachSpan(3, 4, [&](std::uint64_t, const std::uint8_t* data, std::size_t) {
        seen = data;
        return false;
    });
    EXPECT_EQ(seen, address);
    document.erase(0, 1);
    document.undo(pasted);
    EXPECT_EQ(contents(document), original);
    EXPECT_TRUE(document.adopt(nullptr, 0).empty());
}

// Reads, visits and copies that reach past the end go as far as the
// document does, and never further.
TEST(DocumentEnds, whatReachesPastTheEndStopsThere)
{
    Document document;
    document.insert(0, Bytes{1, 2, 3, 4, 5});
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        Bytes read;
    };
    for (const Case& reach : {Case{3, 10, {4, 5}}, Case{5, 1, {}}, Case{9, 4, {}}}) {
        SCOPED_TRACE(reach.offset);
        Bytes out(reach.size, 0xAA);
        const engine::ReadResult read = document.read(reach.offset, out.data(), out.size());
        EXPECT_EQ(read.status, ReadStatus::Ok);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(read.done)), reach.read);
        Bytes visited;
        EXPECT_EQ(document.snapshot().forEachSpan(reach.offset, reach.offset + reach.size,
                                                  [&](std::uint64_t, const std::uint8_t* data, std::size_t size) {
                                                      visited.insert(visited.end(), data, data + size);
                                                      return true;
                                                  }),
                  ReadStatus::Ok);
        EXPECT_EQ(visited, reach.read);
        EXPECT_EQ(engine::totalLength(document.piecesOf(reach.offset, reach.size).data(),
                                      document.piecesOf(reach.offset, reach.size).size()),
                  reach.read.size());
    }
}

// --- Edits that run out of memory --------------------------------------------------------

}  // namespace

namespace {

// An edit that fails for want of memory at any of its allocations leaves
// the document as it was, in the tree's fast way and in its general one.
TEST(DocumentMemory, anEditThatRunsOutOfMemoryChangesNothing)
{
    std::mt19937_64 random(11);
    Document document;
    Bytes model;
    for (int i = 0; i < 3000; ++i) {  // enough pieces for a tree of three levels
        const Bytes bytes = randomBytes(random, 3);
        const std::uint64_t at = random() % (model.size() + 1);
        modelReplace(model, at, 0, bytes);
        document.insert(at, bytes);
    }
    const Snapshot held = document.snapshot();  // so that the first edit must copy its path
    const Bytes longStretch = randomBytes(random, 200);
    const engine::Pieces manyPieces = document.piecesOf(100, 4000);
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"in one leaf", [&] { document.insert(5000, Bytes{1}); }},
        {"across leaves", [&] { document.erase(1000, 5000); }},
        {"many pieces", [&] { document.replacePieces(20, 10, manyPieces); }},
        {"a long stretch of bytes", [&] { document.overwrite(7000, longStretch); }},
    };
    for (const Case& edit : cases) {
        SCOPED_TRACE(edit.name);
        for (long failAt = 0;; ++failAt) {
            const Bytes before = contents(document);
            failAllocationAfter(failAt);
            bool failed = false;
            try {
                edit.edit();
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            stopFailingAllocations();
            ASSERT_TRUE(document.wellFormed()) << "failing allocation " << failAt;
            if (!failed)
                break;
            ASSERT_EQ(contents(document), before) << "failing allocation " << failAt;
        }
    }
    EXPECT_EQ(contents(held), model);
}

}  // namespace
