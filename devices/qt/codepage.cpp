/*
 * Turns the program's bytes into Qt strings and typed characters back into bytes. The ways in
 * differ in the code page they use and in what they make of bytes below 0x20: the program and
 * resource texts keep them as control characters, while cells show them as glyphs. The way back
 * looks characters up in a map built from the same glyph table.
 */
#include "devices/qt/codepage.h"

#include "fonts/fonts.h"

#include <QStringDecoder>

#include <array>
#include <unordered_map>

namespace pm::qt {
namespace {

// Code page 850, bytes 0x80 to 0xFF. The lower half is ASCII.
constexpr std::array<char16_t, 128> kCodePage850Upper = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',  // 80
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',  // 88
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',  // 90
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00F8', u'\u00A3', u'\u00D8', u'\u00D7', u'\u0192',  // 98
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',  // A0
    u'\u00BF', u'\u00AE', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',  // A8
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u00C1', u'\u00C2', u'\u00C0',  // B0
    u'\u00A9', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u00A2', u'\u00A5', u'\u2510',  // B8
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u00E3', u'\u00C3',  // C0
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u00A4',  // C8
    u'\u00F0', u'\u00D0', u'\u00CA', u'\u00CB', u'\u00C8', u'\u0131', u'\u00CD', u'\u00CE',  // D0
    u'\u00CF', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u00A6', u'\u00CC', u'\u2580',  // D8
    u'\u00D3', u'\u00DF', u'\u00D4', u'\u00D2', u'\u00F5', u'\u00D5', u'\u00B5', u'\u00FE',  // E0
    u'\u00DE', u'\u00DA', u'\u00DB', u'\u00D9', u'\u00FD', u'\u00DD', u'\u00AF', u'\u00B4',  // E8
    u'\u00AD', u'\u00B1', u'\u2017', u'\u00BE', u'\u00B6', u'\u00A7', u'\u00F7', u'\u00B8',  // F0
    u'\u00B0', u'\u00A8', u'\u00B7', u'\u00B9', u'\u00B3', u'\u00B2', u'\u25A0', u'\u00A0',  // F8
};

bool isUtf8BeyondAscii(std::string_view bytes)
{
    bool beyondAscii = false;
    for (unsigned char byte : bytes) {
        if (byte >= 0x80) {
            beyondAscii = true;
            break;
        }
    }
    // Pure ASCII reads the same in UTF-8 and in code page 850, so it needs no trial decoding.
    if (!beyondAscii)
        return false;
    // Stateless, so that a sequence cut short at the end counts as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoding is done as the result is turned into a QString, so the string is needed
    // although only the error state is used.
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

}  // namespace

QString fromProgramText(std::string_view bytes)
{
    // The bytes 0xC3 0xA4 are valid UTF-8 and become one ä. A lone 0x84 is not, so it is looked up
    // at 0x84 - 0x80 = 4 in the table, which is ä as well.
    if (isUtf8BeyondAscii(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char byte : bytes)
        text.append(byte < 0x80 ? QChar(byte) : QChar(kCodePage850Upper[byte - 0x80]));
    return text;
}

QString fromResourceText(std::string_view bytes)
{
    QString text;
    for (unsigned char byte : bytes) {
        // The lower half bypasses cp437ToUnicode(), which would turn control bytes into glyphs.
        const char32_t c = byte < 0x80 ? byte : cp437ToUnicode(byte);
        text.append(QString::fromUcs4(&c, 1));
    }
    return text;
}

QString fromScreenText(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char byte : bytes) {
        const char32_t c = byte == 0 ? U' ' : cp437ToUnicode(byte);
        text.append(QString::fromUcs4(&c, 1));
    }
    return text;
}

// Line ends are told by position, not by value, so a cell holding 0x0A is still a glyph. With
// width 3 and offset 2, five bytes stand at places 2 to 6: place 3 is a line end, so the result is
// one cell, a line end and three cells.
QString fromScreenText(std::string_view bytes, int offset, std::size_t width)
{
    QString text;
    std::size_t from = 0;
    // The loop runs one step past the last byte to add the cells after the last line end. Empty
    // input gives an empty string.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        const bool lineEnd = i < bytes.size() && (static_cast<std::size_t>(offset) + i) % (width + 1) == width;
        if (lineEnd || i == bytes.size()) {
            text += fromScreenText(bytes.substr(from, i - from));
            if (lineEnd)
                text += QChar('\n');
            from = i + 1;
        }
    }
    return text;
}

std::optional<unsigned char> toCodePage437(char32_t character)
{
    // Built once, at the first call. Byte 0 is left out, as it has no glyph of its own, and
    // emplace() keeps the lowest byte should two share a character.
    static const std::unordered_map<char32_t, unsigned char> byteOf = [] {
        std::unordered_map<char32_t, unsigned char> map;
        for (int byte = 1; byte < 256; ++byte)
            map.emplace(cp437ToUnicode(static_cast<unsigned char>(byte)), static_cast<unsigned char>(byte));
        return map;
    }();
    // Refused before the lookup, so that a control character is not taken for a glyph's byte.
    if (character < 0x20 || character == 0x7F)
        return std::nullopt;
    auto found = byteOf.find(character);
    if (found == byteOf.end())
        return std::nullopt;
    return found->second;
}

}  // namespace pm::qt
