// The growth calculations that window tests and timings start from: MASS,
// saturating exponential.
#pragma once

#include <memory>

#include "common/progress_state.h"
#include "lumikarten/calc/growth_calculation.h"

// The MASS job with the saturating exponential at the time slot.
inline GrowthJob saturatingGrowthJob(Configuration& configuration, GrowthEvaluation& evaluation,
                                     int slot) {
    GrowthJob job = growthJobFor(configuration, evaluation);
    job.protocol = 1;
    job.model = CurveModel::SaturatingExponential;
    job.timeSlot = slot;
    return job;
}

// What the evaluation, grain and dose-model windows open on: normalised,
// time slot 0, all processor cores.
inline GrowthEnd runSaturatingGrowth(Configuration& configuration, GrowthEvaluation& evaluation) {
    GrowthJob job = saturatingGrowthJob(configuration, evaluation, 0);
    job.normalise = 1;
    job.progress = std::make_shared<ProgressState>("", "", false);
    return runGrowth(job);
}

// One evaluation of several: not normalised, at the time slot, on one thread.
inline GrowthEnd runSaturatingGrowthAt(Configuration& configuration, GrowthEvaluation& evaluation,
                                       int slot) {
    GrowthJob job = saturatingGrowthJob(configuration, evaluation, slot);
    job.threads = PixelLoopSettings{1, false};
    return runGrowth(job);
}
