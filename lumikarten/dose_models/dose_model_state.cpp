#include "lumikarten/dose_models/dose_model_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/number_text.h"

std::string germanNumber(double value, int digits) {
    if (!std::isfinite(value)) return "nicht bestimmt";
    std::string text = formatSignificant(value, digits);
    const std::size_t exponent = text.find('e');
    std::string mantissa = text.substr(0, exponent);
    const std::string rest = exponent == std::string::npos ? "" : text.substr(exponent);
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    std::replace(mantissa.begin(), mantissa.end(), '.', ',');
    return mantissa + rest;
}

namespace {

std::string plusMinus(double value, double error) {
    return germanNumber(value) + " ± " + germanNumber(error);
}

}  // namespace

DoseModelState::DoseModelState(std::vector<double> doses, std::vector<double> errors,
                               std::string source, bool pixels)
    : doses_(std::move(doses)),
      errors_(std::move(errors)),
      source_(std::move(source)),
      pixels_(pixels),
      sample_(makeDoseSample(doses_, errors_)) {}

DoseModelState DoseModelState::fromFilteredMaps(const ImageMatrix& doses,
                                                const ImageMatrix& errors) {
    std::vector<double> d, e;
    if (doses.width == errors.width && doses.height == errors.height && doses.hasPixels() &&
        errors.hasPixels())
        for (std::int32_t y = 0; y < doses.height; ++y)
            for (std::int32_t x = 0; x < doses.width; ++x) {
                const float dose = doses.rows[y][x];
                if (dose == 0.0f) continue;
                d.push_back(dose);
                e.push_back(errors.rows[y][x]);
            }
    return DoseModelState(std::move(d), std::move(e), "gefilterte Bildpunkt-Dosen", true);
}

std::string DoseModelState::setSigmaBText(std::string_view text) {
    std::string trimmed(text);
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    const double value = parseTypedNumber(trimmed);
    const bool number = !trimmed.empty() && (std::isdigit(static_cast<unsigned char>(trimmed[0])) ||
                                             trimmed[0] == ',' || trimmed[0] == '.');
    if (!number || !(value >= 0.0 && value < 10.0))
        return "σ_b muss eine Zahl von 0 bis unter 10 sein (relativ, 0,2 sind 20 %).";
    sigmaB_ = value;
    return {};
}

void DoseModelState::compute() {
    cam_ = fitCentralAgeModel(sample_);
    mam_ = fitMinimumAgeModel(sample_, mamParameters_, sigmaB_);
    fmm_ = fitFiniteMixtures(sample_, sigmaB_);
    computed_ = true;
}

const MixtureFit* DoseModelState::shownMixture() const {
    return fmm_.withK(mixtureK_ != 0 ? mixtureK_ : fmm_.bestK);
}

std::string DoseModelState::countText() const {
    return std::to_string(sample_.size()) + " Dosen, " + std::to_string(sample_.leftOut) +
           " ausgelassen (Dosis oder Fehler ≤ 0 oder keine Zahl)";
}

std::string DoseModelState::noteText() const {
    if (!pixels_) return {};
    return "Benachbarte Bildpunkte sind korreliert: die Fehler der Modelle auf Bildpunkt-Dosen "
           "sind zu klein. Für Ergebnisse besser Korndosen verwenden.";
}

std::string DoseModelState::resultText() const {
    if (!computed_) return "Noch nicht berechnet.";
    std::string t;
    t += "Zentrales Altersmodell (CAM):\n";
    if (!cam_.fitted) {
        t += "  keine Dosen\n";
    } else {
        t += "  Dosis = " + plusMinus(cam_.dose, cam_.doseError) + "\n";
        t += "  Überstreuung σ_b = " + plusMinus(100.0 * cam_.sigma, 100.0 * cam_.sigmaError) +
             " % (" + plusMinus(cam_.overdispersionDose, cam_.overdispersionDoseError) + ")\n";
    }
    const std::string parameters = std::to_string(mam_.parameters);
    t += "Minimalaltersmodell MAM-" + parameters + " (σ_b = " + germanNumber(sigmaB_) + "):\n";
    if (!mam_.fitted) {
        t += "  zu wenige Dosen (mindestens " + parameters + ")\n";
    } else {
        t += "  Dosis = exp(γ) = " + plusMinus(mam_.dose, mam_.doseError) + "\n";
        t += "  γ = " + plusMinus(mam_.gamma, mam_.gammaError);
        if (mam_.parameters == 4) t += ", μ = " + plusMinus(mam_.mu, mam_.muError);
        t += "\n  σ = " + plusMinus(mam_.sigma, mam_.sigmaError) +
             ", p = " + plusMinus(mam_.p, mam_.pError) + "\n";
        t += "  ln L = " + germanNumber(mam_.logLikelihood, 8) + "\n";
        if (mam_.atBound()) t += "  am Rand: " + minimumAgeBoundText(mam_.bounds) + "\n";
    }
    t += "Finites Mischungsmodell FMM (σ_b = " + germanNumber(sigmaB_) + "):\n";
    for (const MixtureFit& fit : fmm_.byK)
        if (fit.fitted)
            t += "  k = " + std::to_string(fit.k) + ": BIC = " + germanNumber(fit.bic, 7) +
                 (fit.k == fmm_.bestK ? "  (Wahl des BIC)" : "") + "\n";
    if (const MixtureFit* shown = shownMixture()) {
        t += "  Komponenten bei k = " + std::to_string(shown->k) + ":\n";
        for (const MixtureComponent& c : shown->components)
            t += "    Dosis = " + plusMinus(c.dose, c.doseError) +
                 ", Anteil = " + plusMinus(c.proportion, c.proportionError) + "\n";
    } else {
        t += "  zu wenige Dosen\n";
    }
    return t;
}

std::string DoseModelState::exportText() const {
    std::string t = "Dosismodelle\n";
    t += "Verteilung: " + source_ + "\n" + countText() + "\n";
    if (pixels_) t += noteText() + "\n";
    t += "\n" + resultText();
    return t;
}

std::vector<DoseMarker> DoseModelState::markers() const {
    std::vector<DoseMarker> list;
    if (!computed_) return list;
    if (cam_.fitted) list.push_back({cam_.dose, "CAM"});
    if (mam_.fitted) list.push_back({mam_.dose, "MAM-" + std::to_string(mam_.parameters)});
    if (const MixtureFit* shown = shownMixture())
        for (std::size_t j = 0; j < shown->components.size(); ++j)
            list.push_back({shown->components[j].dose, "FMM " + std::to_string(j + 1)});
    return list;
}

RadialPlot DoseModelState::radial() const {
    return radialPlot(sample_, cam_.fitted ? cam_.logDose : fitCentralAgeModel(sample_).logDose);
}

DensityCurve DoseModelState::density() const {
    return kernelDensity(doses_, errors_);
}
