// A paste's bytes made ready for the document, off the window's thread when
// there are many: another program's bytes or text copied out of the
// clipboard's block, a text of hexadecimal digits read as the bytes it
// spells, or a copy of another document read from its snapshot. The work
// runs as long work (core/long_work), with the progress box and Cancel; the
// document then takes the bytes as they are, without another copy.
#pragma once

#include "platform/pm.h"

#include "engine/piece.h"
#include "engine/snapshot.h"

#include <chrono>
#include <cstdint>
#include <span>

enum class PasteForm {
    Bytes,    // raw bytes, taken as they are
    Text,     // text up to its NUL, taken as its characters
    HexText,  // text up to its NUL: the bytes its hex digits spell, else its characters
};

enum class PasteOutcome {
    Ready,       // `pieces` hold `length` bytes of the document's store
    Empty,       // there was nothing to paste
    Cancelled,   // the person cancelled it (or the document went meanwhile)
    NoMemory,    // no room for the bytes
    ReadFailed,  // a byte of the copy could not be read
};

struct PreparedPaste {
    PasteOutcome outcome = PasteOutcome::Empty;
    engine::Pieces pieces;
    std::uint64_t length = 0;
};

// The bytes of a clipboard form, whose block stays valid (the clipboard
// open) until this returns. `mayLeaveThread`: the block may be read on
// another thread meanwhile; not so for the program's own content, which the
// clipboard drops when another program takes it.
// `begun`: when the paste began, before the clipboard was read.
PreparedPaste prepareClipboardPaste(HWND hwnd, std::span<const BYTE> block, PasteForm form, bool mayLeaveThread,
                                    std::chrono::steady_clock::time_point begun);
// The `length` bytes at `offset` of a copy of another document.
PreparedPaste prepareCopyPaste(HWND hwnd, const engine::Snapshot& snapshot, std::uint64_t offset,
                               std::uint64_t length);

// The bytes a text of hexadecimal digit pairs spells, blanks and line ends
// between the pairs allowed ("48 65 6C", "48656C"), from `at` while it is
// before `stop`; `text` holds `length` characters. Writes them at `out`
// from `count` on, and leaves `at` after the last pair read. False at the
// first character that is neither a blank nor part of a pair.
bool spellHexDigits(const BYTE* text, std::size_t length, std::size_t& at, std::size_t stop, BYTE* out,
                    std::size_t& count);
