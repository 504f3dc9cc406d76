// The span scanner, the search's progress and the list of matches.
#include "search/scanner.h"

#include <algorithm>

namespace quarnix::search {

namespace {

// Starts looked at between two checks for a cancel: about a millisecond of
// work at the slowest patterns, so a cancel is seen long before 50 ms.
constexpr std::size_t sliceSize = std::size_t{1} << 20;

}  // namespace

void SearchControl::advance(std::uint64_t bytes) {
    progress_.searched = std::min(progress_.total, progress_.searched + bytes);
    if (progress_.searched < nextReport_) return;
    nextReport_ = (progress_.searched / progressStep + 1) * progressStep;
    if (report_) report_(progress_);
}

void MatchOffsets::push_back(std::uint64_t offset) {
    if (size_ % blockSize == 0) blocks_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(blockSize));
    blocks_.back()[size_ % blockSize] = offset;
    ++size_;
}

SpanScanner::SpanScanner(const Matcher& matcher, ScanMode mode, std::uint64_t startsFrom, std::uint64_t startsTo,
                         SearchControl& control, MatchOffsets* list, std::uint64_t listLimit)
    : matcher_(matcher), mode_(mode), nextStart_(startsFrom), startsTo_(startsTo), control_(control), list_(list),
      listLimit_(listLimit) {
    carry_.reserve(matcher.length());
    seam_.reserve(2 * matcher.length());
}

std::pair<std::size_t, std::size_t> SpanScanner::openStarts(std::uint64_t first, std::size_t size) const {
    const std::size_t length = matcher_.length();
    if (size < length) return {0, 0};
    const std::uint64_t lastEnd = std::min<std::uint64_t>(first + size - length + 1, startsTo_);
    const std::uint64_t from = std::max(first, nextStart_);
    if (from >= lastEnd) return {0, 0};
    return {static_cast<std::size_t>(from - first), static_cast<std::size_t>(lastEnd - first)};
}

bool SpanScanner::feed(std::uint64_t at, const std::uint8_t* data, std::size_t size) {
    if (control_.cancelled()) {
        cancelled_ = true;
        return false;
    }
    if (!carry_.empty()) {
        // The starts in the carry, with as much of this span as a match from
        // there can reach.
        seam_.assign(carry_.begin(), carry_.end());
        seam_.insert(seam_.end(), data, data + std::min(size, matcher_.length() - 1));
        auto [begin, end] = openStarts(carryAt_, seam_.size());
        counts_ = false;
        if (!scan(carryAt_, seam_.data(), begin, std::min(end, carry_.size()))) return false;
    }
    spanSize_ = size;
    counted_ = 0;
    counts_ = true;
    auto [begin, end] = openStarts(at, size);
    if (!scan(at, data, begin, end)) return false;
    countProgress(size);
    keepTail(at, data, size);
    return true;
}

bool SpanScanner::scan(std::uint64_t at, const std::uint8_t* data, std::size_t begin, std::size_t end) {
    if (begin >= end) return true;
    switch (mode_) {
    case ScanMode::First: return scanFirst(at, data, begin, end);
    case ScanMode::Last: return scanLast(at, data, begin, end);
    case ScanMode::All: break;
    }
    return scanAll(at, data, begin, end);
}

void SpanScanner::countProgress(std::size_t bytes) {
    if (!counts_) return;
    bytes = std::min(bytes, spanSize_ - counted_);
    counted_ += bytes;
    control_.advance(bytes);
}

bool SpanScanner::scanFirst(std::uint64_t at, const std::uint8_t* data, std::size_t begin, std::size_t end) {
    while (begin < end) {
        if (control_.cancelled()) {
            cancelled_ = true;
            return false;
        }
        const std::size_t sliceEnd = begin + std::min(sliceSize, end - begin);
        const std::size_t found = matcher_.findFirst(data, begin, sliceEnd);
        if (found == Matcher::npos) {
            countProgress(sliceEnd - begin);
            begin = sliceEnd;
            continue;
        }
        record(at + found);
        return false;
    }
    return true;
}

// Matches are taken a batch at a time: where they are dense (zeros in a
// disk image), each costs a few nanoseconds instead of a call of its own.
bool SpanScanner::scanAll(std::uint64_t at, const std::uint8_t* data, std::size_t begin, std::size_t end) {
    constexpr std::size_t batchSize = 256;
    std::size_t batch[batchSize];
    while (begin < end) {
        if (control_.cancelled()) {
            cancelled_ = true;
            return false;
        }
        const std::size_t sliceEnd = begin + std::min(sliceSize, end - begin);
        const std::size_t found = matcher_.findAll(data, begin, sliceEnd, batch, batchSize);
        for (std::size_t k = 0; k < found; ++k)
            if (!record(at + batch[k])) return false;
        // After a full batch, on from the end of its last match; after the
        // slice, on from its end, or from the end of a match reaching past it.
        std::size_t resume = sliceEnd;
        if (found > 0) {
            const std::size_t afterLast = batch[found - 1] + matcher_.length();
            resume = found == batchSize ? afterLast : std::max(sliceEnd, afterLast);
        }
        countProgress(resume - begin);
        begin = resume;
    }
    return true;
}

// The last match of a span is the last one so far: the spans come in order.
bool SpanScanner::scanLast(std::uint64_t at, const std::uint8_t* data, std::size_t begin, std::size_t end) {
    while (begin < end) {
        if (control_.cancelled()) {
            cancelled_ = true;
            return false;
        }
        const std::size_t sliceBegin = end - std::min(sliceSize, end - begin);
        const std::size_t found = matcher_.findLast(data, sliceBegin, end);
        if (found != Matcher::npos) {
            record(at + found);
            return true;
        }
        countProgress(end - sliceBegin);
        end = sliceBegin;
    }
    return true;
}

bool SpanScanner::record(std::uint64_t start) {
    if (mode_ == ScanMode::All && list_ && listLimit_ != 0 && count_ == listLimit_) {
        overLimit_ = true;
        return false;
    }
    match_ = start;
    if (mode_ != ScanMode::All) return true;
    ++count_;
    nextStart_ = start + matcher_.length();
    if (list_) list_->push_back(start);
    return true;
}

void SpanScanner::keepTail(std::uint64_t at, const std::uint8_t* data, std::size_t size) {
    const std::size_t keep = matcher_.length() - 1;
    if (keep == 0) return;
    if (size >= keep) {
        carry_.assign(data + size - keep, data + size);
        carryAt_ = at + size - keep;
        return;
    }
    if (carry_.empty()) carryAt_ = at;
    carry_.insert(carry_.end(), data, data + size);
    if (carry_.size() > keep) {
        const std::size_t excess = carry_.size() - keep;
        carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(excess));
        carryAt_ += excess;
    }
}

}  // namespace quarnix::search
