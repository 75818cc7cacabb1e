#include "schichtdosis/window_inputs.h"

#include <cmath>
#include <limits>

#include "common/number_text.h"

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

}  // namespace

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
    const float thickness = typedFloat(lowerEdgeText) - typedFloat(upperEdgeText);
    if (!usablePlotScale(thickness)) {
        // A field without a number reads as 0, which is often what made the
        // layer empty: name it before the comparison of the edges.
        for (const auto& [label, text] :
             {std::pair{"Unterkante [mm]", lowerEdgeText}, {"Oberkante [mm]", upperEdgeText}}) {
            std::string fault = edgeFault(label, text);
            if (!fault.empty()) return fault;
        }
        if (thickness > 0.0f) return "Unterkante [mm] minus Oberkante [mm] ist zu groß.";
        return "Unterkante [mm] muss größer als Oberkante [mm] sein.";
    }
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
