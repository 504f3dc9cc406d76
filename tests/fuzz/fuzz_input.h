// Reading a fuzzer's input as a stream of small numbers. Past its end every
// read gives 0, so any input, however short, decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::uint32_t dword() { return static_cast<std::uint32_t>(word() | static_cast<std::uint32_t>(word()) << 16); }
    std::int16_t signedWord() { return static_cast<std::int16_t>(word()); }
    std::int32_t signedDword() { return static_cast<std::int32_t>(dword()); }
    // One of `count` choices.
    std::size_t choice(std::size_t count) { return count == 0 ? 0 : byte() % count; }
    // A text of up to 255 bytes: its length, then its bytes.
    std::string text()
    {
        std::string out;
        for (std::uint8_t n = byte(); n > 0 && !empty(); --n)
            out += static_cast<char>(byte());
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};
