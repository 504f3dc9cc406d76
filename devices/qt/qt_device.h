// The real window: the layer's device on Qt 6 Widgets.
//
// Each frame is a top-level widget holding one client widget, which shows a
// copy of the client's surface, one surface pixel to one of the widget's,
// and draws the flashing cell cursor over it. The device itself scales
// nothing: on a high-density screen Qt draws each of the widget's pixels
// as a square of whole screen pixels (the entry point asks for whole factors).
// What the user does is translated into InputEvents and queued until the
// layer asks for them; boxes and dialogs are opened application-modal
// without blocking and report their answer through the same queue.
//
// A QApplication must exist before the device is made, and outlive it.
#pragma once

#include "devices/qt/window_manager.h"
#include "platform/device.h"

#include <QAccessible>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>

namespace pm::qt {

class DialogWindow;
class FrameWindow;
class HelpWindow;

class QtDevice : public Device {
public:
    QtDevice();
    ~QtDevice() override;
    QtDevice(const QtDevice&) = delete;
    QtDevice& operator=(const QtDevice&) = delete;

    LONG screenWidth() const override;
    LONG screenHeight() const override;
    FrameDecoration decoration() const override;
    FrameRect proposedFramePos() const override;

    void createFrame(HWND frame, const std::string& title) override;
    void destroyFrame(HWND frame) override;
    void setTitle(HWND frame, const std::string& title) override;
    void setFrameGeometry(HWND frame, const FrameRect& rect, FrameState state, const FrameRect& normal) override;
    void showFrame(HWND frame, bool visible) override;
    void activateFrame(HWND frame) override;
    void setMenu(HWND frame, const std::vector<MenuItem>& bar) override;
    void setIcon(HWND frame, const IconImage& icon) override;

    void presentClient(HWND frame, const Surface& surface, const RECTL& dirty) override;
    void showAll() override;

    void setCursor(HWND frame, bool exists, const RECTL& cell, bool visible) override;
    void setPointer(PointerShape shape) override;
    void beep(ULONG style) override;

    void beginMessageBox(const MessageBoxRequest& request) override;
    void beginFontDialog(const FontDialogRequest& request) override;
    void beginFileDialog(const FileDialogRequest& request) override;
    bool createDialog(const DialogRequest& request) override;
    void setDialogText(HWND dialog, const std::string& title) override;
    void showDialog(HWND dialog) override;
    void destroyDialog(HWND dialog, ULONG result) override;

    // Dialogs with controls, and beside their owner: a window of its own,
    // transient for the owner's frame, so that it stays above it without
    // taking any of the frame's room (the frame still fits whole cells).
    DialogUnits dialogUnits() const override;
    void updateControl(HWND dialog, const DialogControl& control) override;
    void showDialogModeless(HWND dialog) override;
    void hideDialog(HWND dialog, ULONG result) override;
    void placeDialog(HWND dialog, const FrameRect& rect) override;
    void focusControl(HWND dialog, HWND control) override;

    void showHelp(HWND instance, const HelpRequest& request) override;
    void endHelp(HWND instance) override;

    // Frame controls and the clipboard (device_controls.cpp)
    void setScrollBar(HWND frame, const ScrollBarState& state) override;
    void setStatusLine(HWND frame, const std::vector<StatusField>& fields) override;
    void setStatusText(HWND frame, USHORT field, const std::string& text) override;
    void setMenuItemState(HWND frame, USHORT id, bool checked, bool disabled) override;
    void offerClipboard(const ClipboardOffer& offer) override;
    std::vector<std::string> clipboardTypes() override;
    std::optional<std::string> clipboardData(const std::string& type) override;

    // A screen reader listens while Qt's accessibility is active (an
    // assistive technology on the accessibility bus asked for it).
    bool screenReaderListens() const override;
    void tellScreenReader(HWND frame, const AccessibleText& text, const AccessibleChanges& changes) override;

    std::optional<InputEvent> nextEvent(bool wait) override;
    // Qt's loop blocks for input; a post from another thread wakes it with
    // an event of Qt's own, which Qt's queue takes from any thread.
    bool blocksForInput() const override { return true; }
    void wake() override;

    // --- For the widgets ---------------------------------------------------
    void queue(const InputEvent& event) { queue_.push_back(event); }
    // The frame's widget moved, was sized or changed state, and has come to
    // rest; tells the layer unless this is the geometry the layer itself
    // asked for.
    void frameSettled(FrameWindow& window);

    // One conversion between the layer's frame rectangles (lower-left screen
    // origin, decoration included) and Qt's geometry of a top-level widget
    // (top-left origin, the window manager's decoration excluded).
    QRect widgetGeometryOf(const FrameRect& rect) const;
    FrameRect frameRectOf(const QRect& widgetGeometry) const;

private:
    FrameWindow* window(HWND frame) const;
    QWidget* ownerWidget(HWND owner) const;
    void keepModalAbove();
    void openModal(QWidget* modal);
    void modalFinished(HWND owner, const InputEvent& answer);
    void applyPointer();
    DialogWindow* dialogWindow(HWND dialog) const;

    std::map<HWND, std::unique_ptr<FrameWindow>> frames_;
    std::map<HWND, QPointer<DialogWindow>> dialogs_;
    std::map<HWND, std::unique_ptr<HelpWindow>> helpWindows_;
    std::deque<InputEvent> queue_;
    QPointer<QWidget> modal_;         // the open box or dialog
    QPointer<QWidget> finishedModal_; // closed; deleted outside its own signal
    bool waitPointer_ = false;  // what Qt shows
    bool waitWanted_ = false;   // what the layer last asked for
    QTimer pointerTimer_;       // hands it over when the events next run
    QObject wakeTarget_;        // receives the wakes, on the loop's thread
    bool woken_ = false;
    // Wakes the layer when a screen reader starts listening, so that it is
    // told what the clients show without waiting for input.
    struct ScreenReaderWatch : QAccessible::ActivationObserver {
        QtDevice* device = nullptr;
        void accessibilityActiveChanged(bool active) override
        {
            if (active)
                device->wake();
        }
    } screenReaderWatch_;
    FrameExtents extents() const;

    std::optional<FrameExtents> extents_;  // the window manager's answer
    mutable FrameExtents measured_;        // otherwise, from a shown frame

    void watchClipboard();
    void forgetClipboard();
    bool offered_ = false;               // the desktop's clipboard holds the program's offer
    QPointer<QMimeData> offeredData_;    // that offer, Qt's once given
};

}  // namespace pm::qt
