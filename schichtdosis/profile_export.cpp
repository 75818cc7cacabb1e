#include "schichtdosis/profile_export.h"

#include <string_view>

#include "common/number_text.h"
#include "schichtdosis/depth_model.h"
#include "schichtdosis/export_text.h"

namespace {

std::string headerLine(std::string_view name, double value) {
    std::string line(name);
    line += " = ";
    line += formatSignificant(value, 6);
    return line;
}

}  // namespace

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
    line(
        "Tiefe\tIntensität\tNat.DL\tLabor-Dosis\tVerhältnis 1\tEff.Nat.DL\tEff.Lab.Dosis\t"
        "Verhältnis 2\tInt.Nat.DL\tInt.Lab.Dosis\tVerhältnis 3\tEff.Int.Nat.DL\t"
        "Eff.Int.Lab.Dosis\tVerhältnis 4");

    const DepthProfile& p = model.profile();
    for (int i = 0; i < DepthModel::kDepthPoints; ++i) {
        // The depth of the row is the grid's own depth, starting at the upper edge.
        const float fields[] = {model.depthAt(i),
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
        bool first = true;
        for (const float value : fields) {
            if (!first) text += '\t';
            first = false;
            text += formatExportValue(value);
        }
        text += '\n';
    }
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
