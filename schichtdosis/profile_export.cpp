#include "schichtdosis/profile_export.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "common/number_text.h"
#include "schichtdosis/depth_model.h"
#include "schichtdosis/export_text.h"
#include "schichtdosis/model_faults.h"

namespace {

std::string headerLine(std::string_view name, double value) {
    std::string line(name);
    line += " = ";
    line += formatSignificant(value, 6);
    return line;
}

// The column headings of the rows, in the order of the fields.
constexpr const char* kColumns[] = {"Tiefe",
                                    "Intensität",
                                    "Nat.DL",
                                    "Labor-Dosis",
                                    "Verhältnis 1",
                                    "Eff.Nat.DL",
                                    "Eff.Lab.Dosis",
                                    "Verhältnis 2",
                                    "Int.Nat.DL",
                                    "Int.Lab.Dosis",
                                    "Verhältnis 3",
                                    "Eff.Int.Nat.DL",
                                    "Eff.Int.Lab.Dosis",
                                    "Verhältnis 4"};
constexpr int kColumnCount = 14;

// The 14 fields of row i, in the order of kColumns.
void rowFields(const DepthModel& model, int i, float (&fields)[kColumnCount]) {
    const DepthProfile& p = model.profile();
    // The depth of the row is the grid's own depth, starting at the upper edge.
    const float values[kColumnCount] = {model.depthAt(i),
                                        p.intensity[i],
                                        p.naturalDoseRate[i],
                                        p.labDose[i],
                                        p.doseRatio[i],
                                        p.effectiveNaturalDoseRate[i],
                                        p.effectiveLabDose[i],
                                        p.effectiveRatio[i],
                                        p.naturalDoseRateIntegral[i],
                                        p.labDoseIntegral[i],
                                        p.integralRatio[i],
                                        p.effectiveNaturalIntegral[i],
                                        p.effectiveLabIntegral[i],
                                        p.effectiveIntegralRatio[i]};
    std::copy(std::begin(values), std::end(values), std::begin(fields));
}

}  // namespace

std::vector<std::string> profileParameterLines(const DepthModel& model) {
    const DepthModelParameters& p = model.parameters();
    return {headerLine("# Auswerteintervall [s]", p.evaluationInterval),
            headerLine("# Rate1 [1/s]", p.rate1),
            headerLine("# Skalierung Integrale", p.integralScaling),
            std::string("# Transparenz-Korr. für OSL-Beitrag = ") +
                (p.transparencyCorrection ? "ein" : "aus")};
}

std::string profileExportProblem(const DepthModel& model) {
    const std::string& prefix = kProfileNotExported;
    const DepthModelParameters& parameters = model.parameters();
    if (std::string fault = layerFault(parameters.upperEdge, parameters.lowerEdge);
        !fault.empty()) {
        return prefix + fault;
    }
    if (std::string fault = readOutFault(parameters.rate1, parameters.evaluationInterval);
        !fault.empty()) {
        return prefix + fault +
               " Ohne Auslesung sind „Verhältnis 2“ und „Verhältnis 4“ nicht bestimmbar.";
    }
    const DepthProfile& p = model.profile();
    float fields[kColumnCount];
    for (int i = 0; i < DepthModel::kDepthPoints; ++i) {
        rowFields(model, i, fields);
        for (int c = 0; c < kColumnCount; ++c) {
            if (std::isfinite(fields[c])) continue;
            std::string line = prefix + "In der Spalte „" + kColumns[c] + "“ ist der Wert bei " +
                               messageNumber(model.depthAt(i)) + " mm " +
                               (std::isnan(fields[c]) ? "nicht bestimmbar" : "unendlich");
            const bool naturalRatio = c == 4 || c == 10;
            if (naturalRatio && p.naturalDoseRate[i] == 0.0f) {
                line += " (Nat.DL ist dort 0; Ext. Beta-DL prüfen)";
            }
            return line + ".";
        }
    }
    return {};
}

ProfileExportHeader profileHeaderOf(const DepthModel& model) {
    const DepthModelParameters& p = model.parameters();
    return {p.extinctionCoefficient,
            model.halfValueDepth(),
            model.transmission(),
            p.externalDoseRateRatio,
            p.upperEdge,
            p.lowerEdge};
}

std::string profileExportText(const DepthModel& model, const ProfileExportHeader& header) {
    std::string text;
    text.reserve(400 * 160);
    auto line = [&text](std::string_view l) {
        text += l;
        text += '\n';
    };
    line("Schichtdosis");
    line(headerLine("Extinktionskoeffizient", header.extinctionCoefficient));
    line(headerLine("Halbwertstiefe", header.halfValueDepth));
    line(headerLine("Transmission", header.transmission));
    line(headerLine("Ext. Beta-DL (rel. zu int. Beta-DL)", header.externalDoseRateRatio));
    line(headerLine("Oberkante", header.upperEdge));
    line(headerLine("Unterkante", header.lowerEdge));
    line(headerLine("Exponent Einfluss Transparenz", DepthModel::kTransparencyExponent));
    line(headerLine("Oberkante", header.upperEdge));
    line(headerLine("Unterkante", header.lowerEdge));
    std::string columns;
    for (const char* column : kColumns) {
        if (!columns.empty()) columns += '\t';
        columns += column;
    }
    line(columns);

    float fields[kColumnCount];
    for (int i = 0; i < DepthModel::kDepthPoints; ++i) {
        rowFields(model, i, fields);
        bool first = true;
        for (const float value : fields) {
            if (!first) text += '\t';
            first = false;
            text += formatExportValue(value);
        }
        text += '\n';
    }
    for (const std::string& parameterLine : profileParameterLines(model)) line(parameterLine);
    return text;
}

bool writeProfileExport(const std::string& path, const DepthModel& model,
                        const ProfileExportHeader& header) {
    ExportFileWriter writer;
    if (!writer.open(path)) return false;
    const std::string text = profileExportText(model, header);
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (!writer.writeLine(rest.substr(0, end))) return false;
        rest.remove_prefix(end + 1);
    }
    return writer.commit();
}
