#include "tools/tool_support/json_output.h"

#include <charconv>
#include <cmath>

std::string shortestText(float value) {
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string shortestText(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

Json floatJson(float value) {
    if (!std::isfinite(value)) return nullptr;
    // The double nearest to the float's shortest text, which the writer
    // prints again as that text.
    const std::string text = shortestText(value);
    double nearest = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), nearest);
    return nearest;
}

Json numberJson(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

std::string jsonText(const Json& document) {
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
