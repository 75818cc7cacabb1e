// DoseModelState: the rules of the window "Dosismodelle" without the window.
// It holds one distribution of doses (the filtered pixel doses of an
// evaluation, or grain doses), the models' settings as the user types them,
// the results of the last computation and the texts the window shows and
// exports (German, decimal comma).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lumikarten/dose_models/central_age_model.h"
#include "lumikarten/dose_models/dose_distribution.h"
#include "lumikarten/dose_models/finite_mixture_model.h"
#include "lumikarten/dose_models/minimum_age_model.h"
#include "lumikarten/dose_models/model_run.h"
#include "lumikarten/image/image_matrix.h"

enum class DosePlotKind { Radial, Density };

// The results of one computation of the models, with the settings they were
// computed with.
struct DoseModelResults {
    double sigmaB = 0.2;
    int mamParameters = 3;
    CentralAgeModelResult cam;
    MinimumAgeModelResult mam;
    FiniteMixtureResult fmm;
};

// One computation of the models as a job that may run on another thread:
// it owns a copy of the doses and the settings, so it does not touch the
// state while it runs.
struct DoseModelJob {
    std::shared_ptr<const DoseSample> sample;
    double sigmaB = 0.2;
    int mamParameters = 3;

    // CAM, the MAM and FMM k = 1 … 5 into results; run.progress is called
    // with the share done (0 … 1) and a German line naming the model being
    // computed. False (results incomplete) when the run was cancelled.
    bool run(const ModelRun& run, DoseModelResults& results,
             const std::function<void(double, const char*)>& progress = {}) const;
};

class DoseModelState {
public:
    // The doses with their absolute errors; source names them for the texts
    // ("gefilterte Bildpunkt-Dosen"); pixels: neighbouring doses are
    // correlated (the window shows the caveat).
    DoseModelState(std::vector<double> doses, std::vector<double> errors, std::string source,
                   bool pixels);
    // The pixel doses of filtered dose and error maps of equal size; the
    // filter's 0 marks a rejected pixel, which is no dose.
    static DoseModelState fromFilteredMaps(const ImageMatrix& doses, const ImageMatrix& errors);

    // σ_b as typed ("0,2" or "0.2"); "" when accepted, else the German
    // message, setting unchanged.
    std::string setSigmaBText(std::string_view text);
    double sigmaB() const { return sigmaB_; }
    void setMamParameters(int parameters) { mamParameters_ = parameters == 4 ? 4 : 3; }
    int mamParameters() const { return mamParameters_; }
    // 0: the number the BIC chooses, else 1 … 5.
    void setMixtureComponents(int k) { mixtureK_ = k >= 0 && k <= 5 ? k : 0; }
    int mixtureComponents() const { return mixtureK_; }
    void setPlotKind(DosePlotKind kind) { plotKind_ = kind; }
    DosePlotKind plotKind() const { return plotKind_; }

    // Runs CAM, the chosen MAM and FMM k = 1 … 5 with the current settings.
    void compute();
    bool computed() const { return computed_; }
    // The same in two steps, for a computation beside the user interface:
    // the job of the current settings, and its results when it has ended.
    DoseModelJob job() const;
    void takeResults(DoseModelResults results);
    // The settings of the results shown (the defaults before the first
    // computation).
    double computedSigmaB() const { return results_.sigmaB; }
    int computedMamParameters() const { return results_.mamParameters; }
    // σ_b and the MAM's parameters back to those of the results shown (after
    // a computation that was cancelled).
    void restoreComputedSettings() {
        sigmaB_ = results_.sigmaB;
        mamParameters_ = results_.mamParameters;
    }

    const DoseSample& sample() const { return *sample_; }
    const std::vector<double>& doses() const { return doses_; }
    const std::vector<double>& errors() const { return errors_; }
    const CentralAgeModelResult& cam() const { return results_.cam; }
    const MinimumAgeModelResult& mam() const { return results_.mam; }
    const FiniteMixtureResult& fmm() const { return results_.fmm; }
    // The FMM fit shown: the chosen k, or the BIC's; null when not fitted.
    const MixtureFit* shownMixture() const;

    // "1501 Dosen, 59 ausgelassen (Dosis oder Fehler ≤ 0 oder keine Zahl)"
    std::string countText() const;
    // The caveat for pixel doses, empty for grain doses.
    std::string noteText() const;
    // The results, one model after the other; "Noch nicht berechnet." before
    // the first computation.
    std::string resultText() const;
    // What "Ergebnisse exportieren..." writes: source, counts, settings and
    // results.
    std::string exportText() const;
    // The models' doses for the plots.
    std::vector<DoseMarker> markers() const;
    RadialPlot radial() const;
    // Computed once (the doses do not change) and kept: on a large map it
    // takes a while, and the window draws it at every repaint.
    const DensityCurve& density() const;

private:
    std::vector<double> doses_, errors_;
    std::string source_;
    bool pixels_ = false;
    std::shared_ptr<const DoseSample> sample_;
    double sigmaB_ = 0.2;
    int mamParameters_ = 3;
    int mixtureK_ = 0;
    DosePlotKind plotKind_ = DosePlotKind::Radial;
    bool computed_ = false;
    DoseModelResults results_;
    mutable std::shared_ptr<const DensityCurve> density_;
};

// A number for the window's texts: n significant digits, decimal comma,
// "nicht bestimmt" when not finite.
std::string germanNumber(double value, int digits = 5);
