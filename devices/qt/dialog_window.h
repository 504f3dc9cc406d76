// A dialog built from its template: push buttons and static texts placed in
// dialog units, converted with the dialog font's average character size.
#pragma once

#include "platform/device.h"

#include <QDialog>

#include <functional>
#include <map>

class QFont;

namespace pm::qt {

// Pixels per dialog unit: a quarter of the font's average character width
// across, an eighth of its height up.
struct DialogUnits {
    double x = 0;
    double y = 0;
};
DialogUnits dialogUnitsOf(const QFont& font);

// A rectangle of the template (dialog units, y upward from the lower-left
// corner of an area `areaHeight` units high) in pixels, top-left origin.
QRect pixelRectOf(SHORT x, SHORT y, SHORT cx, SHORT cy, SHORT areaHeight, DialogUnits units);

class DialogWindow : public QDialog {
public:
    // `report` gets what the user does, as events for the dialog: Command
    // with a push button's id, Key for Escape, Close for the window's Close.
    // The frame of the template includes the window system's decoration,
    // which the widget does not: its controls are moved in by it.
    DialogWindow(const DialogRequest& request, const FrameDecoration& decoration,
                 std::function<void(const InputEvent&)> report, QWidget* parent);

    // The title (window: the dialog) or a control's text, from the program.
    void setText(HWND window, const std::string& text);
    // The widget of a control, for tests.
    QWidget* control(HWND window) const;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    HWND dialog_;
    std::function<void(const InputEvent&)> report_;
    std::map<HWND, QWidget*> controls_;
};

}  // namespace pm::qt
