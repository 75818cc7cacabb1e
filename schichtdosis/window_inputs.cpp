#include "schichtdosis/window_inputs.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>

#include "common/number_text.h"
#include "schichtdosis/model_faults.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Why a field that has to hold a positive number does not; empty when it does.
std::string positiveFieldFault(std::string_view label, std::string_view text, float value) {
    if (usablePlotScale(value)) return {};
    std::string line(label);
    if (!holdsTypedNumber(text)) return line + " enthält keine Zahl.";
    if (!std::isfinite(value)) return line + " ist keine endliche Zahl.";
    return line + " muss größer als 0 sein.";
}

// Why an edge of the layer is no usable depth; empty when it is one.
std::string edgeFault(std::string_view label, std::string_view text) {
    std::string line(label);
    if (!holdsTypedNumber(text)) return line + " enthält keine Zahl.";
    if (!std::isfinite(typedFloat(text))) return line + " ist keine endliche Zahl.";
    return {};
}

// Why the edges typed for the layer give none; empty when they give one.
std::string layerTextFault(std::string_view upperEdgeText, std::string_view lowerEdgeText) {
    const float thickness = typedFloat(lowerEdgeText) - typedFloat(upperEdgeText);
    if (usablePlotScale(thickness)) return {};
    // A field without a number reads as 0, which is often what made the
    // layer empty: name it before the comparison of the edges.
    for (const auto& [label, text] :
         {std::pair{"Unterkante [mm]", lowerEdgeText}, {"Oberkante [mm]", upperEdgeText}}) {
        std::string fault = edgeFault(label, text);
        if (!fault.empty()) return fault;
    }
    return layerFault(typedFloat(upperEdgeText), typedFloat(lowerEdgeText));
}

constexpr const char* kStepField =
    "Die Zahl bei „Jede … Ausleuchtkurve zur Summenbildung verwenden“";

}  // namespace

std::optional<std::int32_t> typedInteger(std::string_view text) {
    if (!holdsTypedNumber(text)) return std::nullopt;
    const double value = parseTypedNumber(text);
    if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::string summationStepFault(std::string_view text) {
    const std::optional<std::int32_t> step = typedInteger(text);
    if (!step) return std::string(kStepField) + " muss eine ganze Zahl sein.";
    if (*step < 1) return kSummationStepMessage;
    if (*step > DepthModel::kDepthPoints) {
        return std::string(kStepField) + " darf höchstens " +
               std::to_string(DepthModel::kDepthPoints) + " sein (so viele Tiefenpunkte hat der " +
               "Tiefenverlauf).";
    }
    return {};
}

WindowFaults windowFaults(const WindowFieldTexts& texts, float depthMaximum, float timeMaximum,
                          const DepthCurveSelection& shownDepth,
                          const TimeCurveSelection& shownTime) {
    WindowFaults faults;
    const std::string layer = layerTextFault(texts.upperEdge, texts.lowerEdge);
    const std::string readOut =
        positiveFieldFault("Rate1 [%/s]", texts.rate1, typedFloat(texts.rate1));
    const std::string scaling = positiveFieldFault("Skalierung Integrale", texts.integralScaling,
                                                   typedFloat(texts.integralScaling));
    const std::string step = summationStepFault(texts.summationStep).empty()
                                 ? std::string()
                                 : "„Jede … Ausleuchtkurve“ muss eine ganze Zahl von 1 bis " +
                                       std::to_string(DepthModel::kDepthPoints) + " sein.";

    faults.depthPlot =
        depthPlotFault(texts.upperEdge, texts.lowerEdge, depthMaximum, texts.depthMaximum);
    faults.results = !layer.empty() ? layer : readOut;
    faults.timePlot = faults.results;
    if (faults.timePlot.empty()) {
        faults.timePlot = timePlotFault(texts.timeAxis, timeMaximum, texts.timeMaximum);
    }

    // Single curves of a plot that is drawn: those whose need is not met.
    auto leftOut = [&](unsigned char needs, std::string& note) {
        bool out = false;
        for (const auto& [need, fault] : {std::pair{kNeedsReadOut, &readOut},
                                          {kNeedsScaling, &scaling},
                                          {kNeedsSummationStep, &step}}) {
            if ((needs & need) == 0 || fault->empty()) continue;
            out = true;
            if (note.find(*fault) == std::string::npos) note += (note.empty() ? "" : " ") + *fault;
        }
        return out;
    };
    if (faults.depthPlot.empty()) {
        for (std::size_t c = 0; c < kDepthCurveCount; ++c) {
            if (shownDepth[c])
                faults.depthLeftOut[c] = leftOut(kDepthCurves[c].needs, faults.depthCurves);
        }
    }
    if (faults.timePlot.empty()) {
        for (std::size_t c = 0; c < kTimeCurveCount; ++c) {
            if (shownTime[c])
                faults.timeLeftOut[c] = leftOut(kTimeCurves[c].needs, faults.timeCurves);
        }
    }
    return faults;
}

std::optional<GridTextFault> checkGridAxisTexts(const GridAxisTexts& texts) {
    for (const auto& [text, field, name] :
         {std::tuple{&texts.start, GridField::Start, "Der Startwert"},
          {&texts.end, GridField::End, "Der Endwert"}}) {
        if (!holdsTypedNumber(*text))
            return GridTextFault{std::string(name) + " enthält keine Zahl.", field};
        if (!std::isfinite(parseTypedNumber(*text))) {
            return GridTextFault{std::string(name) + " ist keine endliche Zahl.", field};
        }
    }
    const std::optional<std::int32_t> steps = typedInteger(texts.steps);
    if (!steps)
        return GridTextFault{"Die Zahl der Schritte muss eine ganze Zahl sein.", GridField::Steps};
    const GridAxis axis = gridAxisOf(texts);
    switch (checkGridAxis(axis)) {
        case GridAxisError::None:
            return std::nullopt;
        case GridAxisError::ZeroSteps:
            return GridTextFault{gridAxisErrorText(GridAxisError::ZeroSteps), GridField::Steps};
        case GridAxisError::NonPositiveLogBound:
            return GridTextFault{gridAxisErrorText(GridAxisError::NonPositiveLogBound),
                                 axis.start > 0.0 ? GridField::End : GridField::Start};
    }
    return std::nullopt;
}

GridAxis gridAxisOf(const GridAxisTexts& texts) {
    GridAxis axis;
    axis.start = parseTypedNumber(texts.start);
    axis.end = parseTypedNumber(texts.end);
    axis.steps = typedInteger(texts.steps).value_or(0);
    axis.logarithmic = texts.logarithmic;
    return axis;
}

std::string readableNumber(double value, int digits) {
    std::string text = formatSignificant(value, digits);
    const double magnitude = std::fabs(value);
    if (text.find('e') == std::string::npos || !(magnitude >= 1.0 && magnitude < 1e15)) {
        return text;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f.", value);
    return buffer;
}

float typedFloat(std::string_view text) {
    const double value = parseTypedNumber(text);
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (value > kLargest) return std::numeric_limits<float>::infinity();
    if (value < -kLargest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

bool holdsTypedNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i < text.size() && isDigit(text[i])) return true;
    return i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && isDigit(text[i + 1]);
}

bool usablePlotScale(float value) {
    return std::isfinite(value) && value > 0.0f;
}

std::string depthPlotFault(std::string_view upperEdgeText, std::string_view lowerEdgeText,
                           float maximum, std::string_view maximumText) {
    std::string fault = layerTextFault(upperEdgeText, lowerEdgeText);
    if (!fault.empty()) return fault;
    return positiveFieldFault("Maximum Plotachse", maximumText, maximum);
}

std::string timePlotFault(std::string_view timeAxisText, float maximum,
                          std::string_view maximumText) {
    std::string fault =
        positiveFieldFault("Max. Zeitachse", timeAxisText, typedFloat(timeAxisText));
    if (!fault.empty()) return fault;
    return positiveFieldFault("Max. Intensität", maximumText, maximum);
}

std::string resultText(double value, int digits) {
    if (std::isnan(value)) return "nicht bestimmbar";
    if (std::isinf(value)) return value > 0 ? "unendlich" : "minus unendlich";
    return formatSignificant(value, digits);
}
