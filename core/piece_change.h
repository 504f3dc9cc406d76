// A change of many bytes at once, made of the engine's pieces: what paste,
// cut and Delete make, and the find's replacements.
#pragma once

#include "core/selection.h"
#include "engine/piece.h"
#include "platform/pm.h"

#include <cstdint>
#include <span>

// Replaces [offset, offset + eraseLength) by `pieces` as one step of undo,
// clears the selection and shows the document from the view it was made in,
// the cursor on `cursorAt` in `area`. FALSE, after the box that says so,
// when there was no memory for it; the document is then as it was.
BOOL changePieces(HWND hwnd, std::uint64_t offset, std::uint64_t eraseLength, std::span<const engine::Piece> pieces,
                  std::uint64_t cursorAt, ByteArea area);
