// File names as the bytes they are. A path is bytes to the program and the
// layer, but text to Qt, and a name that is not UTF-8 has no text that
// gives its bytes back: QFile::decodeName turns each byte that is no UTF-8
// into U+FFFD, and QFile::encodeName turns that into three other bytes. So
// the device turns a path into text only to show it, and takes the bytes of
// a path back from what it offered or from the escapes of an address.
//
// Qt 6 leaves such names out of its folder listings and cannot enter a
// folder whose name is one, so its file dialog can neither list them nor
// start in such a folder: there it starts in the current folder instead,
// and shows which.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace pm::qt {

// The text a path is shown as.
QString displayPath(const std::string& bytes);

// The bytes of a path a file dialog chose, given as the text it shows: the
// path the dialog was offered when that is what it shows, else the text in
// the file system's encoding.
std::string chosenPathBytes(const QString& chosen, const std::string& offered);

// The bytes of the path of a local file's address (file:///...), taken
// from its escapes as they stand; nothing for any other address.
std::optional<std::string> localFileBytes(const QUrl& url);

}  // namespace pm::qt
