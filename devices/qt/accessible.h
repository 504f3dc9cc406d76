// What a screen reader reads that Qt does not make by itself: the client
// as an accessible text whose lines are the ones on the screen and whose
// caret is the program's cursor, each field of the status line as a text
// read by the field's name, and a dialog's radio buttons as radio buttons.
// An accessibility factory makes them.
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace pm::qt {

// Qt's accessibility factory: the interface of a client widget, a status
// line's field or a dialog's radio button, null for any other object (Qt
// then makes its own).
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object);

}  // namespace pm::qt
