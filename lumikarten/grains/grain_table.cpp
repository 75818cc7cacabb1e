#include "lumikarten/grains/grain_table.h"

#include <charconv>
#include <cmath>

namespace {

// The shortest text that reads back to the same float or double.
template <class T>
void appendNumber(std::string& out, T value) {
    if (!std::isfinite(value)) {
        out += "NA";
        return;
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

}  // namespace

std::string grainTableCsv(const GrainMap& map, const std::vector<GrainCurve>& curves) {
    std::string out = kGrainTableHeader;
    out += '\n';
    for (std::size_t k = 0; k < map.grains.size(); ++k) {
        const Grain& g = map.grains[k];
        const GrainCurve* curve = k < curves.size() ? &curves[k] : nullptr;
        out += std::to_string(g.number);
        for (const double value : {g.x, g.y}) {
            out += ',';
            appendNumber(out, value);
        }
        out += ',' + std::to_string(g.area) + ',';
        appendNumber(out, g.signal);
        const float nan = NAN;
        for (const float value : {curve ? curve->dose : nan, curve ? curve->doseError : nan,
                                  curve ? float(curve->relativeError()) : nan,
                                  curve ? curve->rSquared : nan, curve ? curve->chiSquare : nan}) {
            out += ',';
            appendNumber(out, value);
        }
        out += ',';
        out += curve ? std::to_string(curve->outcome < 0 ? curve->outcome : 0) : "NA";
        out += '\n';
    }
    return out;
}
