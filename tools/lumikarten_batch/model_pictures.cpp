#include "tools/lumikarten_batch/model_pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QtGlobal>
#include <clocale>
#include <cstdio>
#include <memory>

namespace {

// Text drawing needs a QGuiApplication; the tool has none, so one is made
// on the offscreen platform for the picture (as for the histogram picture).
std::unique_ptr<QGuiApplication> guiForFonts() {
    if (QGuiApplication::instance() != nullptr) return nullptr;
    static int argc = 3;
    static char program[] = "lumikarten-batch", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {program, option, platform, nullptr};
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "lumikarten-batch: %s\n", text.toLocal8Bit().constData());
    });
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // the tool's own number texts use a decimal point
    return application;
}

std::string pngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG")) return {};
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

void prepareFonts() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

}  // namespace

std::string radialPlotPng(const RadialPlot& plot, const std::vector<DoseMarker>& markers,
                          const std::string& title) {
    const std::unique_ptr<QGuiApplication> application = guiForFonts();
    prepareFonts();
    return pngBytes(radialPlotImage(plot, markers, title));
}

std::string densityPlotPng(const DensityCurve& curve, std::span<const double> doses,
                           const std::vector<DoseMarker>& markers, const std::string& title) {
    const std::unique_ptr<QGuiApplication> application = guiForFonts();
    prepareFonts();
    return pngBytes(densityPlotImage(curve, doses, markers, title));
}
