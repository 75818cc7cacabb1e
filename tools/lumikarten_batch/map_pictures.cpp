#include "tools/lumikarten_batch/map_pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtGlobal>
#include <clocale>
#include <cstdio>
#include <memory>

#include "lumikarten/eval/histogram_plot.h"
#include "lumikarten/eval/plot_painting.h"
#include "lumikarten/eval/static_text_sink.h"
#include "lumikarten/grains/grain_picture.h"
#include "lumikarten/image/colour_scale.h"
#include "lumikarten/image/rendering.h"

namespace {

// The plot's place in the picture and the columns of the texts beside it,
// as the evaluation window arranges them.
constexpr int kPictureWidth = 910;
constexpr int kPlotLeft = 20;  // x0 of drawHistogram
constexpr int kPlotTop = 40;   // upper edge of the bars
constexpr int kStatisticsLeft = 562;
constexpr int kFitLeft = 762;
constexpr int kLineHeight = 15;

// Text drawing needs a QGuiApplication; the tool has none, so one is made
// for the picture on the offscreen platform, whatever display there is.
std::unique_ptr<QGuiApplication> guiForFonts() {
    if (QGuiApplication::instance() != nullptr) return nullptr;
    static int argc = 3;
    static char program[] = "lumikarten-batch", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {program, option, platform, nullptr};
    // Qt's notes about the environment (no runtime folder and the like) are
    // no business of the tool's user.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "lumikarten-batch: %s\n", text.toLocal8Bit().constData());
    });
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    // Qt takes the user's locale for the C library; the tool's own number
    // texts are written with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    return application;
}

}  // namespace

bool writeMapPicture(const ImageMatrix& map, const std::string& path, float minimum,
                     float maximum) {
    if (map.width <= 0 || map.height <= 0 || !map.hasPixels()) return false;
    QImage picture(map.width, map.height, QImage::Format_RGB32);
    const bool useFalseColour = map.falseColour();
    for (int y = 0; y < map.height; ++y) {
        const float* values = map.rows[y];
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < map.width; ++x) {
            const Rgb colour =
                valueToColour(values[x], minimum, maximum, RenderMode::Greyscale, useFalseColour);
            line[x] = qRgb(colour.red, colour.green, colour.blue);
        }
    }
    return picture.save(QString::fromStdString(path), "PNG");
}

std::string histogramPlotPng(const Histogram& histogram, const std::string& title) {
    const std::unique_ptr<QGuiApplication> application = guiForFonts();
    // The window's dialog font, which Liberation Sans matches in its metrics.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

    const int plotBottom = kPlotTop + histogram.plotHeight;
    const int height = plotBottom + 58;
    QImage picture(kPictureWidth, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    StaticTextMap texts;
    {
        QPainter painter(&picture);
        painter.setFont(plot::font(12));
        painter.setPen(Qt::black);
        plot::text(painter, kPlotLeft - 10, 10, title);
        drawHistogram(painter, histogram, kPlotLeft, plotBottom, &texts, true, true, true);
        painter.setFont(plot::font(12));
        painter.setPen(Qt::black);
        plot::text(painter, kPlotLeft - 10, plotBottom + 34, texts.text(1176));
        for (int k = 0; k < 8; ++k)
            plot::text(painter, kStatisticsLeft, kPlotTop + kLineHeight * k, texts.text(1177 + k));
        for (int k = 0; k < 5; ++k)
            plot::text(painter, kFitLeft, kPlotTop + kLineHeight * k, texts.text(1185 + k));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return {};
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

bool writeGrainPicture(const ImageMatrix& image, float offset, const GrainMap& grains,
                       const std::string& path) {
    const std::unique_ptr<QGuiApplication> application = guiForFonts();
    const QImage picture =
        grainPicture(image, offset, grains, grainPictureScale(image.width), true);
    return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}
