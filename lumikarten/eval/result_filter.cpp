#include "lumikarten/eval/result_filter.h"

#include <cmath>
#include <memory>

#include "lumikarten/config/configuration.h"

namespace {

bool sameSize(const ImageMatrix& a, const ImageMatrix& b) {
    return a.width == b.width && a.height == b.height && a.hasPixels() && b.hasPixels() &&
           a.pixelCount() == b.pixelCount();
}

void createIfMissing(std::unique_ptr<ResultMap>& map, const char* name, const ImageMatrix& dose) {
    if (!map) map = createResultMap(name, dose.width, dose.height);
}

}  // namespace

void createMissingFilterMaps(GrowthEvaluation& evaluation) {
    if (!evaluation.equivalentDose) return;
    const ImageMatrix& dose = *evaluation.equivalentDose;
    createIfMissing(evaluation.equivalentDoseFiltered, map_names::kEquivalentDoseFiltered, dose);
    createIfMissing(evaluation.absoluteErrorFiltered, map_names::kAbsoluteErrorFiltered, dose);
    createIfMissing(evaluation.relativeError, map_names::kRelativeError, dose);
    createIfMissing(evaluation.relativeErrorFiltered, map_names::kRelativeErrorFiltered, dose);
}

const ImageMatrix* naturalReferenceImage(const Configuration& configuration) {
    const DoseGroup* natural = configuration.group(0);
    if (natural == nullptr) return nullptr;
    const TimelineImage* first = natural->measurement.at(0);
    return first != nullptr ? first->image.get() : nullptr;
}

bool applyResultFilter(GrowthEvaluation& evaluation, const ImageMatrix* reference,
                       const ResultFilterSettings& settings) {
    if (!evaluation.equivalentDose || !evaluation.absoluteError || !evaluation.correlation)
        return false;
    const ResultMap& dose = *evaluation.equivalentDose;
    const ResultMap& absolute = *evaluation.absoluteError;
    const ResultMap& correlation = *evaluation.correlation;
    if (!sameSize(dose, absolute) || !sameSize(dose, correlation)) return false;
    // Maps created by someone else with another size are replaced by fresh ones.
    for (std::unique_ptr<ResultMap>* written :
         {&evaluation.equivalentDoseFiltered, &evaluation.absoluteErrorFiltered,
          &evaluation.relativeError, &evaluation.relativeErrorFiltered}) {
        if (*written && !sameSize(**written, dose)) written->reset();
    }
    createMissingFilterMaps(evaluation);
    ResultMap& doseFiltered = *evaluation.equivalentDoseFiltered;
    ResultMap& absoluteFiltered = *evaluation.absoluteErrorFiltered;
    ResultMap& relative = *evaluation.relativeError;
    ResultMap& relativeFiltered = *evaluation.relativeErrorFiltered;

    const bool intensityTest = reference != nullptr && sameSize(*reference, dose);
    const float threshold = intensityTest ? settings.intensityFactor * reference->maximum : 0.0f;
    const float minimum = settings.minimumCorrelation;
    const float limit = settings.relativeErrorLimit;

    for (std::int32_t y = 0; y < dose.height; ++y) {
        for (std::int32_t x = 0; x < dose.width; ++x) {
            const float ed = dose.rows[y][x];
            const float error = absolute.rows[y][x];
            const float rel = ed != 0.0f ? error / ed : 0.0f;  // keeps the sign of ED
            evaluation.write(relative, y, x, rel);

            // Comparisons written so that a value that is not a number rejects.
            bool rejected = !(correlation.rows[y][x] >= minimum);
            if (!rejected && intensityTest) rejected = threshold > reference->rows[y][x];
            if (!rejected && limit != 0.0f) rejected = !(rel <= limit && rel >= 0.0f);

            evaluation.write(doseFiltered, y, x, rejected ? 0.0f : ed);
            evaluation.write(absoluteFiltered, y, x, rejected ? 0.0f : error);
            evaluation.write(relativeFiltered, y, x, rejected ? 0.0f : rel);
        }
    }
    return true;
}
