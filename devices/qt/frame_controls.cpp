#include "devices/qt/frame_controls.h"

#include "devices/qt/codepage.h"

#include <QApplication>
#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStyle>

#include <cmath>

namespace pm::qt {

namespace {

constexpr const char* FIELD_ID = "quarnixField";

// Qt's slider share is pageStep / (range + pageStep); the layer's is
// visible / total.
int pageStepOf(const ScrollBarState& state)
{
    const double range = static_cast<double>(state.last) - state.first;
    if (state.visible == 0 || state.total == 0 || range <= 0)
        return 1;
    if (state.visible >= state.total)
        return 1 << 24;
    const double step = state.visible * range / (static_cast<double>(state.total) - state.visible);
    return static_cast<int>(std::clamp(std::lround(step), 1L, 1L << 24));
}

}  // namespace

int scrollBarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

int statusLineHeight()
{
    static const int height = [] {
        QStatusBar probe;
        probe.setSizeGripEnabled(false);
        probe.addWidget(new QLabel(QStringLiteral("0")));
        return probe.sizeHint().height();
    }();
    return height;
}

FrameScrollBar::FrameScrollBar(Report report, std::function<void(QWheelEvent*)> wheel, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent), report_(std::move(report)), wheel_(std::move(wheel))
{
    // The keys belong to the client.
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(scrollBarWidth());
    setState({});
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { actionTaken(action); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        report_(SB_SLIDERPOSITION, static_cast<SHORT>(sliderPosition()));
        reported_ = true;
    });
}

void FrameScrollBar::setState(const ScrollBarState& state)
{
    state_ = state;
    setEnabled(state.first != state.last);
    setRange(state.first, state.last);
    setPageStep(pageStepOf(state));
    setSingleStep(1);
    // A slider the user holds stays under the pointer.
    if (!isSliderDown())
        setValue(state.position);
}

// Qt has moved the slider for the step when this is called; a step puts it
// back, since the program decides where the view goes.
void FrameScrollBar::actionTaken(int action)
{
    USHORT command = 0;
    switch (action) {
    case SliderSingleStepSub: command = SB_LINEUP; break;
    case SliderSingleStepAdd: command = SB_LINEDOWN; break;
    case SliderPageStepSub: command = SB_PAGEUP; break;
    case SliderPageStepAdd: command = SB_PAGEDOWN; break;
    case SliderMove:
        report_(SB_SLIDERTRACK, static_cast<SHORT>(sliderPosition()));
        reported_ = true;
        return;
    default:
        setSliderPosition(state_.position);
        return;
    }
    setSliderPosition(state_.position);
    report_(command, state_.position);
    reported_ = true;
}

void FrameScrollBar::mousePressEvent(QMouseEvent* event)
{
    reported_ = false;
    QScrollBar::mousePressEvent(event);
}

void FrameScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollBar::mouseReleaseEvent(event);
    if (reported_)
        report_(SB_ENDSCROLL, static_cast<SHORT>(sliderPosition()));
    reported_ = false;
}

void FrameScrollBar::wheelEvent(QWheelEvent* event) { wheel_(event); }

QStatusBar* makeStatusLine(QWidget* parent)
{
    auto* line = new QStatusBar(parent);
    line->setSizeGripEnabled(false);
    line->setFixedHeight(statusLineHeight());
    return line;
}

void setStatusFields(QStatusBar& line, const std::vector<StatusField>& fields)
{
    for (QLabel* label : line.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->property(FIELD_ID).isValid()) {
            line.removeWidget(label);
            delete label;
        }
    }
    for (const StatusField& field : fields) {
        auto* label = new StatusFieldLabel(fromResourceText(field.text));
        label->setTextFormat(Qt::PlainText);
        label->setProperty(FIELD_ID, static_cast<int>(field.id));
        label->setAccessibleName(fromProgramText(field.name));
        if (field.width > 0) {
            label->setMinimumWidth(field.width * label->fontMetrics().averageCharWidth());
        } else {
            // A field without a width is as wide as its text when there is
            // room and gives way first when there is not: cut at its end, it
            // never pushes the others into each other.
            label->setMinimumWidth(1);
        }
        line.addWidget(label);
    }
}

QWidget* statusField(const QStatusBar& line, USHORT field)
{
    for (QLabel* label : line.findChildren<QLabel*>()) {
        const QVariant id = label->property(FIELD_ID);
        if (id.isValid() && id.toInt() == field)
            return label;
    }
    return nullptr;
}

void setStatusText(QStatusBar& line, USHORT field, const std::string& text)
{
    auto* label = qobject_cast<QLabel*>(statusField(line, field));
    if (!label)
        return;
    const QString was = label->text();
    label->setText(fromResourceText(text));
    // A screen reader that reads the field hears of its new text.
    QAccessibleTextUpdateEvent update(label, 0, was, label->text());
    QAccessible::updateAccessibility(&update);
}

}  // namespace pm::qt
