/*
 * Hands the program's offered content to Qt form by form and converts clipboard text to and from
 * code page 437. Forms other than plain text pass through as the bytes the offer renders.
 */
#include "devices/qt/clipboard.h"

#include "devices/qt/codepage.h"

namespace pm::qt {

namespace {

constexpr const char* TEXT_TYPE = "text/plain";

}  // namespace

QStringList OfferedMimeData::formats() const
{
    QStringList types;
    for (const std::string& type : offer_.types)
        types.append(QString::fromStdString(type));
    return types;
}

bool OfferedMimeData::hasFormat(const QString& type) const { return formats().contains(type); }

// Called by Qt when a paste asks for a form, here or in another program.
QVariant OfferedMimeData::retrieveData(const QString& type, QMetaType preferred) const
{
    const std::string wanted = type.toStdString();
    // A form not offered, or an offer without a renderer, gives an invalid QVariant, as does a
    // renderer that returns nothing.
    if (!hasFormat(type) || !offer_.render)
        return {};
    const std::optional<std::string_view> bytes = offer_.render(wanted);
    if (!bytes)
        return {};
    if (wanted == TEXT_TYPE) {
        const QString text = clipboardText(*bytes);
        // A caller that wants bytes gets the text as UTF-8, not in the program's code page.
        if (preferred.id() == QMetaType::QByteArray)
            return text.toUtf8();
        return text;
    }
    // The bytes are copied, so the result does not depend on how long the rendered view stays
    // valid.
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

QString clipboardText(std::string_view bytes) { return fromResourceText(bytes); }

std::string clipboardBytes(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    // Whole code points are taken, so a character outside Qt's 16-bit range becomes one '?' and
    // not two.
    for (char32_t c : text.toUcs4()) {
        // Control characters are passed on first, because toCodePage437() refuses them and they
        // would end as '?'.
        if (c < 0x20 || c == 0x7F)
            bytes += static_cast<char>(c);
        else if (const std::optional<unsigned char> byte = toCodePage437(c))
            bytes += static_cast<char>(*byte);
        else
            bytes += '?';
    }
    return bytes;
}

}  // namespace pm::qt
