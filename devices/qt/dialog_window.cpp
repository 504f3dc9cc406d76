#include "devices/qt/dialog_window.h"

#include "devices/qt/codepage.h"
#include "devices/qt/keys.h"
#include "devices/qt/menu_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace pm::qt {

DialogUnits dialogUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    return {metrics.averageCharWidth() / 4.0, metrics.height() / 8.0};
}

// Each edge is rounded on its own, so that rectangles that meet in dialog
// units still meet in pixels.
QRect pixelRectOf(SHORT x, SHORT y, SHORT cx, SHORT cy, SHORT areaHeight, DialogUnits units)
{
    const auto across = [&](int v) { return static_cast<int>(std::lround(v * units.x)); };
    const auto down = [&](int v) { return static_cast<int>(std::lround((areaHeight - v) * units.y)); };
    const int left = across(x);
    const int top = down(y + cy);
    return QRect(left, top, across(x + cx) - left, down(y) - top);
}

namespace {

Qt::Alignment alignmentOf(ULONG style)
{
    Qt::Alignment align = Qt::AlignTop;
    if (style & DT_CENTER)
        return align | Qt::AlignHCenter;
    return align | ((style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
}

// Check boxes and radio buttons that leave their state to the layer: a
// click is reported, and the layer tells back what it checked (a radio
// button's group is the template's, not Qt's).
class LayerCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {}
};

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The index in a QString of the character `characters` characters in.
int indexOfCharacter(const QString& text, int characters)
{
    int index = 0;
    for (int i = 0; i < characters && index < text.size(); ++i)
        index += text.at(index).isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
    return index;
}

QStringList itemsOf(const std::vector<std::string>& items)
{
    QStringList list;
    for (const std::string& item : items)
        list.append(fromResourceText(item));
    return list;
}

// What a screen reader calls the control a static text names.
QString accessibleNameOf(const std::string& labelText)
{
    QString name = fromResourceText(labelText);
    name.remove(QLatin1Char('~'));
    return name;
}

}  // namespace

DialogWindow::DialogWindow(const DialogRequest& request, const FrameDecoration& decoration,
                           std::function<void(const InputEvent&)> report, QWidget* parent)
    : QDialog(parent), dialog_(request.dialog), report_(std::move(report))
{
    setWindowTitle(fromProgramText(request.title));
    // Only what the template asks for: a title bar and a system menu with
    // its Close, no buttons to minimise or maximise.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (request.frameFlags & FCF_TITLEBAR)
        flags |= Qt::WindowTitleHint;
    if (request.frameFlags & FCF_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    const DialogUnits units = dialogUnitsOf(font());
    const QPoint inside(decoration.border, decoration.border + decoration.titleBar);
    setFixedSize(std::max<int>(1, request.rect.cx - 2 * decoration.border),
                 std::max<int>(1, request.rect.cy - 2 * decoration.border - decoration.titleBar));

    QLabel* lastLabel = nullptr;
    for (const DialogControl& c : request.controls) {
        QWidget* widget = makeWidget(c);
        QRect place = pixelRectOf(c.x, c.y, c.cx, c.cy, request.cy, units).translated(-inside);
        // A drop-down list's rectangle holds its open list too, below the
        // box itself.
        if (c.kind == ControlKind::DropDownList)
            place.setHeight(std::min(place.height(), widget->sizeHint().height()));
        widget->setGeometry(place);
        widget->setVisible((c.style & WS_VISIBLE) != 0);
        controls_[c.hwnd] = {widget, c.kind, c.style};
        // The static text just before a control without a text of its own
        // names it, for a screen reader and for its mnemonic.
        const bool unnamed = c.kind == ControlKind::EntryField || c.kind == ControlKind::DropDownList;
        if (lastLabel && unnamed)
            lastLabel->setBuddy(widget);
        lastLabel = c.kind == ControlKind::StaticText ? static_cast<QLabel*>(widget) : nullptr;
    }
    for (const DialogControl& c : request.controls)
        update(c);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { focusMoved(old, now); });
}

QWidget* DialogWindow::makeWidget(const DialogControl& c)
{
    const HWND hwnd = c.hwnd;
    switch (c.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(this);
        button->setDefault((c.style & BS_DEFAULT) != 0);
        button->setAutoDefault(false);
        const USHORT id = c.id;
        connect(button, &QPushButton::clicked, this, [this, id, hwnd] {
            InputEvent press;
            press.kind = InputEvent::Kind::Command;
            press.id = id;
            report(press, hwnd);
        });
        return button;
    }
    case ControlKind::EntryField: {
        auto* edit = new QLineEdit(this);
        connect(edit, &QLineEdit::textEdited, this, [this, hwnd](const QString& text) {
            InputEvent typed;
            typed.kind = InputEvent::Kind::ControlText;
            typed.text = text.toStdString();
            report(typed, hwnd);
        });
        return edit;
    }
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: {
        QAbstractButton* button = c.kind == ControlKind::CheckBox
                                      ? static_cast<QAbstractButton*>(new LayerCheckBox(this))
                                      : new LayerRadioButton(QString(), this);
        connect(button, &QAbstractButton::clicked, this, [this, hwnd] {
            InputEvent click;
            click.kind = InputEvent::Kind::ControlClicked;
            report(click, hwnd);
        });
        return button;
    }
    case ControlKind::DropDownList: {
        auto* list = new QComboBox(this);
        connect(list, &QComboBox::activated, this, [this, hwnd](int index) {
            InputEvent chosen;
            chosen.kind = InputEvent::Kind::ControlChosen;
            chosen.id = static_cast<ULONG>(index);
            report(chosen, hwnd);
        });
        return list;
    }
    case ControlKind::StaticText:
        break;
    }
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignmentOf(c.style));
    return label;
}

void DialogWindow::report(InputEvent event, HWND control)
{
    event.frame = dialog_;
    event.control = control;
    report_(event);
}

void DialogWindow::setTitle(const std::string& title) { setWindowTitle(fromProgramText(title)); }

// A label that names a control shows its "~" as the mnemonic.
void DialogWindow::showLabelText(const Control& label, const std::string& text)
{
    auto* widget = static_cast<QLabel*>(label.widget);
    if (widget->buddy() && (label.style & DT_MNEMONIC)) {
        widget->setText(mnemonicText(text));
    } else {
        widget->setText(fromResourceText(text));
    }
    if (QWidget* named = widget->buddy())
        named->setAccessibleName(accessibleNameOf(text));
}

// What the layer has now; a widget that already shows it (as after the
// user's own typing) is left alone, so that its cursor stays where it is.
void DialogWindow::update(const DialogControl& c)
{
    auto found = controls_.find(c.hwnd);
    if (found == controls_.end())
        return;
    const Control& control = found->second;
    QWidget* widget = control.widget;
    const QSignalBlocker quiet(widget);
    widget->setEnabled(c.enabled);
    // The widget made for the control, whatever the record says.
    switch (control.kind) {
    case ControlKind::PushButton:
        static_cast<QPushButton*>(widget)->setText(mnemonicText(c.text));
        break;
    case ControlKind::StaticText:
        showLabelText(control, c.text);
        break;
    case ControlKind::EntryField: {
        auto* edit = static_cast<QLineEdit*>(widget);
        const QString text = fromUtf8(c.text);
        if (edit->text() != text)
            edit->setText(text);
        edit->setMaxLength(std::max(c.textLimit, 0));
        if (c.selectionFirst >= 0 && c.selectionLast >= c.selectionFirst) {
            const int first = indexOfCharacter(text, c.selectionFirst);
            edit->setSelection(first, indexOfCharacter(text, c.selectionLast) - first);
        }
        break;
    }
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: {
        auto* button = static_cast<QAbstractButton*>(widget);
        button->setText(mnemonicText(c.text));
        button->setChecked(c.checked);
        break;
    }
    case ControlKind::DropDownList: {
        auto* list = static_cast<QComboBox*>(widget);
        const QStringList items = itemsOf(c.items);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown.append(list->itemText(i));
        if (shown != items) {
            list->clear();
            list->addItems(items);
        }
        list->setCurrentIndex(c.selected);
        break;
    }
    }
}

QWidget* DialogWindow::control(HWND window) const
{
    auto found = controls_.find(window);
    return found == controls_.end() ? nullptr : found->second.widget;
}

HWND DialogWindow::controlOf(QWidget* widget) const
{
    for (const auto& [hwnd, c] : controls_) {
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (w == c.widget)
                return hwnd;
        }
    }
    return NULLHANDLE;
}

// The focus within the dialog, and its leaving, become Focus events. A
// combo box's open list is a window of its own, but still inside.
void DialogWindow::focusMoved(QWidget* old, QWidget* now)
{
    const auto inside = [this](QWidget* w) {
        for (; w; w = w->parentWidget()) {
            if (w == this)
                return true;
        }
        return false;
    };
    InputEvent focus;
    focus.kind = InputEvent::Kind::Focus;
    if (inside(now)) {
        focus.on = true;
        report(focus, controlOf(now));
    } else if (inside(old)) {
        report(focus, NULLHANDLE);
    }
}

// Every key that reaches the dialog is one its focused control did not take
// (Escape, Enter, the F-keys, Ctrl with a letter a line edit has no use
// for): the program's dialog procedure decides, through its default
// processing, as for Enter and the default push button.
void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    if (std::optional<InputEvent> key = translateKey(*event, false, dialog_))
        report_(*key);
    event->accept();
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    InputEvent close;
    close.kind = InputEvent::Kind::Close;
    report(close, NULLHANDLE);
}

}  // namespace pm::qt
