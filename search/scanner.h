// Scanning a document given as a sequence of spans: matches across the seams
// of spans, cancellation and progress between slices of a span, the list of
// matches.
#pragma once

#include "search/matcher.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quarnix::search {

struct SearchProgress {
    std::uint64_t searched = 0;  // bytes, of
    std::uint64_t total = 0;
};

// What a running search checks and tells: whether it is to stop, and how far
// it has come, every `progressStep` bytes.
class SearchControl {
public:
    static constexpr std::uint64_t progressStep = std::uint64_t{64} << 20;

    // Never cancelled, reports nothing.
    SearchControl() = default;
    SearchControl(const std::atomic<bool>* cancel, std::function<void(SearchProgress)> report)
        : cancel_(cancel), report_(std::move(report)) {}

    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    void setTotal(std::uint64_t total) { progress_ = {0, total}; }
    void advance(std::uint64_t bytes);

private:
    const std::atomic<bool>* cancel_ = nullptr;
    std::function<void(SearchProgress)> report_;
    SearchProgress progress_;
    std::uint64_t nextReport_ = progressStep;
};

// The starts of matches, 8 bytes each, in blocks: a long list never needs
// room for twice itself while it grows, as one vector would.
class MatchOffsets {
public:
    void push_back(std::uint64_t offset);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint64_t operator[](std::size_t index) const { return blocks_[index / blockSize][index % blockSize]; }

private:
    static constexpr std::size_t blockSize = 8192;  // 64 KiB a block
    std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
    std::size_t size_ = 0;
};

enum class ScanMode {
    First,  // the first match, then stop
    Last,   // the last match of everything fed
    All,    // every match that does not overlap the one before, left to right
};

// Finds the matches that start in [startsFrom, startsTo), fed the bytes from
// startsFrom on as spans in order. The last length - 1 bytes of a span are
// carried over to the next, so a match across the seam is found.
class SpanScanner {
public:
    // With a list and a `listLimit` (0: none), the scan stops at the match
    // that would be one more.
    SpanScanner(const Matcher& matcher, ScanMode mode, std::uint64_t startsFrom, std::uint64_t startsTo,
                SearchControl& control, MatchOffsets* list = nullptr, std::uint64_t listLimit = 0);

    // Takes the span [at, at + size); false once no more is wanted: the first
    // match is found, or the search is cancelled.
    bool feed(std::uint64_t at, const std::uint8_t* data, std::size_t size);

    bool cancelled() const { return cancelled_; }
    bool overLimit() const { return overLimit_; }
    // First and Last: the match found; All: the last one counted.
    std::optional<std::uint64_t> match() const { return match_; }
    std::uint64_t count() const { return count_; }

private:
    // Looks for starts [begin, end) of `data`, whose first byte is at `at`,
    // in slices; false to stop.
    bool scan(std::uint64_t at, const std::uint8_t* data, std::size_t begin, std::size_t end);
    bool scanFirst(std::uint64_t at, const std::uint8_t* data, std::size_t begin, std::size_t end);
    bool scanLast(std::uint64_t at, const std::uint8_t* data, std::size_t begin, std::size_t end);
    bool scanAll(std::uint64_t at, const std::uint8_t* data, std::size_t begin, std::size_t end);
    // The starts of the bytes [first, first + size) still open to a match.
    std::pair<std::size_t, std::size_t> openStarts(std::uint64_t first, std::size_t size) const;
    void countProgress(std::size_t bytes);
    // False once the list is full.
    bool record(std::uint64_t start);
    void keepTail(std::uint64_t at, const std::uint8_t* data, std::size_t size);

    const Matcher& matcher_;
    ScanMode mode_;
    std::uint64_t nextStart_;  // no match may start before it
    std::uint64_t startsTo_;
    SearchControl& control_;
    MatchOffsets* list_;
    std::uint64_t listLimit_;
    // The last length - 1 bytes fed, from carryAt_ on, and the carry with the
    // head of the next span after it.
    std::vector<std::uint8_t> carry_, seam_;
    std::uint64_t carryAt_ = 0;
    std::optional<std::uint64_t> match_;
    std::uint64_t count_ = 0;
    bool cancelled_ = false;
    bool overLimit_ = false;
    // The progress within the span being fed: its size, how much of it has
    // been counted already, and whether the bytes scanned are the span's
    // (which count) or the seam's.
    std::size_t spanSize_ = 0, counted_ = 0;
    bool counts_ = false;
};

}  // namespace quarnix::search
