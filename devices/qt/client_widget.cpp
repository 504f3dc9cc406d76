/*
 * Pixels come in through present(), which keeps the surface's address and at most notes the
 * changed area. Later paintEvent() has syncImage() bring image_ up to date and draws from it, with
 * the cursor inverted on top. Input goes the other way: Qt's events become InputEvents, pointer
 * positions with y turned over, and are queued on the device. The screen reader's part works on
 * its own copy of the text, in which an offset counts one more place per line for the line end.
 * The surface must outlive its use here, as it is not copied when presented.
 */
#include "devices/qt/client_widget.h"

#include "devices/qt/codepage.h"
#include "devices/qt/coordinates.h"
#include "devices/qt/keys.h"
#include "devices/qt/qt_device.h"
#include "devices/qt/surface_image.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QWheelEvent>

namespace pm::qt {

ClientWidget::ClientWidget(QtDevice& device, HWND frame, QWidget* parent)
    : QWidget(parent), device_(device), frame_(frame)
{
    // paintEvent() covers each pixel itself, with the picture or with white, so Qt need not erase
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    connect(&flashTimer_, &QTimer::timeout, this, [this] {
        cursorOn_ = !cursorOn_;
        update(cursorRect());
    });
}

void ClientWidget::holdUntilPresent()
{
    if (updatesEnabled())
        setUpdatesEnabled(false);
}

void ClientWidget::release()
{
    // Enabling updates again makes Qt schedule a repaint of the whole widget, so it is done only
    // after a hold.
    if (!updatesEnabled())
        setUpdatesEnabled(true);
}

void ClientWidget::present(const Surface& surface, const RECTL& dirty)
{
    release();
    surface_ = &surface;
    // image_ keeps its old size until the next paint. If the sizes still differ then, syncImage()
    // makes the whole image anew, so the whole widget is repainted.
    if (image_.width() != surface.width || image_.height() != surface.height) {
        update();
        return;
    }
    // In a surface 400 high, yBottom 0 and yTop 16 become Qt's y 384 and height 16. The cut to the
    // image keeps the later copy inside its bounds.
    const QRect area = qtRectInClient(dirty, surface.height) & image_.rect();
    unsynced_ += area;
    update(area);
}

void ClientWidget::setCellCursor(bool exists, const RECTL& cell, bool visible)
{
    // The old cell is repainted before the fields change and the new one after. With the second
    // call alone, a cursor that moved would leave its inverted cell behind.
    update(cursorRect());
    cursorExists_ = exists;
    cursorCell_ = cell;
    cursorVisible_ = visible;
    // A moved or newly shown cursor starts in its inverted phase, so
    // that it is seen at once where it went.
    cursorOn_ = true;
    // Qt's flash time is a whole on and off period, so the timer runs at half of it: 1000 ms gives
    // a flip every 500 ms. At zero or less the timer stays off and the cursor is steady, since
    // cursorOn_ was just set.
    const int flashTime = QApplication::cursorFlashTime();
    if (exists && visible && flashTime > 0)
        flashTimer_.start(flashTime / 2);
    else
        flashTimer_.stop();
    update(cursorRect());
}

bool ClientWidget::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (opensMenu(*static_cast<QKeyEvent*>(event)))
            return true;
        // Every key goes to the program, Tab and Backtab included, which
        // a widget would otherwise take for moving the focus.
        const bool release = event->type() == QEvent::KeyRelease;
        if (auto key = translateKey(*static_cast<QKeyEvent*>(event), release, frame_))
            device_.queue(*key);
        // A key that translateKey() gives nothing for is accepted too, so that it does not go on
        // to the parent widget.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ClientWidget::paintEvent(QPaintEvent* event)
{
    // This comes first, because the uncovered area and the drawing below both depend on the
    // image's present size.
    syncImage();
    QPainter painter(this);
    const QRect area = event->rect();
    // White only where the program's picture does not reach.
    for (const QRect& uncovered : QRegion(area).subtracted(image_.rect()))
        painter.fillRect(uncovered, Qt::white);
    painter.drawImage(area.topLeft(), image_, area);
    if (cursorExists_ && cursorVisible_ && cursorOn_) {
        // This mode inverts what is already there and ignores the colour. It relies on the picture
        // having just been drawn afresh under the cursor.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(cursorRect() & area, Qt::black);
    }
}

void ClientWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        queuePointer(InputEvent::Kind::Button1Down, *event);
}

// Qt keeps giving the widget the pointer while a button is held, wherever
// it goes: the layer hands what happens outside the client to a capture.
void ClientWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        queuePointer(InputEvent::Kind::Button1Up, *event);
}

void ClientWidget::mouseMoveEvent(QMouseEvent* event) { queuePointer(InputEvent::Kind::MouseMove, *event); }

void ClientWidget::wheelEvent(QWheelEvent* event)
{
    // With 120 units to a step, three turns of 50 make 150: one notch is sent and 30 stay for the
    // next event. Division cuts toward zero, so turning back works alike, with -150 giving -1 and
    // leaving -30.
    wheelTurn_ += event->angleDelta().y();
    const int notches = wheelTurn_ / QWheelEvent::DefaultDeltasPerStep;
    wheelTurn_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) {
        InputEvent wheel;
        wheel.kind = InputEvent::Kind::Wheel;
        wheel.frame = frame_;
        wheel.y = notches;
        device_.queue(wheel);
    }
    event->accept();
}

void ClientWidget::syncImage()
{
    if (!surface_)
        return;
    if (image_.width() != surface_->width || image_.height() != surface_->height) {
        image_ = imageOfSurface(*surface_);
    } else {
        for (const QRect& area : unsynced_)
            copySurface(*surface_, image_, area);
    }
    // An image made anew already holds the noted areas, so they are dropped in either case.
    unsynced_ = {};
}

// False lets the key go to the program: any key but a plain F10, and F10 itself when the frame has
// no menu to open.
bool ClientWidget::opensMenu(const QKeyEvent& key)
{
    auto* bar = window()->findChild<QMenuBar*>();
    if (key.key() != Qt::Key_F10 || key.modifiers() != Qt::NoModifier || !bar || bar->actions().isEmpty())
        return false;
    // Only the press opens the menu, but the release is taken as well, so that the program does
    // not get a release without its press.
    if (key.type() == QEvent::KeyPress)
        bar->setActiveAction(bar->actions().front());
    return true;
}

// Without a cursor the rectangle is null, and updating it does nothing.
QRect ClientWidget::cursorRect() const
{
    return cursorExists_ ? qtRectInClient(cursorCell_, clientHeight()) : QRect();
}

void ClientWidget::queuePointer(InputEvent::Kind kind, const QMouseEvent& event)
{
    InputEvent pointer;
    pointer.kind = kind;
    pointer.frame = frame_;
    // In a client 400 high, Qt's y 0 becomes 399 and 399 becomes 0. A pointer dragged below the
    // client, say to 410, gives -11.
    QPoint point = layerPointInClient(event.position().toPoint(), clientHeight());
    pointer.x = point.x();
    pointer.y = point.y();
    const Qt::KeyboardModifiers held = event.modifiers();
    pointer.fs = static_cast<USHORT>((held & Qt::ShiftModifier ? KC_SHIFT : 0) |
                                     (held & Qt::ControlModifier ? KC_CTRL : 0) | (held & Qt::AltModifier ? KC_ALT : 0));
    device_.queue(pointer);
}

// ---------------------------------------------------------------------------
// What a screen reader reads
// ---------------------------------------------------------------------------

namespace {

// The first line stands for all: the offset arithmetic here takes every line to be equally wide.
std::size_t widthOf(const AccessibleText& text) { return text.lines.empty() ? 0 : text.lines.front().size(); }

}  // namespace

// The old width is read before the text is replaced, because removed text was laid out in lines of
// that width and inserted text in lines of the new one. The events go out last, so a screen reader
// that asks back on one finds the new text.
void ClientWidget::tellScreenReader(const AccessibleText& text, const AccessibleChanges& changes)
{
    const std::size_t wasWidth = widthOf(screenReaderText_);
    screenReaderText_ = text;
    screenText_.clear();
    for (const std::string& line : text.lines)
        (screenText_ += fromScreenText(line)) += QChar('\n');
    for (const TextChange& change : changes.text) {
        QAccessibleTextUpdateEvent update(this, change.offset, fromScreenText(change.removed, change.offset, wasWidth),
                                          fromScreenText(change.inserted, change.offset, widthOf(text)));
        QAccessible::updateAccessibility(&update);
    }
    if (changes.selectionChanged) {
        // One range covers all runs, from the start of the first to the end of the last: runs at 5
        // (length 3) and 20 (length 4) give 5 to 24. No runs give -1 for both ends.
        const auto& runs = text.selection;
        QAccessibleTextSelectionEvent selection(this, runs.empty() ? -1 : runs.front().offset,
                                                runs.empty() ? -1 : runs.back().offset + runs.back().length);
        QAccessible::updateAccessibility(&selection);
    }
    if (changes.descriptionChanged) {
        QAccessibleEvent description(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }
    if (changes.caretMoved) {
        QAccessibleTextCursorEvent caret(this, text.caret);
        QAccessible::updateAccessibility(&caret);
    }
}

QString ClientWidget::caretDescription() const { return fromScreenText(screenReaderText_.caretDescription); }

QRect ClientWidget::cellRectOfOffset(int offset) const
{
    const AccessibleText& t = screenReaderText_;
    if (t.lines.empty() || offset < 0)
        return {};
    // The line end takes a place of its own. With 80 cells the width is 81: offset 165 is row 2,
    // column 3, and offset 80 is the first line's end, which has no cell.
    const int width = static_cast<int>(t.lines.front().size()) + 1;
    const int row = offset / width;
    const int column = offset % width;
    if (row >= static_cast<int>(t.lines.size()) || column == width - 1)
        return {};
    return QRect(column * t.cellWidth, t.top + row * t.cellHeight, t.cellWidth, t.cellHeight);
}

int ClientWidget::offsetAtPoint(QPoint point) const
{
    const AccessibleText& t = screenReaderText_;
    // Negative distances are refused before dividing, since division cuts toward zero and x = -3
    // would otherwise count as column 0.
    if (t.lines.empty() || t.cellWidth <= 0 || t.cellHeight <= 0 || point.x() < 0 || point.y() < t.top)
        return -1;
    const int columns = static_cast<int>(t.lines.front().size());
    const int row = (point.y() - t.top) / t.cellHeight;
    const int column = point.x() / t.cellWidth;
    if (row >= static_cast<int>(t.lines.size()) || column >= columns)
        return -1;
    // The inverse of cellRectOfOffset(): row 2, column 3 of 80 columns is 2 * 81 + 3 = 165.
    return row * (columns + 1) + column;
}

// Press and release are queued at the same point, the cell's centre in the layer's coordinates. A
// line end or an offset outside the text clicks nothing.
void ClientWidget::clickTextOffset(int offset)
{
    const QRect cell = cellRectOfOffset(offset);
    if (cell.isNull())
        return;
    InputEvent click;
    click.frame = frame_;
    const QPoint point = layerPointInClient(cell.center(), clientHeight());
    click.x = point.x();
    click.y = point.y();
    click.kind = InputEvent::Kind::Button1Down;
    device_.queue(click);
    click.kind = InputEvent::Kind::Button1Up;
    device_.queue(click);
}

}  // namespace pm::qt
