#include "devices/qt/dialog_window.h"

#include "devices/qt/codepage.h"
#include "devices/qt/menu_bar.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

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
    const QRect frame = pixelRectOf(0, 0, request.cx, request.cy, request.cy, units);
    const QPoint inside(decoration.border, decoration.border + decoration.titleBar);
    setFixedSize(std::max(1, frame.width() - 2 * decoration.border),
                 std::max(1, frame.height() - 2 * decoration.border - decoration.titleBar));

    for (const DialogControl& c : request.controls) {
        QWidget* widget = nullptr;
        if (c.kind == ControlKind::PushButton) {
            auto* button = new QPushButton(mnemonicText(c.text), this);
            button->setDefault((c.style & BS_DEFAULT) != 0);
            button->setAutoDefault(false);
            const USHORT id = c.id;
            connect(button, &QPushButton::clicked, this, [this, id] {
                InputEvent press;
                press.kind = InputEvent::Kind::Command;
                press.frame = dialog_;
                press.id = id;
                report_(press);
            });
            widget = button;
        } else {
            auto* label = new QLabel(fromResourceText(c.text), this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(alignmentOf(c.style));
            widget = label;
        }
        widget->setGeometry(pixelRectOf(c.x, c.y, c.cx, c.cy, request.cy, units).translated(-inside));
        widget->setVisible((c.style & WS_VISIBLE) != 0);
        controls_[c.hwnd] = widget;
    }
}

void DialogWindow::setText(HWND window, const std::string& text)
{
    if (window == dialog_) {
        setWindowTitle(fromProgramText(text));
        return;
    }
    auto found = controls_.find(window);
    if (found == controls_.end())
        return;
    if (auto* button = qobject_cast<QPushButton*>(found->second))
        button->setText(mnemonicText(text));
    else if (auto* label = qobject_cast<QLabel*>(found->second))
        label->setText(fromProgramText(text));
}

QWidget* DialogWindow::control(HWND window) const
{
    auto found = controls_.find(window);
    return found == controls_.end() ? nullptr : found->second;
}

// Escape: the program's dialog decides, through its default processing.
void DialogWindow::reject() { report_(escapeKey(dialog_)); }

void DialogWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    InputEvent close;
    close.kind = InputEvent::Kind::Close;
    close.frame = dialog_;
    report_(close);
}

}  // namespace pm::qt
