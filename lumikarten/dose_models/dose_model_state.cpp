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
      sample_(std::make_shared<const DoseSample>(makeDoseSample(doses_, errors_))) {}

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

bool DoseModelJob::run(const ModelRun& run, DoseModelResults& results,
                       const std::function<void(double, const char*)>& progress) const {
    // Shares of the whole: the CAM is quick, the mixture model the longest.
    constexpr double kCamEnd = 0.02, kMamEnd = 0.4;
    const auto report = [&](double share, const char* what) {
        if (progress) progress(share, what);
    };
    results.sigmaB = sigmaB;
    results.mamParameters = mamParameters;
    report(0.0, "Zentrales Altersmodell");
    results.cam = fitCentralAgeModel(*sample);
    if (run.cancelled()) return false;
    const char* mamText =
        mamParameters == 4 ? "Minimalaltersmodell MAM-4" : "Minimalaltersmodell MAM-3";
    report(kCamEnd, mamText);
    ModelRun stage = run;
    stage.progress = [&](double share) { report(kCamEnd + (kMamEnd - kCamEnd) * share, mamText); };
    results.mam = fitMinimumAgeModel(*sample, mamParameters, sigmaB, stage);
    if (run.cancelled()) return false;
    const char* fmmText = "Finites Mischungsmodell";
    report(kMamEnd, fmmText);
    stage.progress = [&](double share) { report(kMamEnd + (1.0 - kMamEnd) * share, fmmText); };
    results.fmm = fitFiniteMixtures(*sample, sigmaB, kMaximumMixtureComponents, stage);
    if (run.cancelled()) return false;
    report(1.0, fmmText);
    return true;
}

DoseModelJob DoseModelState::job() const {
    return DoseModelJob{sample_, sigmaB_, mamParameters_};
}

void DoseModelState::takeResults(DoseModelResults results) {
    results_ = std::move(results);
    computed_ = true;
}

void DoseModelState::compute() {
    DoseModelResults results;
    job().run(ModelRun{}, results);
    takeResults(std::move(results));
}

const MixtureFit* DoseModelState::shownMixture() const {
    return results_.fmm.withK(mixtureK_ != 0 ? mixtureK_ : results_.fmm.bestK);
}

std::string DoseModelState::countText() const {
    return std::to_string(sample_->size()) + " Dosen, " + std::to_string(sample_->leftOut) +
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
    if (!results_.cam.fitted) {
        t += "  keine Dosen\n";
    } else {
        t += "  Dosis = " + plusMinus(results_.cam.dose, results_.cam.doseError) + "\n";
        t += "  Überstreuung σ_b = " +
             plusMinus(100.0 * results_.cam.sigma, 100.0 * results_.cam.sigmaError) + " % (" +
             plusMinus(results_.cam.overdispersionDose, results_.cam.overdispersionDoseError) +
             ")\n";
    }
    const std::string parameters = std::to_string(results_.mam.parameters);
    t += "Minimalaltersmodell MAM-" + parameters + " (σ_b = " + germanNumber(results_.sigmaB) +
         "):\n";
    if (!results_.mam.fitted) {
        t += "  zu wenige Dosen (mindestens " + parameters + ")\n";
    } else {
        t += "  Dosis = exp(γ) = " + plusMinus(results_.mam.dose, results_.mam.doseError) + "\n";
        t += "  γ = " + plusMinus(results_.mam.gamma, results_.mam.gammaError);
        if (results_.mam.parameters == 4)
            t += ", μ = " + plusMinus(results_.mam.mu, results_.mam.muError);
        t += "\n  σ = " + plusMinus(results_.mam.sigma, results_.mam.sigmaError) +
             ", p = " + plusMinus(results_.mam.p, results_.mam.pError) + "\n";
        t += "  ln L = " + germanNumber(results_.mam.logLikelihood, 8) + "\n";
        if (results_.mam.atBound())
            t += "  am Rand: " + minimumAgeBoundText(results_.mam.bounds) + "\n";
    }
    t += "Finites Mischungsmodell FMM (σ_b = " + germanNumber(results_.sigmaB) + "):\n";
    for (const MixtureFit& fit : results_.fmm.byK)
        if (fit.fitted)
            t += "  k = " + std::to_string(fit.k) + ": BIC = " + germanNumber(fit.bic, 7) +
                 (fit.k == results_.fmm.bestK ? "  (Wahl des BIC)" : "") + "\n";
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
    if (results_.cam.fitted) list.push_back({results_.cam.dose, "CAM"});
    if (results_.mam.fitted)
        list.push_back({results_.mam.dose, "MAM-" + std::to_string(results_.mam.parameters)});
    if (const MixtureFit* shown = shownMixture())
        for (std::size_t j = 0; j < shown->components.size(); ++j)
            list.push_back({shown->components[j].dose, "FMM " + std::to_string(j + 1)});
    return list;
}

RadialPlot DoseModelState::radial() const {
    if (results_.cam.fitted) return radialPlot(*sample_, results_.cam.logDose);
    // Before the first computation (which may run for a while beside the
    // window, which paints meanwhile): the weighted mean of the log doses,
    // the CAM's centre without overdispersion.
    double sumW = 0.0, sumWz = 0.0;
    for (std::size_t i = 0; i < sample_->size(); ++i) {
        const double w = 1.0 / (sample_->relativeErrors[i] * sample_->relativeErrors[i]);
        sumW += w;
        sumWz += w * sample_->logDoses[i];
    }
    return radialPlot(*sample_, sumW > 0.0 ? sumWz / sumW : 0.0);
}

const DensityCurve& DoseModelState::density() const {
    if (!density_) density_ = std::make_shared<const DensityCurve>(kernelDensity(doses_, errors_));
    return *density_;
}
