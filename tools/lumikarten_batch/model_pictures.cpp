#include "tools/lumikarten_batch/model_pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QtGlobal>
#include <clocale>
#include <cstdio>

namespace {

// Text drawing needs a QGuiApplication; the tool has none, so one is made
// on the offscreen platform for the pictures (as for the histogram picture).
// It stays until the process ends: Qt cannot always make a second one after
// the first is gone (its event dispatcher aborts), and a process may draw
// several pictures.
void ensureGuiForFonts() {
    if (QGuiApplication::instance() != nullptr) return;
    static int argc = 3;
    static char program[] = "lumikarten-batch", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {program, option, platform, nullptr};
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "lumikarten-batch: %s\n", text.toLocal8Bit().constData());
    });
    static QGuiApplication* const application = new QGuiApplication(argc, argv);
    (void)application;
    std::setlocale(LC_NUMERIC, "C");  // the tool's own number texts use a decimal point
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
    ensureGuiForFonts();
    prepareFonts();
    return pngBytes(radialPlotImage(plot, markers, title));
}

std::string densityPlotPng(const DensityCurve& curve, std::span<const double> doses,
                           const std::vector<DoseMarker>& markers, const std::string& title) {
    ensureGuiForFonts();
    prepareFonts();
    return pngBytes(densityPlotImage(curve, doses, markers, title));
}
