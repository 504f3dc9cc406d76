// Stand-ins for the document engine's snapshot, for the search's tests: the
// same visit of spans, over bytes in memory cut into pieces of chosen sizes,
// or over a long range of zeros that costs no memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

enum class ReadStatus { Ok, Failed, Changed };

// The bytes cut into pieces whose sizes repeat `pieceSizes` in turn. Each
// span is handed over in a buffer of exactly its size, so a read past its
// end is caught by AddressSanitizer.
class FakeSnapshot {
public:
    FakeSnapshot(std::vector<std::uint8_t> bytes, std::vector<std::size_t> pieceSizes)
        : bytes_(std::move(bytes)) {
        for (std::uint64_t at = 0, k = 0; at < bytes_.size(); at += pieceSizes[k++ % pieceSizes.size()])
            pieceStarts_.push_back(at);
        pieceStarts_.push_back(bytes_.size());
    }

    // A visit that reaches `offset` ends there with `status`, as a read of the
    // file at that offset would.
    void failAt(std::uint64_t offset, ReadStatus status) {
        failAt_ = offset;
        failure_ = status;
    }

    std::uint64_t length() const { return bytes_.size(); }

    template <typename Fn>
    ReadStatus forEachSpan(std::uint64_t from, std::uint64_t to, Fn&& fn) const {
        auto piece = std::upper_bound(pieceStarts_.begin(), pieceStarts_.end(), from) - 1;
        for (std::uint64_t at = from; at < to; ++piece) {
            const std::uint64_t end = std::min(to, *(piece + 1));
            if (failure_ != ReadStatus::Ok && end > failAt_) return failure_;
            std::vector<std::uint8_t> span(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                                           bytes_.begin() + static_cast<std::ptrdiff_t>(end));
            if (!fn(at, span.data(), span.size())) return ReadStatus::Ok;
            at = end;
        }
        return ReadStatus::Ok;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint64_t> pieceStarts_;
    std::uint64_t failAt_ = 0;
    ReadStatus failure_ = ReadStatus::Ok;
};

// `length` zero bytes but for a few planted ones, served as a file would be:
// through a buffer of the visit's own, in blocks of 4 MiB aligned to 4 MiB.
class SparseSnapshot {
public:
    static constexpr std::uint64_t blockSize = std::uint64_t{4} << 20;

    explicit SparseSnapshot(std::uint64_t length) : length_(length) {}

    void plant(std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t k = 0; k < bytes.size(); ++k) planted_[at + k] = bytes[k];
    }

    std::uint64_t length() const { return length_; }

    template <typename Fn>
    ReadStatus forEachSpan(std::uint64_t from, std::uint64_t to, Fn&& fn) const {
        std::vector<std::uint8_t> buffer(blockSize);
        for (std::uint64_t at = from; at < to;) {
            const std::uint64_t end = std::min(to, (at / blockSize + 1) * blockSize);
            const auto size = static_cast<std::size_t>(end - at);
            std::fill_n(buffer.begin(), size, std::uint8_t{0});
            for (auto it = planted_.lower_bound(at); it != planted_.end() && it->first < end; ++it)
                buffer[static_cast<std::size_t>(it->first - at)] = it->second;
            if (!fn(at, buffer.data(), size)) return ReadStatus::Ok;
            at = end;
        }
        return ReadStatus::Ok;
    }

private:
    std::uint64_t length_;
    std::map<std::uint64_t, std::uint8_t> planted_;
};
