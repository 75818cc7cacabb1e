#include "lumikarten/eval/pixel_info_panel.h"

#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>

#include "common/control_id.h"
#include "common/dialog_units.h"
#include "lumikarten/eval/pixel_curve_plot.h"

PixelInfoPanel::PixelInfoPanel(PixelCurve curve, int yMode, QWidget* parent)
    : QFrame(parent), curve_(std::move(curve)), yMode_(yMode) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    const DialogUnits units;
    setFixedSize(units.size(227, 257));

    auto* frame = new QGroupBox(this);
    units.place(frame, 5, 180, 220, 75);
    const struct {
        int id;
        const char* text;
        int x, y;
    } statics[] = {{1226, "Position", 5, 5},         {1227, "ED:  ", 10, 190},
                   {1231, "r²: ", 10, 205},          {1232, "Zyklen:", 10, 220},
                   {1230, "Parameter [0]:", 120, 190}, {1233, "Parameter [1]:", 120, 200},
                   {1234, "Parameter [2]:", 120, 210}, {1236, "Parameter [3]:", 120, 220},
                   {1237, "Parameter [4]:", 120, 230}};
    for (const auto& s : statics) {
        auto* label = withControlId(new QLabel(QString::fromUtf8(s.text), this), s.id);
        label->setTextFormat(Qt::PlainText);
        units.place(label, s.x, s.y, s.x < 100 ? 105 : 100, 9);
        texts_[s.id] = label;
    }

    // Why a result is missing, on the free line at the foot of the frame.
    auto* note = new QLabel(this);
    note->setObjectName(QStringLiteral("note"));
    note->setTextFormat(Qt::PlainText);
    units.place(note, 10, 241, 212, 9);
    texts_[kPixelCurveNote] = note;

    picture_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    picture_.fill(Qt::transparent);
    QPainter painter(&picture_);
    drawPixelCurve(painter, curve_, kCurveRect.x(), kCurveRect.y(), kCurveRect.width(),
                   kCurveRect.height(), yMode_, this);
}

void PixelInfoPanel::setStaticText(int controlId, const std::string& text) {
    const auto found = texts_.find(controlId);
    if (found != texts_.end()) found->second->setText(QString::fromStdString(text));
}

void PixelInfoPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

void PixelInfoPanel::mousePressEvent(QMouseEvent* event) {
    // Ignored events travel on to the parent: a right click closes the panel there.
    if (event->button() == Qt::RightButton) {
        event->ignore();
        return;
    }
    pressedSinceOpened_ = true;
    event->accept();
}

void PixelInfoPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of a double click on a map opened this panel under the
    // mouse, so the second one lands here: it belongs to the map below.
    if (!pressedSinceOpened_) {
        event->ignore();
        return;
    }
    mousePressEvent(event);
}
