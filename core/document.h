// The document: one heap block of bytes, read and written whole.
#pragma once

#include "platform/pm.h"

// UM_LOADFILE: reads the file at `path` into a new block. A load that does
// not get the whole file keeps what it read but not the file's name.
void loadDocument(HWND hwnd, PCSZ path);
// UM_SAVEFILE: writes the whole document to `path`; the file keeps what it
// was apart from its bytes, and keeps its old bytes when writing fails.
void saveDocument(HWND hwnd, PCSZ path);
// The New command: an empty document with a 100-byte block.
void newDocument(HWND hwnd);
// The ASCII Table command: the 256 byte values in order.
void loadAsciiTable(HWND hwnd);
// Sets lastLineIndex, addressDigits and addressFormat from docLength and
// bytesPerLine.
void computeAddressFormat();
// Sets the frame's title to "Quarnix - " and `second`.
void setDocumentTitle(HWND hwnd, PCSZ second);
