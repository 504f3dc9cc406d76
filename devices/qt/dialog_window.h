// A dialog built from its template: each control a real widget (push
// buttons, static texts, line edits, check boxes, radio buttons, combo
// boxes) placed in dialog units, converted with the dialog font's average
// character size. The layer keeps the controls' states: a widget reports
// what the user does and shows what the layer tells it back.
#pragma once

#include "platform/device.h"

#include <QDialog>
#include <QRadioButton>

#include <functional>
#include <map>

class QFont;
class QLabel;

namespace pm::qt {

// Pixels per dialog unit: a quarter of the font's average character width
// across, an eighth of its height up.
using pm::DialogUnits;
DialogUnits dialogUnitsOf(const QFont& font);

// A rectangle of the template (dialog units, y upward from the lower-left
// corner of an area `areaHeight` units high) in pixels, top-left origin.
QRect pixelRectOf(SHORT x, SHORT y, SHORT cx, SHORT cy, SHORT areaHeight, DialogUnits units);

// A radio button that leaves its state to the layer, which checks its group
// (the template's, not Qt's): not exclusive in Qt's way. A class of Qt's own
// (Q_OBJECT), so that the accessibility factory gives it the role of a radio
// button, which Qt gives only to exclusive ones (accessible.cpp).
class LayerRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit LayerRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
    {
        setAutoExclusive(false);
    }

protected:
    void nextCheckState() override {}
};

class DialogWindow : public QDialog {
public:
    // `report` gets what the user does, as events for the dialog: Command
    // with a push button's id, Key for each key the controls do not take,
    // Close for the window's Close, the control events, and Focus as the
    // user enters or leaves it. The frame of the template (request.rect)
    // includes the window system's decoration, which the widget does not:
    // its controls are moved in by it.
    DialogWindow(const DialogRequest& request, const FrameDecoration& decoration,
                 std::function<void(const InputEvent&)> report, QWidget* parent);

    void setTitle(const std::string& title);
    // Shows the control as the layer now has it.
    void update(const DialogControl& control);
    // The widget of a control, for tests and the focus.
    QWidget* control(HWND window) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Control {
        QWidget* widget = nullptr;
        ControlKind kind = ControlKind::StaticText;
        ULONG style = 0;
    };

    QWidget* makeWidget(const DialogControl& c);
    void report(InputEvent event, HWND control);
    void focusMoved(QWidget* old, QWidget* now);
    HWND controlOf(QWidget* widget) const;
    void showLabelText(const Control& label, const std::string& text);

    HWND dialog_;
    std::function<void(const InputEvent&)> report_;
    std::map<HWND, Control> controls_;
};

}  // namespace pm::qt
