#include "schichtdosis/depth_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// L^p with the model's transparency exponent p; p = 1 returns L itself.
double transparencyFactor(double L) {
    if constexpr (DepthModel::kTransparencyExponent == 1) {
        return L;
    } else {
        return std::pow(L, DepthModel::kTransparencyExponent);
    }
}

void assignSize(std::vector<float>& series, int size) {
    series.assign(size, 0.0f);
}

}  // namespace

double lightIntensity(double z, double mu) {
    return std::exp(-mu * z);
}

double oslContribution(double z, double mu, double T, double k1) {
    // Fraction of the trapped charge at depth z read out within T when the
    // surface is stimulated at rate k1. expm1 keeps the small fractions deep in
    // an opaque layer, which 1 - exp(-x) would round to 0.
    return -std::expm1(-T * k1 * std::exp(-mu * z));
}

double logOslContribution(double z, double mu, double T, double k1) {
    const double logX = std::log(T * k1) - mu * z;  // ln(T k1 e^(-mu z))
    // Below e^-700 the fraction 1 - e^(-x) equals x to the last bit, and x
    // itself would leave the range of double.
    if (logX < -700.0) return logX;
    return std::log(-std::expm1(-std::exp(logX)));
}

double naturalBetaDoseRate(double z, double e) {
    const double muBeta = DepthModel::kBetaAttenuationCoefficient;
    return 1.0 - ((1.0 - e) / 2.0) * std::exp(-muBeta * z);
}

double labBetaDoseProfile(double z) {
    if (z < 0.0 || z >= 1.68) return 0.0;
    if (z >= 0.91) return 1.484 - 0.883 * z;
    return (1.0008 + 23.3236 * z - 15.4861 * z * z) / (1.0 + 15.7639 * z - 1.88 * z * z);
}

double oslDecay(double t, double mu, double depth, double k1) {
    const double K = k1 * std::exp(-mu * depth);
    return K * std::exp(-K * t);
}

float halfValueDepth(float mu) {
    return static_cast<float>(std::numbers::ln2 / mu);
}

float transmissionPerMillimetre(float mu) {
    return static_cast<float>(std::exp(-static_cast<double>(mu) * 1.0));
}

DepthModel::DepthModel() {
    for (auto* series : {&profile_.intensity, &profile_.oslContribution, &profile_.labDose,
                         &profile_.naturalDoseRate, &profile_.doseRatio, &profile_.labDoseIntegral,
                         &profile_.naturalDoseRateIntegral, &profile_.integralRatio,
                         &profile_.effectiveLabDose, &profile_.effectiveNaturalDoseRate,
                         &profile_.effectiveRatio, &profile_.effectiveLabIntegral,
                         &profile_.effectiveNaturalIntegral, &profile_.effectiveIntegralRatio}) {
        assignSize(*series, kDepthPoints);
    }
    for (auto* series :
         {&curves_.single, &curves_.summed, &curves_.summedLab, &curves_.summedNatural}) {
        assignSize(*series, kTimePoints);
    }
}

float DepthModel::depthAt(int i) const {
    const float offset = static_cast<float>(i) * depthStep_;
    return parameters_.upperEdge + offset;
}

float DepthModel::timeAt(int j) const {
    return static_cast<float>(j) * timeStep_;
}

float DepthModel::totalRatio() const {
    return profile_.totalEffectiveLabDose / profile_.totalEffectiveNaturalDoseRate;
}

void DepthModel::compute(const DepthModelParameters& parameters) noexcept {
    parameters_ = parameters;
    halfValueDepth_ = ::halfValueDepth(parameters.extinctionCoefficient);
    transmission_ = transmissionPerMillimetre(parameters.extinctionCoefficient);
    depthStep_ = (parameters.lowerEdge - parameters.upperEdge) / static_cast<float>(kDepthPoints);
    timeStep_ = parameters.timeAxisMaximum / static_cast<float>(kTimePoints);

    computeProfile();
    if (parameters.singleCurveRequested) {
        computeSingleCurve();
    } else {
        std::fill(curves_.single.begin(), curves_.single.end(), 0.0f);
    }
    if (parameters.summedCurvesRequested) {
        computeSummedCurves();
    } else {
        for (auto* series : {&curves_.summed, &curves_.summedLab, &curves_.summedNatural}) {
            std::fill(series->begin(), series->end(), 0.0f);
        }
    }
}

void DepthModel::computeProfile() noexcept {
    const double mu = parameters_.extinctionCoefficient;
    const double e = parameters_.externalDoseRateRatio;
    const double T = parameters_.evaluationInterval;
    const double k1 = parameters_.rate1;
    const double s = parameters_.integralScaling;
    const bool transparency = parameters_.transparencyCorrection;
    DepthProfile& p = profile_;
    // The effective values share the weight w = L^p B, which deep in an opaque
    // layer leaves the range of float long before the ratios lose meaning.
    // The ratios therefore take the common factor out: ELab / ENat =
    // Dlab / Dnat, and the ratio of the effective integrals is the mean of
    // Dlab / Dnat weighted by w Dnat, summed with w scaled by the largest
    // weight so far (ln w from logOslContribution). They are defined for a
    // read-out T k1 > 0 only; otherwise nothing is read out and they are NaN.
    const bool readOut = T * k1 > 0.0 && std::isfinite(T * k1);
    const double quietNaN = std::numeric_limits<double>::quiet_NaN();
    double logReference = -std::numeric_limits<double>::infinity();
    double weightedLab = 0.0;
    double weightedNatural = 0.0;

    // Running sums in float on purpose (see the header).
    float sumLab = 0.0f;
    float sumNatural = 0.0f;
    float sumEffectiveLab = 0.0f;
    float sumEffectiveNatural = 0.0f;
    for (int i = 0; i < kDepthPoints; ++i) {
        const double z = depthAt(i);
        const float L = static_cast<float>(lightIntensity(z, mu));
        p.intensity[i] = L;
        float B = static_cast<float>(oslContribution(z, mu, T, k1));
        if (parameters_.transparencyCorrection) {
            B = static_cast<float>(B * transparencyFactor(L));
        }
        p.oslContribution[i] = B;

        const float dLab = static_cast<float>(labBetaDoseProfile(z));
        const float dNat = static_cast<float>(naturalBetaDoseRate(z, e));
        p.labDose[i] = dLab;
        p.naturalDoseRate[i] = dNat;
        p.doseRatio[i] = static_cast<float>(static_cast<double>(dLab) / dNat);

        sumLab += dLab;
        sumNatural += dNat;
        p.labDoseIntegral[i] = static_cast<float>(s * sumLab);
        p.naturalDoseRateIntegral[i] = static_cast<float>(s * sumNatural);
        // s cancels: a scaling of 0 leaves the ratio defined.
        p.integralRatio[i] = static_cast<float>(static_cast<double>(sumLab) / sumNatural);

        // L^p enters here whether or not the correction is on; with the
        // correction on it enters twice (once through B).
        const double weight = transparencyFactor(L) * B;
        const float eLab = static_cast<float>(weight * dLab);
        const float eNat = static_cast<float>(weight * dNat);
        p.effectiveLabDose[i] = eLab;
        p.effectiveNaturalDoseRate[i] = eNat;
        p.effectiveRatio[i] =
            static_cast<float>(readOut ? static_cast<double>(dLab) / dNat : quietNaN);

        sumEffectiveLab += eLab;
        sumEffectiveNatural += eNat;
        p.effectiveLabIntegral[i] = static_cast<float>(s * sumEffectiveLab);
        p.effectiveNaturalIntegral[i] = static_cast<float>(s * sumEffectiveNatural);

        if (readOut) {
            const double lightPower = (transparency ? 2.0 : 1.0) * kTransparencyExponent;
            const double logWeight = logOslContribution(z, mu, T, k1) - lightPower * mu * z;
            if (logWeight > logReference) {
                const double rescale = std::exp(logReference - logWeight);
                weightedLab *= rescale;
                weightedNatural *= rescale;
                logReference = logWeight;
            }
            const double relativeWeight = std::exp(logWeight - logReference);
            weightedLab += relativeWeight * dLab;
            weightedNatural += relativeWeight * dNat;
        }
        p.effectiveIntegralRatio[i] =
            static_cast<float>(readOut ? weightedLab / weightedNatural : quietNaN);
    }
    p.totalEffectiveLabDose = sumEffectiveLab;
    p.totalEffectiveNaturalDoseRate = sumEffectiveNatural;
}

void DepthModel::computeSingleCurve() noexcept {
    const double mu = parameters_.extinctionCoefficient;
    const double k1 = parameters_.rate1;
    const double depth = parameters_.selectedDepth;
    for (int j = 0; j < kTimePoints; ++j) {
        curves_.single[j] = static_cast<float>(oslDecay(timeAt(j), mu, depth, k1));
    }
}

void DepthModel::computeSummedCurves() noexcept {
    float* H = curves_.summed.data();
    float* gLab = curves_.summedLab.data();
    float* gNat = curves_.summedNatural.data();
    std::fill(H, H + kTimePoints, 0.0f);
    std::fill(gLab, gLab + kTimePoints, 0.0f);
    std::fill(gNat, gNat + kTimePoints, 0.0f);

    const int n = parameters_.summationStep;
    if (n < 1) return;  // no depth to sum; never divide by a step below 1
    const int m = kDepthPoints / n;
    const double mu = parameters_.extinctionCoefficient;
    const double k1 = parameters_.rate1;
    const bool transparency = parameters_.transparencyCorrection;

    // Depth-outer loop: each accumulator H_j still receives its terms in
    // ascending k, as the sum over k for fixed j defines it, but K = k1 e^(-mu z)
    // is evaluated once per depth instead of once per time point.
    for (int k = 0; k < m; ++k) {
        const int q = n * k;
        const double z = depthAt(q);
        const double K = k1 * std::exp(-mu * z);
        const double factor = transparency ? transparencyFactor(profile_.intensity[q]) : 1.0;
        const double dLab = profile_.labDose[q];
        const double dNat = profile_.naturalDoseRate[q];
        for (int j = 0; j < kTimePoints; ++j) {
            float o = static_cast<float>(K * std::exp(-K * static_cast<double>(timeAt(j))));
            if (transparency) o = static_cast<float>(o * factor);
            H[j] += o;
            gLab[j] += static_cast<float>(o * dLab);
            gNat[j] += static_cast<float>(o * dNat);
        }
    }
}
