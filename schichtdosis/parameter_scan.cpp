#include "schichtdosis/parameter_scan.h"

#include <cmath>
#include <iterator>

#include "common/number_text.h"
#include "schichtdosis/export_text.h"
#include "schichtdosis/model_faults.h"
#include "schichtdosis/window_inputs.h"

namespace {

// Why the scan stopped at a grid point: the parameters' own fault when they
// have one, otherwise the column and the grid point.
std::string undefinedScanValue(float mu, float T, std::size_t column, double value,
                               const DepthModelParameters& base) {
    constexpr const char* kColumns[] = {"Extinktionsk.", "Halbwertstiefe", "Transmission", "tMax",
                                        "ED[Lab]",       "ED[Nat]",        "Verhältnis"};
    const std::string prefix = "Das Werte-Raster wird nicht gespeichert: ";
    DepthModelParameters atPoint = base;
    atPoint.evaluationInterval = T;
    if (const std::string fault = parameterFault(atPoint); !fault.empty()) return prefix + fault;
    return prefix + "„" + kColumns[column] + "“ ist bei μ = " + messageNumber(mu) +
           " 1/mm und T = " + messageNumber(T) + " s " +
           (std::isnan(value) ? "nicht bestimmbar." : "unendlich.");
}

}  // namespace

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
    if (axis.steps < 1) return GridAxisError::ZeroSteps;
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
    return "μ    = " + readableNumber(mu, 5);
}

std::string scanTimeLine(float T) {
    return "tMax = " + readableNumber(T, 5);
}

std::string scanCountLine(std::int64_t i, std::int32_t muSteps, std::int32_t timeSteps) {
    const std::int64_t perPass = static_cast<std::int64_t>(timeSteps) + 1;
    const std::int64_t passes = static_cast<std::int64_t>(muSteps) + 1;
    const double percent = 100.0 * static_cast<double>(i + 1) / static_cast<double>(passes);
    return std::to_string((i + 1) * perPass) + " von " + std::to_string(passes * perPass) +
           " Berechnungen (" + std::to_string(std::lround(percent)) + " %)";
}

std::vector<std::string> scanParameterLines(const DepthModelParameters& base) {
    auto line = [](const char* name, double value) {
        return std::string("# ") + name + " = " + formatSignificant(value, 6);
    };
    return {line("Ext. Beta-DL (rel. zu int. Beta-DL)", base.externalDoseRateRatio),
            line("Oberkante", base.upperEdge), line("Unterkante", base.lowerEdge),
            line("Rate1 [1/s]", base.rate1),
            std::string("# Transparenz-Korr. für OSL-Beitrag = ") +
                (base.transparencyCorrection ? "ein" : "aus")};
}

bool runParameterScan(DepthModel& model, const DepthModelParameters& base, const GridAxis& muAxis,
                      const GridAxis& timeAxis, const ScanCallbacks& callbacks,
                      std::string* undefined) {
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
            const double values[] = {mu,
                                     h,
                                     tau,
                                     T,
                                     model.totalEffectiveLabDose(),
                                     model.totalEffectiveNaturalDoseRate(),
                                     model.totalRatio()};
            for (std::size_t c = 0; c < std::size(values); ++c) {
                if (!std::isfinite(values[c])) {
                    if (undefined != nullptr)
                        *undefined = undefinedScanValue(mu, T, c, values[c], base);
                    return false;
                }
                if (!line.empty()) line += '\t';
                line += formatExportValue(values[c]);
            }
            if (!callbacks.writeLine(line)) return false;
        }
        progress(2, scanCountLine(i, muAxis.steps, timeAxis.steps));
    }
    for (const std::string& parameterLine : scanParameterLines(base)) {
        if (!callbacks.writeLine(parameterLine)) return false;
    }
    return true;
}

bool writeParameterScan(const std::string& path, DepthModel& model,
                        const DepthModelParameters& base, const GridAxis& muAxis,
                        const GridAxis& timeAxis,
                        const std::function<void(int, const std::string&)>& progress,
                        std::string* undefined) {
    ExportFileWriter writer;
    if (!writer.open(path)) return false;
    ScanCallbacks callbacks;
    callbacks.writeLine = [&writer](std::string_view line) { return writer.writeLine(line); };
    callbacks.progress = progress;
    if (!runParameterScan(model, base, muAxis, timeAxis, callbacks, undefined)) return false;
    return writer.commit();
}
