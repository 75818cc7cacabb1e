#include "lumikarten/config_view/configuration_summary.h"

#include <sstream>

#include "common/number_text.h"
#include "lumikarten/config/configuration.h"
#include "lumikarten/fit/curve_models.h"

namespace {

const char* protocolText(int protocol) {
    switch (protocol) {
    case 0: return "Standard-SAR-Protokoll";
    case 1: return "MASS-Protokoll";
    default: return "nicht berechnet";
    }
}

const char* growthModelText(int model) {
    switch (model) {
    case 0: return "Linear";
    case 1: return "Exponentiell (Sättigung)";
    case 2: return "Superlinear (Polynom 2. Ordnung)";
    default: return "nicht berechnet";
    }
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + " \xC3\x97 " + std::to_string(height);
}

std::string imagesText(int count) {
    return count == 1 ? "1 Bild" : std::to_string(count) + " Bilder";
}

void writeTimeline(std::ostringstream& out, const Timeline& timeline, const char* title) {
    out << "    " << title << ": " << imagesText(timeline.count) << "\n";
    for (int slot = 0; slot < timeline.count; ++slot) {
        const TimelineImage* image = timeline.at(slot);
        if (image == nullptr) continue;
        out << "      Bild " << slot + 1 << ": ";
        if (image->image) {
            out << "\xE2\x80\x9E" << image->image->name << "\xE2\x80\x9C, "
                << sizeText(image->image->width, image->image->height);
        } else {
            out << "(ohne Bilddaten)";
        }
        out << ", Belichtung " << summaryNumber(image->exposure) << " s, Zeitversatz "
            << summaryNumber(image->timeOffset) << " s, Ausleserauschen "
            << summaryNumber(image->readoutNoise) << "\n";
    }
}

}  // namespace

std::string summaryNumber(double value) {
    std::string text = formatSignificant(value, 6);
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        // "12." -> "12", "1.e-06" -> "1e-06"
        const bool bare = point + 1 == text.size() || text[point + 1] == 'e';
        if (bare)
            text.erase(point, 1);
        else
            text[point] = ',';
    }
    return text;
}

std::string configurationSummary(const Configuration& configuration, const std::string& filePath) {
    std::ostringstream out;
    out << "Datei: " << (filePath.empty() ? std::string("(nicht gespeichert)") : filePath) << "\n\n";

    out << "Dosisgruppen: " << configuration.doseGroupCount << "\n";
    for (int g = 0; g < configuration.doseGroupCount; ++g) {
        const DoseGroup* group = configuration.group(g);
        if (group == nullptr) continue;
        out << "  Nr. " << g << ": \xE2\x80\x9E" << group->name << "\xE2\x80\x9C, Bestrahlungsdauer "
            << summaryNumber(group->irradiationDuration) << " s\n";
        writeTimeline(out, group->measurement, "Messdaten");
        writeTimeline(out, group->normalisation, "Normierungsdaten");
    }
    out << "\n";

    const ShineDownResults& shineDown = configuration.shineDown;
    if (shineDown.present != 0) {
        out << "Ausleuchtkurven: berechnet auf Dosisgruppe Nr. " << shineDown.doseGroupIndex;
        if (shineDown.correlation)
            out << ", Karten " << sizeText(shineDown.correlation->width, shineDown.correlation->height);
        out << "\n";
        out << "  Parameterkarten: " << shineDown.parameterMapCount << "\n";
        for (const auto& map : shineDown.parameterMaps)
            if (map) out << "    " << map->name << "\n";
    } else {
        out << "Ausleuchtkurven: keine Ergebnisse\n";
    }
    out << "\n";

    out << "Wachstumskurven-Auswertungen: " << configuration.growthEvaluationCount << "\n";
    for (int e = 0; e < configuration.growthEvaluationCount; ++e) {
        const GrowthEvaluation* evaluation = configuration.growthEvaluations[std::size_t(e)].get();
        if (evaluation == nullptr) continue;
        out << "  Nr. " << e + 1 << ": Zeitscheibe ";
        if (evaluation->timeSlot >= 0)
            out << evaluation->timeSlot;
        else
            out << "nicht berechnet";
        out << ", " << protocolText(evaluation->protocol) << ", Modell "
            << growthModelText(evaluation->model) << ", Nullpunkt-Korrektur "
            << (evaluation->zeroPointCorrection != 0 ? "ja" : "nein") << "\n";
        if (evaluation->equivalentDose)
            out << "    " << evaluation->pointCount
                << (evaluation->pointCount == 1 ? " Punkt" : " Punkte") << " je Wachstumskurve, Karten "
                << sizeText(evaluation->equivalentDose->width, evaluation->equivalentDose->height)
                << "\n";
        for (int k = 0; k < evaluation->parameterCount; ++k)
            if (k < int(evaluation->parameterMaps.size()) && evaluation->parameterMaps[k])
                out << "    " << evaluation->parameterMaps[k]->name << "\n";
    }
    out << "\n";

    if (configuration.plateau) {
        const PlateauResult& plateau = *configuration.plateau;
        out << "Plateau: aus " << plateau.evaluationCount << " Auswertungen, Karten "
            << sizeText(plateau.width, plateau.height) << "\n";
    } else {
        out << "Plateau: nicht berechnet\n";
    }
    return out.str();
}
