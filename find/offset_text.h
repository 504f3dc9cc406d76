// The offset typed into Go to Offset: hexadecimal as the offset column
// shows it, or with 0x in front; decimal when the dialog says so or when
// the number ends with a point ("496."); with + or - in front (the minus
// sign U+2212 too), that far from the cursor's byte.
#pragma once

#include <cstdint>
#include <string_view>

struct OffsetAnswer {
    enum class Kind {
        Offset,      // `offset` is where to go
        Empty,       // nothing but blanks
        NotANumber,  // a character that is no digit of the number's base
        TooLarge,    // more than 64 bits
        BeforeStart, // a move back past offset 0
        PastTheEnd,  // `offset` lies beyond the document's end
    };
    Kind kind = Kind::Empty;
    std::uint64_t offset = 0;
};

// `text` is UTF-8. The end of the document (`length`) is a place the cursor
// may go, as it may go there by the keys: typing there makes the document
// longer. Anything past it is past the end.
OffsetAnswer parseOffsetText(std::string_view text, bool decimal, std::uint64_t cursor, std::uint64_t length);
