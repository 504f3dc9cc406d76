// What a screen reader reads that Qt does not make by itself: the client
// as an accessible text whose lines are the ones on the screen and whose
// caret is the program's cursor, and each field of the status line as a
// text read by the field's name. An accessibility factory makes them.
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace pm::qt {

// Qt's accessibility factory: the interface of a client widget or a status
// line's field, null for any other object (Qt then makes its own).
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object);

}  // namespace pm::qt
