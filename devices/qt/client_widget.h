// The client widget of a frame: shows a copy of the client's surface, one
// surface pixel to one of the widget's, draws the flashing cell cursor over
// it, and turns keys, the pointer and the wheel into InputEvents.
#pragma once

#include "platform/device.h"

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;

namespace pm::qt {

class QtDevice;

// A class of Qt's own (Q_OBJECT), so that the accessibility factory is
// asked for it by its name (accessible.cpp).
class ClientWidget : public QWidget {
    Q_OBJECT
public:
    ClientWidget(QtDevice& device, HWND frame, QWidget* parent);

    // After the program resized the client, what Qt would show until the
    // program has painted is the old picture at the new size: one redraw of
    // the whole window more on the way to the new page. The client is held
    // until the program presents its page, or until the layer waits for
    // events and so has nothing left to paint.
    void holdUntilPresent();
    void release();

    // The presented pixels are copied from the layer's surface when Qt
    // paints, not here: a picture presented and replaced before the window
    // is next drawn (the erased client of a new frame, at the size it has
    // before the program fits it to its page) costs nothing.
    void present(const Surface& surface, const RECTL& dirty);

    void setCellCursor(bool exists, const RECTL& cell, bool visible);

    // --- What a screen reader reads (client_accessible.cpp) -------------
    // Keeps what the layer tells and sends a screen reader the events of
    // what changed.
    void tellScreenReader(const AccessibleText& text, const AccessibleChanges& changes);
    const AccessibleText& screenReaderText() const { return screenReaderText_; }
    // The lines as one text, each followed by a line end, in the glyphs
    // the cells show.
    const QString& screenText() const { return screenText_; }
    QString caretDescription() const;
    // The cell of an offset of that text, in the widget's coordinates;
    // null for a line end or outside the text. And the offset of the cell
    // at a point, -1 outside the lines.
    QRect cellRectOfOffset(int offset) const;
    int offsetAtPoint(QPoint point) const;
    // Clicks the cell of an offset, as a person would to put the cursor
    // there.
    void clickTextOffset(int offset);

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

    // The program shows the focus with its cursor; Qt's own handling would
    // redraw the whole client at every change of focus.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Whole notches only: a fine-grained wheel adds its small steps up
    // first. The horizontal wheel does nothing.
    void wheelEvent(QWheelEvent* event) override;

private:
    // The layer's client height, by which its coordinates are turned over.
    int clientHeight() const { return surface_ && surface_->height > 0 ? surface_->height : height(); }
    void syncImage();
    // F10 opens the frame's first menu, as the window system's own key:
    // the program never sees it.
    bool opensMenu(const QKeyEvent& key);
    QRect cursorRect() const;
    void queuePointer(InputEvent::Kind kind, const QMouseEvent& event);

    QtDevice& device_;
    HWND frame_;
    const Surface* surface_ = nullptr;  // the layer's, until the frame goes
    QImage image_;                      // what Qt draws from
    QRegion unsynced_;                  // presented, not yet in image_
    bool cursorExists_ = false;
    bool cursorVisible_ = false;
    bool cursorOn_ = false;
    RECTL cursorCell_{0, 0, 0, 0};
    QTimer flashTimer_;
    int wheelTurn_ = 0;  // eighths of a degree not yet a whole notch
    AccessibleText screenReaderText_;
    QString screenText_;
};

}  // namespace pm::qt
