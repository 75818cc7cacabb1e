// The depth model of Schichtdosis: a slice of a translucent sample between an
// upper and a lower edge (depths in mm) whose OSL is read out after natural and
// after laboratory beta irradiation. On a grid of 400 depths it derives the
// light intensity, the OSL contribution, the natural and laboratory dose
// profiles with their running integrals and OSL-weighted ("effective")
// versions; on a grid of 450 times the OSL decay curve at one depth and the
// decay curves of the whole slice summed over depth.
//
// Arithmetic contract (results of the exports depend on it): every series,
// every running sum and every accumulator of the summed curves is a float,
// rounded after each addition; each formula is evaluated in double from float
// inputs. Do not replace the sums by compensated or double sums.
//
// The depth grid starts at the upper edge: z_i = z_top + i * dz with
// dz = (z_bottom - z_top) / 400, so that the plots, the depth slider (upper to
// lower edge) and the selected depth all refer to the same depths. For the
// usual upper edge 0 this is z_i = i * dz.
//
// The ratios of the effective values take their common weight out, so that
// they stay finite and smooth where the effective values themselves underflow
// (see computeProfile); with no read-out (T k1 <= 0) they are NaN.
//
// The model validates nothing: non-finite values are stored like any other.
// The one exception is a summation step below 1, which would divide by zero
// when the summed curves are requested; such a step sums no depth at all.
#pragma once

#include <cstdint>
#include <vector>

struct DepthModelParameters {
    float extinctionCoefficient = 10.0f;  // mu, 1/mm
    float externalDoseRateRatio = 0.0f;   // e, external / internal beta dose rate
    float evaluationInterval = 100.0f;    // T, s
    float selectedDepth = 1.0f;           // d, mm: depth of the single decay curve
    float upperEdge = 0.0f;               // z_top, mm
    float lowerEdge = 2.0f;               // z_bottom, mm
    float rate1 = 0.05f;                  // k1, 1/s (the window labels it "%/s")
    float integralScaling = 0.005f;       // s, factor of all running integrals
    std::int32_t summationStep = 10;      // n: every n-th depth enters the summed curves
    float timeAxisMaximum = 600.0f;       // t_max, s
    bool transparencyCorrection = false;
    bool singleCurveRequested = false;
    bool summedCurvesRequested = false;
};

// Fourteen series of DepthModel::kDepthPoints values and the two totals.
struct DepthProfile {
    std::vector<float> intensity;                 // L
    std::vector<float> oslContribution;           // B
    std::vector<float> labDose;                   // Dlab
    std::vector<float> naturalDoseRate;           // Dnat
    std::vector<float> doseRatio;                 // Dlab / Dnat
    std::vector<float> labDoseIntegral;           // ILab
    std::vector<float> naturalDoseRateIntegral;   // INat
    std::vector<float> integralRatio;             // ILab / INat
    std::vector<float> effectiveLabDose;          // ELab
    std::vector<float> effectiveNaturalDoseRate;  // ENat
    std::vector<float> effectiveRatio;            // ELab / ENat
    std::vector<float> effectiveLabIntegral;      // EILab
    std::vector<float> effectiveNaturalIntegral;  // EINat
    std::vector<float> effectiveIntegralRatio;    // EILab / EINat
    float totalEffectiveLabDose = 0.0f;           // ED_lab (without the factor s)
    float totalEffectiveNaturalDoseRate = 0.0f;   // ED_nat
};

// Four series of DepthModel::kTimePoints values. A series that was not
// requested in the last computation holds zeros.
struct TimeCurves {
    std::vector<float> single;         // S: OSL at the selected depth
    std::vector<float> summed;         // H: summed over depth
    std::vector<float> summedLab;      // G_lab: summed, weighted by Dlab
    std::vector<float> summedNatural;  // G_nat: summed, weighted by Dnat
};

// A summation step below 1 is refused where it is typed (window, batch tool).
inline constexpr const char* kSummationStepMessage =
    "Die Zahl bei „Jede … Ausleuchtkurve zur Summenbildung verwenden“ muss mindestens 1 sein.";

// Point functions (z, depth in mm; t in s).
double lightIntensity(double z, double mu);
double oslContribution(double z, double mu, double T, double k1);
// ln of oslContribution for T k1 > 0, exact where the fraction itself would
// underflow (deep in an opaque layer).
double logOslContribution(double z, double mu, double T, double k1);
double naturalBetaDoseRate(double z, double e);
double labBetaDoseProfile(double z);
double oslDecay(double t, double mu, double depth, double k1);
float halfValueDepth(float mu);             // ln 2 / mu
float transmissionPerMillimetre(float mu);  // exp(-mu * 1 mm), a plain fraction

class DepthModel {
public:
    static constexpr int kDepthPoints = 400;                          // N
    static constexpr int kTimePoints = 450;                           // M
    static constexpr float kBetaAttenuationCoefficient = 0.8333333f;  // mu_beta, 1/mm
    static constexpr int kTransparencyExponent = 1;                   // p

    // Allocates the series once; compute() only overwrites them.
    DepthModel();

    // Recomputes h, tau, the whole profile and, as requested, the time curves.
    // Allocates nothing. Changes here need a run of the scan timing test.
    void compute(const DepthModelParameters& parameters) noexcept;

    const DepthModelParameters& parameters() const { return parameters_; }
    float halfValueDepth() const { return halfValueDepth_; }
    float transmission() const { return transmission_; }
    float depthStep() const { return depthStep_; }  // dz
    float timeStep() const { return timeStep_; }    // dt
    float depthAt(int i) const;                     // z_i = z_top + i * dz
    float timeAt(int j) const;                      // t_j = j * dt
    const DepthProfile& profile() const { return profile_; }
    const TimeCurves& timeCurves() const { return curves_; }
    float totalEffectiveLabDose() const { return profile_.totalEffectiveLabDose; }
    float totalEffectiveNaturalDoseRate() const { return profile_.totalEffectiveNaturalDoseRate; }
    float totalRatio() const;  // ED_lab / ED_nat

private:
    void computeProfile() noexcept;
    void computeSingleCurve() noexcept;
    void computeSummedCurves() noexcept;

    DepthModelParameters parameters_;
    float halfValueDepth_ = 0.0f;
    float transmission_ = 0.0f;
    float depthStep_ = 0.0f;
    float timeStep_ = 0.0f;
    DepthProfile profile_;
    TimeCurves curves_;
};
