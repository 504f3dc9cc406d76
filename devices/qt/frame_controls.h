// The frame's controls in the real window: the vertical scroll bar right of
// the client and the status line below it. Both have a size of their own
// that does not change with what they show, so that the decoration the
// layer fits the client with stays true.
#pragma once

#include "platform/device.h"

#include <QLabel>
#include <QScrollBar>

#include <functional>
#include <string>
#include <vector>

class QStatusBar;
class QWidget;

namespace pm::qt {

// The width of a vertical scroll bar and the height of a status line, the
// same for every frame.
int scrollBarWidth();
int statusLineHeight();

// Shows the layer's scroll bar and reports what the user does with it as
// SB_ commands with the position: the arrows and the bar beside the slider
// as line and page steps (the slider stays where the program puts it), a
// drag as SB_SLIDERTRACK at each move and SB_SLIDERPOSITION where it ends,
// and SB_ENDSCROLL once the button is released. The wheel over it goes to
// `wheel`, as over the client.
class FrameScrollBar : public QScrollBar {
public:
    using Report = std::function<void(USHORT command, SHORT position)>;
    FrameScrollBar(Report report, std::function<void(QWheelEvent*)> wheel, QWidget* parent);

    void setState(const ScrollBarState& state);
    const ScrollBarState& state() const { return state_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void actionTaken(int action);

    Report report_;
    std::function<void(QWheelEvent*)> wheel_;
    ScrollBarState state_;
    bool reported_ = false;  // a command since the button went down
};

// A field of the status line. A class of its own, so that Qt asks the
// accessibility factory for it by its own name before Qt's own interface
// of a label could take it (accessible.cpp).
class StatusFieldLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// A status line below the client, without a size grip: one label per
// field, named for a screen reader by the field's name.
QStatusBar* makeStatusLine(QWidget* parent);
void setStatusFields(QStatusBar& line, const std::vector<StatusField>& fields);
void setStatusText(QStatusBar& line, USHORT field, const std::string& text);
// The label of a field, null for an unknown one.
QWidget* statusField(const QStatusBar& line, USHORT field);


}  // namespace pm::qt
