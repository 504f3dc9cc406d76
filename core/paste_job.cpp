// A paste's bytes made ready: the job that copies, decodes or reads them
// into a block of its own, a slice at a time, and the document taking that
// block.
//
// Index:
//   1. hexadecimal digits at memory speed
//   2. the job: its source, its slices, Cancel
//   3. running it: here for a few bytes, as long work for many
//
// The job never touches the document: it reads the clipboard's block (which
// stays open until the job is over) or a snapshot (made for other threads),
// and writes only its own block. So the window may paint the document
// meanwhile, and a Cancel or a failure leaves it exactly as it was; only
// when the job is done does the window's thread hand the block to the
// document (Document::adopt), in O(1).
#include "core/paste_job.h"

#include "core/hextext.h"
#include "core/long_work.h"
#include "core/view_state.h"
#include "engine/document.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// ---------------------------------------------------------------------------
// 1. Hexadecimal digits
// ---------------------------------------------------------------------------

// The byte two characters spell as a pair of hexadecimal digits, indexed by
// the first and the second (first | second << 8), -1 for any other pair: a
// pasted dump costs one look-up a byte.
using DigitPairs = std::array<std::int16_t, 65536>;

const DigitPairs& digitPairs()
{
    static const DigitPairs pairs = [] {
        DigitPairs table;
        table.fill(-1);
        for (ULONG high = 0; high < 256; ++high)
            for (ULONG low = 0; low < 256; ++low)
                if (hexDigitValue(high) >= 0 && hexDigitValue(low) >= 0)
                    table[high | low << 8] = static_cast<std::int16_t>(hexDigitValue(high) << 4 | hexDigitValue(low));
        return table;
    }();
    return pairs;
}

// Blanks and line ends, which may stand between two pairs.
using Blanks = std::array<bool, 256>;

const Blanks& blanks()
{
    static const Blanks table = [] {
        Blanks is{};
        for (BYTE c : {' ', '\t', '\r', '\n'})
            is[c] = true;
        return is;
    }();
    return table;
}

}  // namespace

bool spellHexDigits(const BYTE* text, std::size_t length, std::size_t& at, std::size_t stop, BYTE* out,
                    std::size_t& count)
{
    const DigitPairs& pairs = digitPairs();
    const Blanks& blank = blanks();
    std::size_t i = at;
    std::size_t n = count;
    bool spelt = true;
    while (i < stop) {
        if (blank[text[i]]) {
            ++i;
            continue;
        }
        if (i + 1 >= length) {
            spelt = false;
            break;
        }
        const int value = pairs[static_cast<std::size_t>(text[i] | text[i + 1] << 8)];
        if (value < 0) {
            spelt = false;
            break;
        }
        out[n++] = static_cast<BYTE>(value);
        i += 2;
    }
    at = i;
    count = n;
    return spelt;
}

namespace {

// ---------------------------------------------------------------------------
// 2. The job
// ---------------------------------------------------------------------------

// A slice of the work: some milliseconds of copying, decoding or reading,
// so that a Cancel is seen at once and the box hears how far it is.
constexpr std::size_t SLICE = std::size_t{16} << 20;
// A paste of fewer bytes than this is over in a few milliseconds: it is made
// here, without a thread.
constexpr std::size_t ON_WORKER_FROM = std::size_t{4} << 20;

std::unique_ptr<std::uint8_t[]> newBlock(std::uint64_t size)
{
    if (size > SIZE_MAX)
        return nullptr;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[std::max<std::size_t>(size, 1)]);
}

class PasteJob : public LongWork {
public:
    // Another program's form, in its block.
    PasteJob(std::span<const BYTE> block, PasteForm form)
        : block_(block), toDo_(block.size()), phase_(firstPhase(form))
    {
    }
    // A copy of another document.
    PasteJob(const engine::Snapshot& snapshot, std::uint64_t offset, std::uint64_t length)
        : snapshot_(snapshot), offset_(offset), toDo_(length), phase_(Phase::Read)
    {
    }

    bool step() override
    {
        if (cancelRequested_.load()) {
            finish(PasteOutcome::Cancelled);
            return false;
        }
        switch (phase_) {
        case Phase::Measure:
            measure();
            break;
        case Phase::Spell:
            spell();
            break;
        case Phase::Copy:
            copy();
            break;
        case Phase::Read:
            read();
            break;
        case Phase::Over:
            break;
        }
        return phase_ != Phase::Over;
    }
    void cancel() override { cancelRequested_ = true; }
    std::uint64_t bytesDone() const override { return done_; }
    std::uint64_t bytesToDo() const override { return toDo_; }
    bool cancelled() const override { return cancelRequested_.load() || outcome_ == PasteOutcome::Cancelled; }

    PasteOutcome outcome() const { return cancelled() ? PasteOutcome::Cancelled : outcome_; }
    std::uint64_t length() const { return made_; }
    std::unique_ptr<std::uint8_t[]> takeBlock() { return std::move(out_); }

private:
    enum class Phase { Measure, Spell, Copy, Read, Over };

    void finish(PasteOutcome outcome)
    {
        outcome_ = outcome;
        if (outcome != PasteOutcome::Ready) {
            out_.reset();
            made_ = 0;
        }
        phase_ = Phase::Over;
    }
    // The room for the bytes; false, with the job over, when there is none.
    bool makeRoom(std::uint64_t size)
    {
        out_ = newBlock(size);
        if (out_ == nullptr)
            finish(PasteOutcome::NoMemory);
        return out_ != nullptr;
    }
    static Phase firstPhase(PasteForm form)
    {
        switch (form) {
        case PasteForm::Bytes:
            return Phase::Copy;
        case PasteForm::Text:
            return Phase::Measure;
        case PasteForm::HexText:
            return Phase::Spell;
        }
        return Phase::Copy;
    }
    // A text's characters up to its NUL (or the whole block), looked for
    // from where the digits ended; then they are copied.
    void measure()
    {
        const std::size_t from = static_cast<std::size_t>(done_);
        const std::size_t size = std::min(SLICE, block_.size() - from);
        const void* nul = std::memchr(block_.data() + from, 0, size);
        done_ += size;
        if (nul == nullptr && done_ < block_.size())
            return;
        if (nul != nullptr)
            block_ = block_.first(static_cast<std::size_t>(static_cast<const BYTE*>(nul) - block_.data()));
        toDo_ = block_.size();
        done_ = 0;
        if (block_.empty())
            finish(PasteOutcome::Empty);
        else
            phase_ = Phase::Copy;
    }
    // A text of digits becomes the bytes it spells, read up to its NUL, in
    // one pass; any other text, and one of blanks alone, is pasted as its
    // characters.
    void spell()
    {
        if (out_ == nullptr && !makeRoom(block_.size() / 2 + 1))
            return;
        std::size_t at = static_cast<std::size_t>(done_);
        std::size_t count = static_cast<std::size_t>(made_);
        const bool spelt =
            spellHexDigits(block_.data(), block_.size(), at, std::min(at + SLICE, block_.size()), out_.get(), count);
        done_ = at;
        made_ = count;
        if (spelt && done_ < block_.size())
            return;
        const bool textEnded = spelt || block_[at] == 0;
        if (textEnded && made_ != 0) {
            finish(PasteOutcome::Ready);
            return;
        }
        out_.reset();
        made_ = 0;
        phase_ = Phase::Measure;
    }
    void copy()
    {
        if (out_ == nullptr && !makeRoom(block_.size()))
            return;
        const std::size_t size = std::min(SLICE, block_.size() - static_cast<std::size_t>(done_));
        std::memcpy(out_.get() + done_, block_.data() + done_, size);
        done_ += size;
        made_ = done_;
        if (done_ == block_.size())
            finish(made_ != 0 ? PasteOutcome::Ready : PasteOutcome::Empty);
    }
    void read()
    {
        if (out_ == nullptr && !makeRoom(toDo_))
            return;
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(SLICE, toDo_ - done_));
        const engine::ReadResult result = snapshot_.read(offset_ + done_, out_.get() + done_, size);
        if (result.status != engine::ReadStatus::Ok || result.done != size) {
            finish(PasteOutcome::ReadFailed);
            return;
        }
        done_ += size;
        made_ = done_;
        if (done_ == toDo_)
            finish(made_ != 0 ? PasteOutcome::Ready : PasteOutcome::Empty);
    }

    std::span<const BYTE> block_;
    engine::Snapshot snapshot_;
    std::uint64_t offset_ = 0;
    std::uint64_t toDo_;
    Phase phase_;
    std::uint64_t done_ = 0;
    std::unique_ptr<std::uint8_t[]> out_;
    std::uint64_t made_ = 0;
    PasteOutcome outcome_ = PasteOutcome::Empty;
    std::atomic<bool> cancelRequested_{false};
};

// ---------------------------------------------------------------------------
// 3. Running it
// ---------------------------------------------------------------------------

// Runs the job, on a worker thread with the progress box when it is large,
// and gives its bytes to the document the paste is for, if that is still
// the view's.
PreparedPaste run(HWND hwnd, PasteJob& job, bool mayLeaveThread, std::chrono::steady_clock::time_point begun)
{
    ViewState& vs = viewState;
    engine::Document* const document = vs.docBuffer;
    if (mayLeaveThread && job.bytesToDo() >= ON_WORKER_FROM) {
        CHAR subject[64];
        std::snprintf(subject, sizeof subject, "%llu bytes", static_cast<unsigned long long>(job.bytesToDo()));
        runLongWork(hwnd, job, {"Pasting", subject, "pasted", "cancelled: the document stays as it was"}, begun);
    } else {
        while (job.step()) {
        }
    }
    PreparedPaste prepared;
    prepared.outcome = job.outcome();
    // The box lets posted messages through: one may have replaced the
    // document the bytes were made for.
    if (prepared.outcome == PasteOutcome::Ready && vs.docBuffer != document)
        prepared.outcome = PasteOutcome::Cancelled;
    if (prepared.outcome != PasteOutcome::Ready)
        return prepared;
    prepared.length = job.length();
    try {
        prepared.pieces = document->adopt(job.takeBlock(), static_cast<std::size_t>(prepared.length));
    } catch (const std::bad_alloc&) {
        prepared = {PasteOutcome::NoMemory, {}, 0};
    }
    return prepared;
}

}  // namespace

PreparedPaste prepareClipboardPaste(HWND hwnd, std::span<const BYTE> block, PasteForm form, bool mayLeaveThread,
                                    std::chrono::steady_clock::time_point begun)
{
    if (block.empty())
        return {};
    PasteJob job(block, form);
    return run(hwnd, job, mayLeaveThread, begun);
}

PreparedPaste prepareCopyPaste(HWND hwnd, const engine::Snapshot& snapshot, std::uint64_t offset,
                               std::uint64_t length)
{
    if (length == 0)
        return {};
    PasteJob job(snapshot, offset, length);
    return run(hwnd, job, true, std::chrono::steady_clock::now());
}
