// The accessible interfaces of the client and of the status line's fields.
//
// What the client's text reads is what the layer last told the client
// widget (ClientWidget::tellScreenReader): the visible lines as one text, a
// line end after each, the caret, the selected runs, and what the program
// says of the caret's cell, which is the accessible description. Nothing
// here reaches the document: every call is in proportion to the lines on
// the screen. A status line's field is a label whose name is the field's
// (Offset, Byte, ...) and whose text is what the field shows.
#include "devices/qt/accessible.h"

#include "devices/qt/client_widget.h"
#include "devices/qt/dialog_window.h"
#include "devices/qt/frame_controls.h"

#include <QAccessibleWidget>
#include <QLabel>

#include <algorithm>

namespace pm::qt {

namespace {

// A widget whose text a screen reader reads and does not change through
// this interface: no caret, no selection, no places of characters unless
// a widget says otherwise.
class ReadText : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ReadText(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    virtual QString allText() const = 0;

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(int start, int end) const override
    {
        const QString all = allText();
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = end < 0 ? static_cast<int>(all.size()) : std::clamp(end, start, static_cast<int>(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(allText().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return QString();
    }
};

class ClientAccessible : public ReadText {
public:
    explicit ClientAccessible(ClientWidget* client) : ReadText(client, QAccessible::EditableText) {}

    QString allText() const override { return client()->screenText(); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.editable = true;
        s.selectableText = true;
        return s;
    }

    // The name is the frame's title, what a person reads above the lines;
    // the description is the caret's cell in words.
    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return client()->window()->windowTitle();
        case QAccessible::Description:
            return client()->caretDescription();
        case QAccessible::Value:
            return client()->screenText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    // --- QAccessibleTextInterface -------------------------------------
    int cursorPosition() const override { return std::max(client()->screenReaderText().caret, 0); }

    // A screen reader that moves the caret itself clicks the cell, as a
    // person would: the program moves its cursor there, and the layer
    // tells the caret back.
    void setCursorPosition(int position) override { client()->clickTextOffset(position); }

    int selectionCount() const override { return static_cast<int>(client()->screenReaderText().selection.size()); }
    void selection(int index, int* start, int* end) const override
    {
        const auto& runs = client()->screenReaderText().selection;
        *start = *end = 0;
        if (index >= 0 && index < static_cast<int>(runs.size())) {
            *start = runs[static_cast<std::size_t>(index)].offset;
            *end = *start + runs[static_cast<std::size_t>(index)].length;
        }
    }
    // The selection is the program's, made with its keys and the mouse; a
    // screen reader reads it but does not set it (ReadText's calls).

    QRect characterRect(int offset) const override
    {
        const QRect cell = client()->cellRectOfOffset(offset);
        return cell.isNull() ? QRect() : QRect(client()->mapToGlobal(cell.topLeft()), cell.size());
    }
    int offsetAtPoint(const QPoint& point) const override { return client()->offsetAtPoint(client()->mapFromGlobal(point)); }

private:
    ClientWidget* client() const { return static_cast<ClientWidget*>(widget()); }
};

// A status line's field: its name is the field's, its text and value what
// it shows.
class StatusFieldAccessible : public ReadText {
public:
    explicit StatusFieldAccessible(QLabel* label) : ReadText(label, QAccessible::StaticText) {}

    QString allText() const override { return static_cast<QLabel*>(widget())->text(); }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? allText() : QAccessibleWidget::text(kind);
    }
    using ReadText::text;
};

// A dialog's radio button: a radio button to a screen reader, named by its
// text, checked as the layer checked it, pressed as a click.
class RadioButtonAccessible : public QAccessibleWidget {
public:
    explicit RadioButtonAccessible(LayerRadioButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text().remove(QLatin1Char('&'));
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action != pressAction())
            QAccessibleWidget::doAction(action);
        else if (button()->isEnabled())
            button()->click();
    }

private:
    QRadioButton* button() const { return static_cast<QRadioButton*>(widget()); }
};

}  // namespace

QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
{
    if (auto* client = qobject_cast<ClientWidget*>(object))
        return new ClientAccessible(client);
    if (auto* field = qobject_cast<StatusFieldLabel*>(object))
        return new StatusFieldAccessible(field);
    if (auto* radio = qobject_cast<LayerRadioButton*>(object))
        return new RadioButtonAccessible(radio);
    return nullptr;
}

}  // namespace pm::qt
