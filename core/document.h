// The document: the engine's document of the view, replaced whole by a
// load, New or the ASCII table, and saved through the layer's save.
#pragma once

#include "platform/pm.h"

#include <cstdint>

// UM_LOADFILE: reads the file at `path` into a new document, whole when it
// is small enough, else as a document that refers to the file. A load that
// does not get the whole file keeps what it read but not the file's name.
void loadDocument(HWND hwnd, PCSZ path);
// UM_SAVEFILE: writes the document to `path`; the file keeps what it was
// apart from its bytes, and keeps its old bytes when writing fails. A save
// over the document's own file, changed on disk since, asks first.
void saveDocument(HWND hwnd, PCSZ path);
// The New command: an empty document.
void newDocument(HWND hwnd);
// The ASCII Table command: the 256 byte values in order.
void loadAsciiTable(HWND hwnd);
// Sets lastLineIndex, addressDigits and addressFormat from docLength and
// bytesPerLine.
void computeAddressFormat();
// Sets the frame's title to "Quarnix - " and `second`.
void setDocumentTitle(HWND hwnd, PCSZ second);
// Lets the document go (WM_DESTROY, and every replacement); docLength
// stays as it is.
void releaseDocument();
// The largest file a load reads whole, the start value of wholeReadLimit.
std::uint64_t documentWholeReadBound();

// Copies `size` bytes of the document at `offset` (all inside it) into
// `out`. A byte that cannot be read is no byte of the document: it is
// marked in `unreadable` (when given) and `out` holds 0 there. Returns 0
// when all were read, else why not (READ_FAILED or READ_CHANGED), with
// unreadableAt set to the first byte not read.
ULONG readDocumentBytes(std::uint64_t offset, BYTE* out, ULONG size, bool* unreadable);
// UM_READFAILED, and an edit that needed a byte that cannot be read: the
// box that says so, at once.
void tellReadFailure(HWND hwnd, ULONG why);
