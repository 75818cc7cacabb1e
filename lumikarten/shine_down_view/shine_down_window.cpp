#include "lumikarten/shine_down_view/shine_down_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "common/filling_guard.h"
#include "common/number_text.h"
#include "common/screen_fit.h"
#include "lumikarten/config_view/configuration_summary.h"
#include "lumikarten/eval/histogram_plot.h"
#include "lumikarten/image/rendering.h"
#include "lumikarten/opener/window_opener.h"
#include "lumikarten/shine_down_view/decay_curve_plot.h"
#include "lumikarten/shine_down_view/plateau_line_plot.h"

namespace {

const QString kCaption = QStringLiteral("Lumikarten - Ausleuchtkurven");
// Fits a screen of 1366 × 768 with a title bar and a panel.
constexpr QSize kClientSize(1200, 700);
constexpr int kPanelSize = 330;
constexpr QRect kCurveRect(790, 36, 400, 300);
constexpr QPoint kHistogramOrigin(20, 650);
// The histogram's picture: the bars above the origin, the labels below it.
constexpr QRect kPlotArea(0, 440, 570, 250);
constexpr int kSummaryText = 1176;

QString numberText(float value) {
    return QString::fromStdString(summaryNumber(value));
}

}  // namespace

// The pictures: both panels, the histogram and the decay curve. Clicks pass
// through it to the window.
class ShineDownWindow::Canvas : public QWidget {
public:
    explicit Canvas(ShineDownWindow& window) : QWidget(&window), window_(window) {
        setObjectName(QStringLiteral("canvas"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int panel = 0; panel < ShineDownSession::kPanelCount; ++panel) {
            const QRect rect = panelRect(panel);
            painter.fillRect(rect, QColor(230, 230, 230));
            if (const ImageMatrix* image = window_.session_.panelImage(panel))
                drawInBox(*image, painter, rect.x(), rect.y(), rect.width(), rect.height());
        }
        painter.drawImage(kPlotArea.topLeft(), window_.plotPicture_);
        if (window_.plateau_)
            drawPlateauLine(painter, *window_.plateau_, kCurveRect);
        else
            drawDecayCurve(painter, window_.curve_ ? *window_.curve_ : DecayCurve{}, kCurveRect);
    }

private:
    ShineDownWindow& window_;
};

ShineDownWindow::ShineDownWindow(Configuration& configuration, WindowOpener& opener,
                                 QWidget* parent)
    : QDialog(parent), configuration_(configuration), session_(configuration), opener_(opener) {
    setWindowTitle(kCaption);
    buildControls();
    ScreenFit::adoptChildren(*this);
    showHistogram();
}

ShineDownWindow::~ShineDownWindow() = default;

QRect ShineDownWindow::panelRect(int panel) {
    return QRect(10 + 350 * panel, 66, kPanelSize, kPanelSize);
}


QString ShineDownWindow::curveText() const {
    return curveText_->text();
}

QString ShineDownWindow::curveHeading() const {
    return curveHeading_->text();
}

QLabel* ShineDownWindow::addLabel(const QString& caption, int x, int y, int w) {
    auto* l = new QLabel(caption, this);
    l->setGeometry(x, y, w, 20);
    return l;
}

QLineEdit* ShineDownWindow::addEdit(const QString& name, int x, int y) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setGeometry(x, y, 90, 24);
    return e;
}

QComboBox* ShineDownWindow::addMapList(const QString& name, int x, int y, int w) {
    auto* list = new QComboBox(this);
    list->setObjectName(name);
    list->setGeometry(x, y, w, 24);
    list->setMaxVisibleItems(20);
    for (const ShineDownMapEntry& entry : session_.maps())
        list->addItem(QString::fromStdString(entry.name));
    return list;
}

void ShineDownWindow::buildControls() {
    setFixedSize(kClientSize);
    canvas_ = new Canvas(*this);
    canvas_->setGeometry(QRect(QPoint(0, 0), kClientSize));

    const FillingGuard filling(filling_);
    buildPanelControls();
    buildCurveTexts();
    buildHistogramControls();
}

// Above each panel: its map and its display range.
void ShineDownWindow::buildPanelControls() {
    for (int panel = 0; panel < ShineDownSession::kPanelCount; ++panel) {
        const int x = panelRect(panel).x();
        QComboBox* list = addMapList(QStringLiteral("panelMap%1").arg(panel), x, 8, kPanelSize);
        list->setCurrentIndex(session_.panelMap(panel));
        panelLists_[std::size_t(panel)] = list;
        addLabel(QStringLiteral("Anzeige von:"), x, 38, 80);
        startEdits_[std::size_t(panel)] =
            addEdit(QStringLiteral("panelStart%1").arg(panel), x + 82, 36);
        addLabel(QStringLiteral("bis:"), x + 180, 38, 24);
        endEdits_[std::size_t(panel)] =
            addEdit(QStringLiteral("panelEnd%1").arg(panel), x + 206, 36);
        showPanelRange(panel);
        connect(list, &QComboBox::currentIndexChanged, this, [this, panel](int index) {
            if (filling_) return;
            session_.setPanelMap(panel, index);
            showPanelRange(panel);
            showCurveHeading();
            canvas_->update();
        });
        for (const bool start : {true, false}) {
            QLineEdit* field = start ? startEdits_[std::size_t(panel)] : endEdits_[std::size_t(panel)];
            connect(field, &QLineEdit::editingFinished, this, [this, panel, start, field] {
                const float value = float(parseTypedNumber(field->text().toStdString()));
                if (start ? session_.setDisplayStart(panel, value) : session_.setDisplayEnd(panel, value))
                    canvas_->update();
                showPanelRange(panel);
            });
        }
    }
}

// The clicked pixel's decay curve: its heading and its lines.
void ShineDownWindow::buildCurveTexts() {
    curveHeading_ = addLabel(QString(), kCurveRect.x(), 10, kCurveRect.width());
    curveHeading_->setObjectName(QStringLiteral("curveHeading"));
    curveText_ = new QLabel(this);
    curveText_->setObjectName(QStringLiteral("curveText"));
    curveText_->setTextFormat(Qt::PlainText);
    curveText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    curveText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    curveText_->setGeometry(kCurveRect.x(), kCurveRect.bottom() + 10, kCurveRect.width(), 300);
    curveText_->setText(QStringLiteral("Kein Bildpunkt gewählt."));
    showCurveHeading();
}

// The histogram's map and range, the distribution's moments, "Schließen".
void ShineDownWindow::buildHistogramControls() {
    addLabel(QStringLiteral("Histogramm:"), 10, 410, 80);
    histogramList_ = addMapList(QStringLiteral("histogramMap"), 92, 408, 360);
    histogramList_->setCurrentIndex(session_.histogramMap());
    addLabel(QStringLiteral("Anfang:"), 462, 410, 50);
    histogramStart_ = addEdit(QStringLiteral("histogramStart"), 512, 408);
    addLabel(QStringLiteral("Ende:"), 612, 410, 40);
    histogramEnd_ = addEdit(QStringLiteral("histogramEnd"), 652, 408);
    showHistogramRange();
    connect(histogramList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_) return;
        session_.setHistogramMap(index);
        showHistogramRange();
        showHistogram();
    });
    for (const bool start : {true, false}) {
        QLineEdit* field = start ? histogramStart_ : histogramEnd_;
        connect(field, &QLineEdit::editingFinished, this, [this, start, field] {
            const float value = float(parseTypedNumber(field->text().toStdString()));
            if (start ? session_.setHistogramStart(value) : session_.setHistogramEnd(value))
                showHistogram();
            showHistogramRange();
        });
    }
    auto text = [&](int id, int x, int y, int w) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("text%1").arg(id));
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(x, y, w, 18);
        plotTexts_[id] = l;
    };
    text(kSummaryText, 20, 678, 720);
    addLabel(QStringLiteral("Verteilungsmomente:"), 580, 442, 200);
    for (int k = 0; k < 8; ++k) text(1177 + k, 580, 464 + 20 * k, 205);

    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setGeometry(kClientSize.width() - 110, kClientSize.height() - 36, 100, 26);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

bool ShineDownWindow::chooseMap(int panel, const std::string& name) {
    const std::vector<ShineDownMapEntry>& maps = session_.maps();
    for (std::size_t k = 0; k < maps.size(); ++k) {
        if (maps[k].name != name) continue;
        QComboBox* list = panel < 0 ? histogramList_ : panelLists_[std::size_t(panel)];
        list->setCurrentIndex(int(k));  // its handler takes the choice over
        return true;
    }
    return false;
}

void ShineDownWindow::showPanelRange(int panel) {
    startEdits_[std::size_t(panel)]->setText(numberText(session_.displayStart(panel)));
    endEdits_[std::size_t(panel)]->setText(numberText(session_.displayEnd(panel)));
}

void ShineDownWindow::showHistogramRange() {
    histogramStart_->setText(numberText(session_.histogram().rangeStart));
    histogramEnd_->setText(numberText(session_.histogram().rangeEnd));
}

void ShineDownWindow::showHistogram() {
    if (plotPicture_.size() != kPlotArea.size())
        plotPicture_ = QImage(kPlotArea.size(), QImage::Format_ARGB32_Premultiplied);
    plotPicture_.fill(Qt::transparent);
    if (session_.histogramMap() >= 0) {
        QPainter painter(&plotPicture_);
        painter.translate(-kPlotArea.topLeft());
        drawHistogram(painter, session_.histogram(), kHistogramOrigin.x(), kHistogramOrigin.y(),
                      this, true, false, true);
    }
    canvas_->update();
}

void ShineDownWindow::setStaticText(int controlId, const std::string& text) {
    const auto found = plotTexts_.find(controlId);
    if (found != plotTexts_.end()) found->second->setText(QString::fromStdString(text));
}

bool ShineDownWindow::pixelAt(QPoint point, int& panel, QPoint& pixel) const {
    for (int k = 0; k < ShineDownSession::kPanelCount; ++k) {
        const QRect rect = panelRect(k);
        if (!rect.contains(point)) continue;
        const int entry = session_.panelMap(k);
        if (entry < 0) return false;
        const ImageMatrix& map = *session_.maps()[std::size_t(entry)].map;
        if (!map.hasPixels()) return false;
        const float scale = map.fitScale(float(rect.width()), float(rect.height()));
        const int column = boxToImage(point.x(), map.width, rect.width(), scale, rect.x());
        const int row = boxToImage(point.y(), map.height, rect.height(), scale, rect.y());
        // Points in the margins beside a centred map lie outside it.
        if (imageToBox(0, map.width, rect.width(), scale, rect.x()) > point.x() ||
            imageToBox(0, map.height, rect.height(), scale, rect.y()) > point.y() || column < 0 ||
            row < 0 || column >= map.width || row >= map.height)
            return false;
        panel = k;
        pixel = QPoint(column, row);
        return true;
    }
    return false;
}

void ShineDownWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    int panel = -1;
    QPoint pixel;
    if (!pixelAt(event->position().toPoint(), panel, pixel)) return;
    curve_.reset();
    plateau_.reset();
    if (session_.panelShowsPlateau(panel))
        plateau_ = session_.plateauLine(pixel.x(), pixel.y());
    else
        curve_ = session_.decayCurve(pixel.x(), pixel.y());
    clickedPlateau_ = session_.panelShowsPlateau(panel);
    showCurve();
}

void ShineDownWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    for (int panel = 0; panel < ShineDownSession::kPanelCount; ++panel) {
        if (!panelRect(panel).contains(point)) continue;
        const int entry = session_.panelMap(panel);
        if (entry < 0) return;
        // The viewer starts with the panel's display range, as the panel
        // shows the map: the maps' own ranges are 0 … 1 whatever they hold.
        // The map keeps its own range unless the viewer wrote another back.
        ImageMatrix& map = *session_.maps()[std::size_t(entry)].map;
        const float ownMinimum = map.displayMinimum, ownMaximum = map.displayMaximum;
        const float shownMinimum = session_.displayStart(panel);
        const float shownMaximum = session_.displayEnd(panel);
        map.displayMinimum = shownMinimum;
        map.displayMaximum = shownMaximum;
        opener_.openViewer(map, this);
        if (map.displayMinimum == shownMinimum && map.displayMaximum == shownMaximum) {
            map.displayMinimum = ownMinimum;
            map.displayMaximum = ownMaximum;
        }
        session_.mapsChanged();
        showHistogram();
        return;
    }
}

void ShineDownWindow::showCurve() {
    QStringList lines;
    if (plateau_) {
        lines << QStringLiteral("Bildpunkt: x = %1, y = %2").arg(plateau_->column + 1).arg(plateau_->row + 1);
        for (const std::string& line : plateauLineTexts(*plateau_))
            lines << QString::fromStdString(line);
    } else if (curve_) {
        for (const std::string& line : decayCurveTexts(*curve_))
            lines << QString::fromStdString(line);
    } else {
        lines << (clickedPlateau_.value_or(false)
                      ? QStringLiteral("Für diesen Bildpunkt gibt es keine Plateau-Gerade.")
                      : QStringLiteral("Für diesen Bildpunkt gibt es keine Ausleuchtkurve."));
    }
    curveText_->setText(lines.join(QLatin1Char('\n')));
    showCurveHeading();
    canvas_->update();
}

// What a click shows: the heading names the curve on screen, before the
// first click the kind the panels' maps lead to.
void ShineDownWindow::showCurveHeading() {
    bool plateau = clickedPlateau_.value_or(false);
    bool decay = clickedPlateau_ && !*clickedPlateau_;
    if (!clickedPlateau_) {
        for (int panel = 0; panel < ShineDownSession::kPanelCount; ++panel)
            (session_.panelShowsPlateau(panel) ? plateau : decay) = true;
    }
    curveHeading_->setText(plateau && decay
                               ? QStringLiteral("Ausleuchtkurve oder Plateau-Gerade des Bildpunkts (Klick in ein Bild):")
                           : plateau ? QStringLiteral("Plateau-Gerade des Bildpunkts (Klick in ein Bild):")
                                     : QStringLiteral("Ausleuchtkurve des Bildpunkts (Klick in ein Bild):"));
}
