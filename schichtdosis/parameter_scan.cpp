#include "schichtdosis/parameter_scan.h"

#include <cmath>

#include "common/number_text.h"
#include "schichtdosis/export_text.h"

double gridValue(double start, double end, std::int32_t steps, std::int32_t index,
                 bool logarithmic) {
    if (index == steps) return end;  // the grid ends exactly at b
    if (logarithmic) {
        const double lnA = std::log(start);
        return std::exp(lnA + index * (std::log(end) - lnA) / steps);
    }
    return start + index * (end - start) / steps;
}

GridAxisError checkGridAxis(const GridAxis& axis) {
    if (axis.steps == 0) return GridAxisError::ZeroSteps;
    if (axis.logarithmic && !(axis.start > 0.0 && axis.end > 0.0)) {
        return GridAxisError::NonPositiveLogBound;
    }
    return GridAxisError::None;
}

std::string gridAxisErrorText(GridAxisError error) {
    switch (error) {
        case GridAxisError::None:
            return {};
        case GridAxisError::ZeroSteps:
            return "Die Zahl der Schritte muss größer als 0 sein.";
        case GridAxisError::NonPositiveLogBound:
            return "Ein logarithmisches Raster braucht einen Startwert und einen Endwert "
                   "größer als 0.";
    }
    return {};
}

std::string scanMuLine(float mu) {
    return "t    = " + formatSignificant(mu, 5);
}

std::string scanTimeLine(float T) {
    return "tMax = " + formatSignificant(T, 5);
}

std::string scanCountLine(std::int64_t i, std::int32_t muSteps, std::int32_t timeSteps) {
    const double percent = 100.0 * static_cast<double>(i) / muSteps;
    return std::to_string(i * timeSteps) + " von " +
           std::to_string(static_cast<std::int64_t>(timeSteps) * muSteps) + " Berechnungen (" +
           formatSignificant(percent, 3) + "%)";
}

bool runParameterScan(DepthModel& model, const DepthModelParameters& base, const GridAxis& muAxis,
                      const GridAxis& timeAxis, const ScanCallbacks& callbacks) {
    auto progress = [&callbacks](int line, const std::string& text) {
        if (callbacks.progress) callbacks.progress(line, text);
    };
    if (!callbacks.writeLine(kScanColumnLine)) return false;

    DepthModelParameters parameters = base;
    std::string line;
    for (std::int32_t i = 0; i <= muAxis.steps; ++i) {
        const float mu = static_cast<float>(
            gridValue(muAxis.start, muAxis.end, muAxis.steps, i, muAxis.logarithmic));
        const float h = halfValueDepth(mu);
        const float tau = transmissionPerMillimetre(mu);
        parameters.extinctionCoefficient = mu;
        progress(0, scanMuLine(mu));
        for (std::int32_t j = 0; j <= timeAxis.steps; ++j) {
            const float T = static_cast<float>(
                gridValue(timeAxis.start, timeAxis.end, timeAxis.steps, j, timeAxis.logarithmic));
            parameters.evaluationInterval = T;
            progress(1, scanTimeLine(T));
            model.compute(parameters);
            line.clear();
            for (const double value :
                 {static_cast<double>(mu), static_cast<double>(h), static_cast<double>(tau),
                  static_cast<double>(T), static_cast<double>(model.totalEffectiveLabDose()),
                  static_cast<double>(model.totalEffectiveNaturalDoseRate()),
                  static_cast<double>(model.totalRatio())}) {
                if (!line.empty()) line += '\t';
                line += formatExportValue(value);
            }
            if (!callbacks.writeLine(line)) return false;
        }
        progress(2, scanCountLine(i, muAxis.steps, timeAxis.steps));
    }
    return true;
}

bool writeParameterScan(const std::string& path, DepthModel& model,
                        const DepthModelParameters& base, const GridAxis& muAxis,
                        const GridAxis& timeAxis,
                        const std::function<void(int, const std::string&)>& progress) {
    ExportFileWriter writer;
    if (!writer.open(path)) return false;
    ScanCallbacks callbacks;
    callbacks.writeLine = [&writer](std::string_view line) { return writer.writeLine(line); };
    callbacks.progress = progress;
    if (!runParameterScan(model, base, muAxis, timeAxis, callbacks)) return false;
    return writer.commit();
}
