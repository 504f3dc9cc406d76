// The Device defaults, the installed device and the layer's one state record.
#include "platform/device.h"

#include "layer/layer.h"

namespace pm {

namespace {

InputEvent answerEvent(InputEvent::Kind kind, ULONG id)
{
    InputEvent event;
    event.kind = kind;
    event.id = id;
    return event;
}

}  // namespace

ULONG defaultBoxButton(ULONG style)
{
    if (style & MB_YESNO)
        return (style & MB_DEFBUTTON2) ? MBID_NO : MBID_YES;
    if ((style & MB_OKCANCEL) && (style & MB_DEFBUTTON2))
        return MBID_CANCEL;
    return MBID_OK;
}

ULONG boxWayOut(ULONG style)
{
    switch (style & 0x000F) {
    case MB_OKCANCEL: return MBID_CANCEL;
    case MB_YESNO: return MBID_NO;
    default: return MBID_OK;
    }
}

InputEvent escapeKey(HWND dialog)
{
    InputEvent key;
    key.kind = InputEvent::Kind::Key;
    key.frame = dialog;
    key.fs = KC_VIRTUALKEY;
    key.vk = VK_ESC;
    return key;
}

void Device::beginMessageBox(const MessageBoxRequest& request)
{
    pendingAnswer_ = answerEvent(InputEvent::Kind::BoxAnswer, defaultBoxButton(request.style));
}

void Device::beginFontDialog(const FontDialogRequest& request)
{
    (void)request;
    pendingAnswer_ = answerEvent(InputEvent::Kind::FontAnswer, static_cast<ULONG>(DID_CANCEL));
}

void Device::beginFileDialog(const FileDialogRequest& request)
{
    (void)request;
    pendingAnswer_ = answerEvent(InputEvent::Kind::FileAnswer, static_cast<ULONG>(DID_CANCEL));
}

void Device::showDialog(HWND dialog)
{
    pendingAnswer_ = escapeKey(dialog);
}

std::optional<InputEvent> Device::nextEvent(bool wait)
{
    (void)wait;
    std::optional<InputEvent> answer = std::move(pendingAnswer_);
    pendingAnswer_.reset();
    return answer;
}

void installDevice(Device* device)
{
    layer::layerState().installed = device;
}

Device& device()
{
    layer::LayerState& st = layer::layerState();
    return st.installed ? *st.installed : st.fallbackDevice;
}

namespace layer {

namespace {
// Made on first use, so that no order of static initialisation can find it
// missing.
std::unique_ptr<LayerState>& stateHolder()
{
    static std::unique_ptr<LayerState> state = std::make_unique<LayerState>();
    return state;
}
}  // namespace

LayerState& layerState() { return *stateHolder(); }

void resetLayerState()
{
    {
        auto changing = changingWindows();
        stateHolder() = std::make_unique<LayerState>();
    }
    clearThreadError();
}

LONG copyText(const std::string& text, LONG size, char* buffer)
{
    if (size <= 0 || !buffer)
        return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    text.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<LONG>(n);
}

}  // namespace layer
}  // namespace pm

// The device may still hold back what the program presented (the wait
// pointer among it) until the events next run: before a long piece of work
// the program asks for all of it to be shown.
void showBeforeLongWork() { pm::device().showAll(); }
