/*
 * Turns paths into text for display and back into bytes, reusing the offered bytes where it can.
 */
#include "devices/qt/file_names.h"

#include <QFile>

namespace pm::qt {

QString displayPath(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string chosenPathBytes(const QString& chosen, const std::string& offered)
{
    if (!offered.empty() && chosen == displayPath(offered))
        return offered;
    return QFile::encodeName(chosen).toStdString();
}

std::optional<std::string> localFileBytes(const QUrl& url)
{
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost")))
        return std::nullopt;
    // A fully encoded path is plain ASCII, so toLatin1 loses nothing, and %FF becomes the single
    // byte 0xFF.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

}  // namespace pm::qt
