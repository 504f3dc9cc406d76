// The desktop's clipboard in the real window: the program's content as a
// QMimeData whose forms are rendered only when a paste asks for them, and
// the text forms converted between code page 437 and Unicode.
#pragma once

#include "platform/device.h"

#include <QMimeData>
#include <QString>

#include <string>
#include <string_view>

namespace pm::qt {

class OfferedMimeData : public QMimeData {
public:
    explicit OfferedMimeData(ClipboardOffer offer) : offer_(std::move(offer)) {}

    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override;

private:
    ClipboardOffer offer_;
};

// Clipboard text in code page 437 as Unicode and back. Control bytes stay
// control characters (a line end stays a line end); a character the code
// page lacks becomes '?'.
QString clipboardText(std::string_view bytes);
std::string clipboardBytes(const QString& text);

}  // namespace pm::qt
