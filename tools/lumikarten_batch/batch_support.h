// What the commands of lumikarten-batch share: the error exit, the options of
// every calculation's output, timing, reading a configuration, and the end
// of a calculation command that writes its maps and manifest.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/config/configuration.h"
#include "tools/lumikarten_batch/map_files.h"
#include "tools/tool_support/command_options.h"
#include "tools/tool_support/json_output.h"
#include "tools/tool_support/output_folder.h"

// Writes "lumikarten-batch: message" to standard error; returns the exit
// code 2 of refused input and failed commands.
int fail(const std::string& message);
// Writes a command's help to standard output; returns 0.
int printUsage(const char* usage);

// Whether this build writes pictures (--png, --plot); builds without Qt do not.
bool picturesAvailable();

// --threads N (1 … 64).
void addThreadOption(CommandOptions& options, std::int64_t& threads);
// --tolerance T: the relative chi-square change that ends a fit.
void addToleranceOption(CommandOptions& options, double& tolerance);
// The precision --tolerance asks for (the default without it); the German
// reason when T lies outside 0 ≤ T < 1.
std::optional<std::string> readToleranceOption(const CommandOptions& options, double tolerance,
                                               FitPrecision& precision);
// The dose error model --errors diagonal|covariance asks for (diagonal
// without it); the German reason for another text.
std::optional<std::string> readErrorsOption(const CommandOptions& options, const std::string& text,
                                            DoseErrorModel& errors);
// The precision's entries of a manifest's settings: "tolerance" and
// "refinedInDouble".
void addPrecisionSettings(Json& settings, const FitPrecision& precision);
// The line a command prints when its fits are refined in double precision.
void reportRefinement(const FitPrecision& precision);
// What --format spe|tiff|both and --png-range MIN MAX were given as (--png
// is a flag).
struct MapOutputGiven {
    std::string format;
    std::vector<double> pngRange;
};
void addMapOutputOptions(CommandOptions& options, MapOutputGiven& given);
// The formats those options ask for; the German reason when they cannot be
// met. --png-range needs --png unless the command writes pictures without
// it (pngElsewhere: evaluate, which keeps a result folder's pictures).
std::optional<std::string> readMapOutputOptions(const CommandOptions& options,
                                                const MapOutputGiven& given, MapFormats& formats,
                                                bool pngElsewhere = false);
// --format and --png alone, for a command whose picture is no map's.
void addMapOutputOptions(CommandOptions& options, std::string& format);
std::optional<std::string> readMapOutputOptions(const CommandOptions& options,
                                                const std::string& format, MapFormats& formats);

// CPU seconds of the whole process (all threads) and its peak resident memory.
double cpuSeconds();
long peakMemoryKiB();
double secondsSince(std::chrono::steady_clock::time_point start);

// Loads a configuration file; false with the German reason and the path.
bool loadConfig(const std::string& path, Configuration& configuration, std::string* error);

// Writes a manifest (or any JSON document) completely or not at all.
bool writeJsonFile(const std::filesystem::path& file, const Json& document, std::string* error);

// The end of a calculation command: timing and maps into the manifest, the
// maps and the manifest into the output folder, which then replaces its
// target; the summary line on the terminal. 0, or the error's exit code.
int finishCalculation(Json& manifest, std::vector<MapFile>& maps, const MapFormats& formats,
                      OutputFolder& folder, const std::string& outName, double seconds, double cpu,
                      double pixels);

// The growth maps with their file stems, in creation order (per-group maps
// with the suffix -gNN).
std::vector<MapFile> growthMapFiles(const GrowthEvaluation& evaluation);
// "linear", "saturating" or "quadratic"; false for any other text.
bool parseGrowthModel(const std::string& text, CurveModel& model);

// The options of the growth calculation that growth and grains share:
// --slot, --protocol, --model, --zero-point, --normalise, --late-light, the
// four --no-…-error and --no-…-noise flags, --tolerance, --errors and
// --threads (and the flags --help and --force of every such command).
struct GrowthOptions {
    std::string protocol, model, errors;
    std::int64_t slot = 0, lateLight = -1, threads = 0;
    double tolerance = FitPrecision::kDefaultTolerance;
};
void addGrowthOptions(CommandOptions& options, GrowthOptions& given);
// After parsing: the command's help for --help, the refusal when KONFIG.lkd,
// --slot, --protocol, --model or --out is missing (the exit code of either),
// or nothing to go on.
std::optional<int> helpOrMissingGrowthOptions(const CommandOptions& options, const char* command,
                                              const char* usage);
// What the options ask for.
struct GrowthChoice {
    std::int32_t protocol = 1;  // 0 SAR, 1 MASS
    CurveModel model = CurveModel::Linear;
    FitPrecision precision;
    DoseErrorModel doseErrors = DoseErrorModel::Diagonal;
};
// Reads them; the German reason of the first that cannot be used, checked in
// this order: the tolerance, the error model, the protocol, the model.
std::optional<std::string> readGrowthOptions(const CommandOptions& options,
                                             const GrowthOptions& given, GrowthChoice& choice);
// Sets the job's protocol, model, slot, late-light frame, corrections, error
// flags, threads (at the lowest priority), precision and dose errors.
void applyGrowthOptions(const CommandOptions& options, const GrowthOptions& given,
                        const GrowthChoice& choice, GrowthJob& job);
// The manifest's settings of a growth calculation, in this order: timeSlot,
// protocol, protocolId, model, modelId, zeroPointCorrection, normalise,
// lateLightFrame, growthErrorFlags, naturalErrorFlags, threads, tolerance,
// refinedInDouble, doseErrors, normalisationNoise.
Json growthSettings(const GrowthOptions& given, const GrowthChoice& choice, const GrowthJob& job,
                    std::int32_t threads);
