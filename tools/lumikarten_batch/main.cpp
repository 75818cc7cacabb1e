// lumikarten-batch: the per-pixel calculations of Lumikarten without windows,
// for many samples and reproducible results. Every result map becomes a
// one-frame SPE file; each output folder gets a manifest.json and appears
// complete or not at all.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "lumikarten/calc/growth_calculation.h"
#include "lumikarten/calc/plateau_calculation.h"
#include "lumikarten/calc/shine_down_calculation.h"
#include "lumikarten/config/config_file.h"
#include "lumikarten/image/spe_file.h"
#include "tools/lumikarten_batch/evaluate_command.h"
#include "tools/lumikarten_batch/map_files.h"
#include "tools/lumikarten_sim/sample_configuration.h"
#include "tools/lumikarten_sim/sample_files.h"
#include "tools/lumikarten_sim/synthetic_sample.h"
#include "tools/tool_support/command_line.h"
#include "tools/tool_support/json_writer.h"
#include "tools/tool_support/output_folder.h"
#include "tools/tool_support/progress_bar.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Aufruf: lumikarten-batch BEFEHL [Argumente] [Optionen]\n"
    "\n"
    "Befehle:\n"
    "  info DATEI [--json]          Kopf und Bildstatistik einer SPE-Datei oder Inhalt\n"
    "                               einer Konfiguration (.lkd)\n"
    "  shinedown KONFIG.lkd ...     Ausleuchtkurven je Bildpunkt anpassen\n"
    "  growth KONFIG.lkd ...        Wachstumskurven und \xC3\x84quivalenzdosen berechnen\n"
    "  plateau ORDNER1 ORDNER2 ...  Plateau \xC3\xBC" "ber mehrere Wachstumskurven-Ergebnisse\n"
    "  evaluate ORDNER --config KONFIG.lkd ...\n"
    "                               Ergebnisfilter, Histogramm, Statistik und Verteilung\n"
    "                               eines Wachstumskurven-Ergebnisses\n"
    "  demo                         synthetische Probe erzeugen, auswerten, mit der\n"
    "                               Wahrheit vergleichen\n"
    "\n"
    "lumikarten-batch BEFEHL --help zeigt die Optionen eines Befehls.\n";

constexpr const char* kShineDownUsage =
    "Aufruf: lumikarten-batch shinedown KONFIG.lkd --group G --model single|double|stretched\n"
    "                                   --out ORDNER [Optionen]\n"
    "\n"
    "Passt f\xC3\xBCr jeden Bildpunkt der Messdaten der Dosisgruppe G (0 = nat\xC3\xBCrliches\n"
    "Signal) das Abklingmodell an und schreibt die Karten als SPE-Dateien.\n"
    "\n"
    "  --group G               Dosisgruppe (Index, ab 0)\n"
    "  --model M               single | double | stretched\n"
    "  --no-counting-error     ohne Z\xC3\xA4hlfehler\n"
    "  --no-readout-noise      ohne Ausleserauschen\n"
    "  --out ORDNER            neuer Ausgabeordner; --force ersetzt einen vorhandenen\n"
    "  --threads N             Threads (Vorgabe: alle Prozessorkerne)\n";

constexpr const char* kGrowthUsage =
    "Aufruf: lumikarten-batch growth KONFIG.lkd --slot S --protocol mass|sar\n"
    "                                --model linear|saturating|quadratic --out ORDNER [Optionen]\n"
    "\n"
    "Berechnet Wachstumskurven und \xC3\x84quivalenzdosen aus den Bildern an Position S\n"
    "(ab 0) jeder Zeitschiene.\n"
    "\n"
    "  --slot S                       Zeitschienen-Position (ab 0)\n"
    "  --protocol P                   mass (je Bildpunkt) | sar (Bildintegrale)\n"
    "  --model M                      linear | saturating | quadratic\n"
    "  --zero-point                   Nullpunktkorrektur\n"
    "  --normalise                    Normierung mit den Normierungsdaten (MASS)\n"
    "  --late-light F                 LateLight-Korrektur mit dem Bild an Position F (ab 0, MASS)\n"
    "  --no-growth-counting-error     ohne Z\xC3\xA4hlfehler der Wachstumskurve\n"
    "  --no-growth-readout-noise      ohne Ausleserauschen der Wachstumskurve\n"
    "  --no-natural-counting-error    ohne Z\xC3\xA4hlfehler des nat\xC3\xBCrlichen Signals\n"
    "  --no-natural-readout-noise     ohne Ausleserauschen des nat\xC3\xBCrlichen Signals\n"
    "  --out ORDNER                   neuer Ausgabeordner; --force ersetzt einen vorhandenen\n"
    "  --threads N                    Threads (Vorgabe: alle Prozessorkerne)\n";

constexpr const char* kPlateauUsage =
    "Aufruf: lumikarten-batch plateau ORDNER1 ORDNER2 [...] --out ORDNER [--threads N]\n"
    "\n"
    "Passt je Bildpunkt eine Gerade an die \xC3\x84quivalenzdosen mehrerer Ergebnisse von\n"
    "'growth' an (x = 0, 1, ... in der angegebenen Reihenfolge, gewichtet mit ihren\n"
    "absoluten Fehlern).\n";

constexpr const char* kInfoUsage =
    "Aufruf: lumikarten-batch info DATEI [--json]\n"
    "\n"
    "F\xC3\xBCr eine SPE-Datei: Gr\xC3\xB6\xC3\x9F" "e, Datentyp, Bildzahl, Belichtung und je Bild Minimum,\n"
    "Maximum und Mittelwert. F\xC3\xBCr eine Konfiguration (.lkd): Version, Dosisgruppen mit\n"
    "Namen, Bestrahlungsdauern und beiden Zeitschienen, und ob Ausleuchtkurven-\n"
    "Ergebnisse enthalten sind. --json gibt dasselbe als ein JSON-Objekt aus.\n";

constexpr const char* kDemoUsage =
    "Aufruf: lumikarten-batch demo [Optionen]\n"
    "\n"
    "Erzeugt die synthetische Probe, berechnet die Wachstumskurven (MASS) und\n"
    "vergleicht die \xC3\x84quivalenzdosen mit der Wahrheit.\n"
    "\n"
    "  --size N              Bildgr\xC3\xB6\xC3\x9F" "e N \xC3\x97 N (Vorgabe 256)\n"
    "  --frames N            Bilder je Zeitschiene (Vorgabe 20)\n"
    "  --seed S              Startwert (Vorgabe 1)\n"
    "  --model M             linear | saturating | quadratic (Vorgabe saturating)\n"
    "  --no-normalise        ohne Normierung\n"
    "  --late-light F        LateLight-Korrektur mit Bild F (ab 0; Vorgabe: keine)\n"
    "  --sensitivity-trend T Empfindlichkeitszunahme je Zyklus (Vorgabe 0.06)\n"
    "  --threads N           Threads (Vorgabe: alle Prozessorkerne)\n"
    "  --out ORDNER          Probe und Ergebnisse zus\xC3\xA4tzlich in diesen Ordner schreiben\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "lumikarten-batch: %s\n", message.c_str());
    return 2;
}

// CPU seconds of the whole process (all threads) and its peak resident memory.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}
long peakMemoryKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool loadConfig(const std::string& path, Configuration& configuration, std::string* error) {
    const ConfigFileError result = loadConfiguration(path, configuration);
    if (result == ConfigFileError::None) return true;
    *error = std::string(configFileErrorText(result)) + ": " + path;
    return false;
}

bool writeManifest(const OutputFolder& folder, const JsonWriter& json, std::string* error) {
    AtomicFile file;
    if (!file.open(folder.file("manifest.json").string()) || !file.write(json.text()) ||
        !file.commit()) {
        *error = "manifest.json kann nicht geschrieben werden.";
        return false;
    }
    return true;
}

// The end of a calculation command: timing and maps into the manifest, the
// maps and the manifest into the output folder, which then replaces its
// target; the summary line on the terminal. 0, or the error's exit code.
int finishCalculation(JsonWriter& json, const std::vector<MapFile>& maps, OutputFolder& folder,
                      const std::string& outName, double seconds, double cpu, double pixels) {
    json.key("seconds").value(seconds).key("cpuSeconds").value(cpu);
    json.key("peakMemoryKiB").value(std::int64_t(peakMemoryKiB()));
    writeMapList(json, maps);
    json.endObject();
    std::string error;
    if (!writeMapFiles(maps, folder.file(""), &error) || !writeManifest(folder, json, &error) ||
        !folder.commit(&error))
        return fail(error);
    std::printf("%zu Karten in %s: %.2f s (%.2f \xC2\xB5s je Bildpunkt), Rechenzeit %.2f s "
                "(%.2f \xC2\xB5s je Bildpunkt), Speicher h\xC3\xB6" "chstens %ld KiB\n",
                maps.size(), outName.c_str(), seconds, seconds * 1e6 / pixels, cpu,
                cpu * 1e6 / pixels, peakMemoryKiB());
    return 0;
}

// Options every calculation command shares.
bool threadOption(const CommandLine& options, std::int32_t& threads, std::string* error) {
    std::int64_t value = 0;
    if (!options.integer("threads", 1, 64, value, error)) return false;
    threads = static_cast<std::int32_t>(value);
    return true;
}

// ---------------------------------------------------------------- info

int infoSpe(const std::string& path, bool asJson) {
    SpeError speError = SpeError::None;
    const auto header = readSpeHeader(path, &speError);
    if (!header) return fail(std::string(speErrorText(speError)) + " " + path);
    const std::int64_t frames = std::min<std::int64_t>(header->framesInFile(), INT32_MAX);
    JsonWriter json;
    json.beginObject();
    json.key("file").value(path).key("kind").value("spe");
    json.key("width").value(header->width).key("height").value(header->height);
    json.key("dataType").value(header->dataType);
    json.key("frames").value(frames).key("framesInHeader").value(header->frameCount);
    json.key("exposure").value(double(header->exposure));
    json.key("frameStats").beginArray();
    if (!asJson) {
        std::printf("SPE-Datei %s\n  Gr\xC3\xB6\xC3\x9F" "e %d \xC3\x97 %d, Datentyp %d, %lld Bild(er) "
                    "(Kopf: %d), Belichtung %g s\n",
                    path.c_str(), header->width, header->height, header->dataType,
                    static_cast<long long>(frames), header->frameCount, double(header->exposure));
    }
    for (std::int64_t k = 0; k < frames; ++k) {
        ImageMatrix frame;
        if (frame.readSpeFrame(path, static_cast<std::int32_t>(k), "", &speError) != 0)
            return fail(std::string(speErrorText(speError)) + " " + path);
        double sum = 0.0;
        for (std::size_t i = 0; i < frame.pixelCount(); ++i) sum += frame.rows.data()[i];
        const double mean = sum / double(frame.pixelCount());
        json.beginObject().key("frame").value(k).key("minimum").value(double(frame.minimum));
        json.key("maximum").value(double(frame.maximum)).key("mean").value(mean).endObject();
        if (!asJson)
            std::printf("  Bild %lld: Minimum %g, Maximum %g, Mittelwert %.6g\n",
                        static_cast<long long>(k + 1), double(frame.minimum), double(frame.maximum),
                        mean);
    }
    json.endArray().endObject();
    if (asJson) std::fputs(json.text().c_str(), stdout);
    return 0;
}

int infoLkd(const std::string& path, bool asJson) {
    Configuration configuration;
    std::string error;
    if (!loadConfig(path, configuration, &error)) return fail(error);
    char version[4] = "?.?";
    if (std::ifstream file(path, std::ios::binary); file) {
        unsigned char header[26] = {};
        if (file.read(reinterpret_cast<char*>(header), sizeof header)) {
            version[0] = static_cast<char>(header[22]);
            version[2] = static_cast<char>(header[24]);
        }
    }
    JsonWriter json;
    json.beginObject();
    json.key("file").value(path).key("kind").value("lkd").key("version").value(version);
    if (!asJson) std::printf("Konfiguration %s (Version %s)\n", path.c_str(), version);
    json.key("doseGroups").beginArray();
    for (std::int32_t g = 0; g < configuration.doseGroupCount; ++g) {
        const DoseGroup& group = *configuration.group(g);
        json.beginObject();
        json.key("index").value(g).key("name").value(group.name);
        json.key("irradiationDuration").value(double(group.irradiationDuration));
        if (!asJson)
            std::printf("  Dosisgruppe %d: %s, Bestrahlungsdauer %g s\n", g, group.name.c_str(),
                        double(group.irradiationDuration));
        for (const bool normalisation : {false, true}) {
            const Timeline& timeline = normalisation ? group.normalisation : group.measurement;
            json.key(normalisation ? "normalisation" : "measurement").beginArray();
            if (!asJson)
                std::printf("    %s: %d Bild(er)\n", normalisation ? "Normierungsdaten" : "Messdaten",
                            timeline.count);
            for (std::int32_t s = 0; s < timeline.count; ++s) {
                const TimelineImage& image = *timeline.at(s);
                const std::int32_t w = image.image ? image.image->width : 0;
                const std::int32_t h = image.image ? image.image->height : 0;
                const std::string name = image.image ? image.image->name : "";
                json.beginObject().key("name").value(name).key("width").value(w);
                json.key("height").value(h).key("exposure").value(double(image.exposure));
                json.key("timeOffset").value(double(image.timeOffset));
                json.key("readoutNoise").value(double(image.readoutNoise)).endObject();
                if (!asJson)
                    std::printf("      %3d %s: %d \xC3\x97 %d, Belichtung %g s, Zeit-Offset %g s, "
                                "Ausleserauschen %g\n",
                                s + 1, name.c_str(), w, h, double(image.exposure),
                                double(image.timeOffset), double(image.readoutNoise));
            }
            json.endArray();
        }
        json.endObject();
    }
    json.endArray();
    const bool shineDown = configuration.shineDown.present != 0;
    json.key("shineDownResults").value(shineDown).endObject();
    if (asJson)
        std::fputs(json.text().c_str(), stdout);
    else
        std::printf("  Ausleuchtkurven-Ergebnisse: %s\n", shineDown ? "ja" : "nein");
    return 0;
}

int commandInfo(int argc, char** argv) {
    CommandLine options;
    std::string error;
    if (!options.parse(argc, argv, 2, {}, {"help", "json"}, &error)) return fail(error);
    if (options.has("help")) return std::fputs(kInfoUsage, stdout), 0;
    if (options.positional().size() != 1)
        return fail(std::string("info erwartet genau eine Datei.\n") + kInfoUsage);
    const std::string path = options.positional()[0];
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension == ".lkd") return infoLkd(path, options.has("json"));
    return infoSpe(path, options.has("json"));
}

// ---------------------------------------------------------------- shinedown

int commandShineDown(int argc, char** argv) {
    CommandLine options;
    std::string error;
    if (!options.parse(argc, argv, 2, {"group", "model", "out", "threads"},
                       {"help", "force", "no-counting-error", "no-readout-noise"}, &error))
        return fail(error);
    if (options.has("help")) return std::fputs(kShineDownUsage, stdout), 0;
    if (options.positional().size() != 1 || !options.has("group") || !options.has("model") ||
        !options.has("out"))
        return fail(std::string("shinedown erwartet KONFIG.lkd, --group, --model und --out.\n") +
                    kShineDownUsage);
    ShineDownJob job;
    std::int64_t group = 0;
    if (!options.integer("group", 0, Configuration::kMaxDoseGroups - 1, group, &error) ||
        !threadOption(options, job.threadCount, &error))
        return fail(error);
    const std::string model = options.text("model");
    if (model == "single") job.model = CurveModel::SingleExponential;
    else if (model == "double") job.model = CurveModel::DoubleExponential;
    else if (model == "stretched") job.model = CurveModel::StretchedExponential;
    else return fail("--model erwartet single, double oder stretched, nicht \"" + model + "\".");

    const std::string configPath = options.positional()[0];
    Configuration configuration;
    if (!loadConfig(configPath, configuration, &error)) return fail(error);
    job.configuration = &configuration;
    job.doseGroupIndex = static_cast<std::int32_t>(group);
    job.withCountingError = options.has("no-counting-error") ? 0 : 1;
    job.withReadoutNoise = options.has("no-readout-noise") ? 0 : 1;
    job.waitWindow = std::make_shared<ProgressState>(kShineDownTitle, "", false);
    job.finished = std::make_shared<std::atomic<std::int32_t>>(0);
    if (const CalculationCheck check = checkShineDownJob(job); !check.ok())
        return fail(check.message);

    OutputFolder folder;
    if (!folder.open(options.text("out"), options.has("force"), &error)) return fail(error);
    configuration.shineDown.doseGroupIndex = job.doseGroupIndex;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    {
        ProgressBar bar(job.waitWindow, "Ausleuchtkurven");
        if (runShineDown(job) != ShineDownEnd::Finished) return fail("Die Berechnung wurde abgebrochen.");
    }
    const double seconds = secondsSince(start);
    const double cpu = cpuSeconds() - cpuStart;

    const ShineDownResults& results = configuration.shineDown;
    std::vector<MapFile> maps;
    for (const ResultMap* map : {results.correlation.get(), results.chiSquareMap.get(),
                                 results.cycles.get()})
        maps.push_back({map, fileStem(map->name) + ".spe"});
    for (const auto& map : results.parameterMaps)
        maps.push_back({map.get(), fileStem(map->name) + ".spe"});

    JsonWriter json;
    json.beginObject().key("command").value("shinedown");
    json.key("configuration").value(fs::absolute(configPath).string());
    json.key("settings").beginObject();
    json.key("doseGroup").value(job.doseGroupIndex);
    json.key("doseGroupName").value(configuration.group(job.doseGroupIndex)->name);
    json.key("model").value(model).key("modelId").value(static_cast<std::int32_t>(job.model));
    json.key("countingError").value(job.withCountingError != 0);
    json.key("readoutNoise").value(job.withReadoutNoise != 0);
    json.key("threads").value(resolveThreadCount(job.threadCount, results.correlation->height));
    json.endObject();
    return finishCalculation(json, maps, folder, options.text("out"), seconds, cpu,
                             double(results.correlation->pixelCount()));
}

// ---------------------------------------------------------------- growth

// The growth maps with their file names, in creation order.
std::vector<MapFile> growthMapFiles(const GrowthEvaluation& e) {
    std::vector<MapFile> maps;
    for (std::int32_t j = 0; j < e.pointCount; ++j) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-g%02d.spe", j + 1);
        for (const auto* list : {&e.growthX, &e.growthY, &e.growthSigma, &e.growthNormalisation}) {
            const ResultMap* map = (*list)[std::size_t(j)].get();
            maps.push_back({map, fileStem(map->name) + suffix, j + 1});
        }
    }
    for (const auto* map : {&e.natural, &e.naturalError, &e.correlation, &e.chiSquareMap, &e.cycles,
                            &e.fitType, &e.equivalentDose, &e.equivalentDoseFiltered,
                            &e.absoluteError, &e.absoluteErrorFiltered, &e.relativeError,
                            &e.relativeErrorFiltered})
        maps.push_back({map->get(), fileStem((*map)->name) + ".spe"});
    for (std::int32_t k = 0; k < e.parameterCount; ++k) {
        maps.push_back({e.parameterMaps[k].get(), fileStem(e.parameterMaps[k]->name) + ".spe"});
        maps.push_back(
            {e.parameterErrorMaps[k].get(), fileStem(e.parameterErrorMaps[k]->name) + ".spe"});
    }
    return maps;
}

bool parseGrowthModel(const std::string& text, CurveModel& model) {
    if (text == "linear") model = CurveModel::Linear;
    else if (text == "saturating") model = CurveModel::SaturatingExponential;
    else if (text == "quadratic") model = CurveModel::Quadratic;
    else return false;
    return true;
}

int commandGrowth(int argc, char** argv) {
    CommandLine options;
    std::string error;
    if (!options.parse(argc, argv, 2, {"slot", "protocol", "model", "late-light", "out", "threads"},
                       {"help", "force", "zero-point", "normalise", "no-growth-counting-error",
                        "no-growth-readout-noise", "no-natural-counting-error",
                        "no-natural-readout-noise"},
                       &error))
        return fail(error);
    if (options.has("help")) return std::fputs(kGrowthUsage, stdout), 0;
    if (options.positional().size() != 1 || !options.has("slot") || !options.has("protocol") ||
        !options.has("model") || !options.has("out"))
        return fail(std::string("growth erwartet KONFIG.lkd, --slot, --protocol, --model und --out.\n") +
                    kGrowthUsage);
    const std::string configPath = options.positional()[0];
    Configuration configuration;
    GrowthEvaluation evaluation;
    GrowthJob job = growthJobFor(configuration, evaluation);
    std::int64_t slot = 0, lateLight = -1;
    std::int32_t threads = 0;
    if (!options.integer("slot", 0, Timeline::kCapacity - 1, slot, &error) ||
        !options.integer("late-light", 0, Timeline::kCapacity - 1, lateLight, &error) ||
        !threadOption(options, threads, &error))
        return fail(error);
    const std::string protocol = options.text("protocol");
    if (protocol == "sar") job.protocol = 0;
    else if (protocol == "mass") job.protocol = 1;
    else return fail("--protocol erwartet mass oder sar, nicht \"" + protocol + "\".");
    const std::string model = options.text("model");
    if (!parseGrowthModel(model, job.model))
        return fail("--model erwartet linear, saturating oder quadratic, nicht \"" + model + "\".");
    if (!loadConfig(configPath, configuration, &error)) return fail(error);
    job.doseGroupCount = configuration.doseGroupCount;
    job.timeSlot = static_cast<std::int32_t>(slot);
    job.lateLightFrame = static_cast<std::int32_t>(lateLight);
    job.zeroPointCorrection = options.has("zero-point") ? 1 : 0;
    job.normalise = options.has("normalise") ? 1 : 0;
    job.growthErrorFlags = std::uint8_t((options.has("no-growth-counting-error") ? 0 : kCountingErrorBit) |
                                        (options.has("no-growth-readout-noise") ? 0 : kReadoutNoiseBit));
    job.naturalErrorFlags = std::uint8_t((options.has("no-natural-counting-error") ? 0 : kCountingErrorBit) |
                                         (options.has("no-natural-readout-noise") ? 0 : kReadoutNoiseBit));
    job.threads = PixelLoopSettings{threads, true};
    job.waitWindow = std::make_shared<ProgressState>(kGrowthTitle, "", false);
    job.finished = std::make_shared<std::atomic<std::int32_t>>(0);
    if (const CalculationCheck check = checkGrowthJob(job); !check.ok()) return fail(check.message);

    OutputFolder folder;
    if (!folder.open(options.text("out"), options.has("force"), &error)) return fail(error);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    {
        ProgressBar bar(job.waitWindow, "Wachstumskurven");
        runGrowth(job);
    }
    const double seconds = secondsSince(start);
    const double cpu = cpuSeconds() - cpuStart;

    const std::vector<MapFile> maps = growthMapFiles(evaluation);
    JsonWriter json;
    json.beginObject().key("command").value("growth");
    json.key("configuration").value(fs::absolute(configPath).string());
    json.key("settings").beginObject();
    json.key("timeSlot").value(evaluation.timeSlot);
    json.key("protocol").value(protocol).key("protocolId").value(evaluation.protocol);
    json.key("model").value(model).key("modelId").value(evaluation.model);
    json.key("zeroPointCorrection").value(job.zeroPointCorrection != 0);
    json.key("normalise").value(job.normalise != 0);
    json.key("lateLightFrame").value(job.lateLightFrame);
    json.key("growthErrorFlags").value(std::int32_t(job.growthErrorFlags));
    json.key("naturalErrorFlags").value(std::int32_t(job.naturalErrorFlags));
    json.key("threads").value(resolveThreadCount(threads, evaluation.equivalentDose->height));
    json.endObject();
    json.key("pointCount").value(evaluation.pointCount);
    return finishCalculation(json, maps, folder, options.text("out"), seconds, cpu,
                             double(evaluation.equivalentDose->pixelCount()));
}

// ---------------------------------------------------------------- plateau

int commandPlateau(int argc, char** argv) {
    CommandLine options;
    std::string error;
    if (!options.parse(argc, argv, 2, {"out", "threads"}, {"help", "force"}, &error))
        return fail(error);
    if (options.has("help")) return std::fputs(kPlateauUsage, stdout), 0;
    if (!options.has("out")) return fail(std::string("plateau erwartet --out.\n") + kPlateauUsage);
    std::int32_t threads = 0;
    if (!threadOption(options, threads, &error)) return fail(error);

    const std::string doseFile = fileStem(map_names::kEquivalentDose) + ".spe";
    const std::string errorFile = fileStem(map_names::kAbsoluteError) + ".spe";
    std::vector<GrowthEvaluation> evaluations(options.positional().size());
    std::vector<const GrowthEvaluation*> selected;
    for (std::size_t i = 0; i < options.positional().size(); ++i) {
        const fs::path source = options.positional()[i];
        GrowthEvaluation& e = evaluations[i];
        e.equivalentDose = std::make_unique<ResultMap>();
        e.absoluteError = std::make_unique<ResultMap>();
        SpeError speError = SpeError::None;
        if (e.equivalentDose->readSpeFrame((source / doseFile).string(), 0,
                                           map_names::kEquivalentDose, &speError) != 0 ||
            e.absoluteError->readSpeFrame((source / errorFile).string(), 0,
                                          map_names::kAbsoluteError, &speError) != 0)
            return fail(source.string() + " ist kein Ergebnis von 'growth': " +
                        speErrorText(speError));
        selected.push_back(&e);
    }
    CalculationCheck check;
    auto plateau = calculatePlateau(selected, threads, &check);
    if (!plateau) return fail(check.message);

    OutputFolder folder;
    if (!folder.open(options.text("out"), options.has("force"), &error)) return fail(error);
    std::vector<MapFile> maps;
    for (std::int32_t i = 0; i < plateau->evaluationCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "-%02d.spe", i + 1);
        maps.push_back({plateau->doseCopies[i].get(), "dose-copy" + std::string(name), -1, "doseCopy"});
        maps.push_back({plateau->errorCopies[i].get(), "error-copy" + std::string(name), -1, "errorCopy"});
    }
    maps.push_back({plateau->parameterMaps[0].get(), "intercept.spe", -1, "intercept"});
    maps.push_back({plateau->parameterMaps[1].get(), "slope.spe", -1, "slope"});
    maps.push_back({plateau->parameterErrorMaps[0].get(), "intercept-error.spe", -1, "interceptError"});
    maps.push_back({plateau->parameterErrorMaps[1].get(), "slope-error.spe", -1, "slopeError"});
    maps.push_back({plateau->rSquaredMap.get(), "r-squared.spe", -1, "rSquared"});
    JsonWriter json;
    json.beginObject().key("command").value("plateau");
    json.key("settings").beginObject().key("evaluations").beginArray();
    for (const std::string& source : options.positional()) json.value(fs::absolute(source).string());
    json.endArray().endObject();
    writeMapList(json, maps);
    json.endObject();
    if (!writeMapFiles(maps, folder.file(""), &error) || !writeManifest(folder, json, &error) ||
        !folder.commit(&error))
        return fail(error);
    std::printf("Plateau aus %d Auswertungen in %s\n", plateau->evaluationCount,
                options.text("out").c_str());
    return 0;
}


// ---------------------------------------------------------------- demo

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Standard deviation of the equivalent dose at pixel (r, c) with the full
// covariance matrix of the fitted parameters (inverse of the curvature matrix
// at the fitted parameters) instead of the parameter errors alone. The
// calculation itself ignores the covariances; the demo reports both to show
// what that does to the error maps.
double doseSigmaWithCovariance(const GrowthEvaluation& e, CurveModel model, std::int32_t r,
                               std::int32_t c) {
    const int m = parameterCount(model);
    float a[kMaxCurveParameters] = {};
    for (int k = 0; k < m; ++k) a[k] = e.parameterMaps[k]->rows[r][c];
    double alpha[kMaxCurveParameters][2 * kMaxCurveParameters] = {};
    for (std::int32_t j = 0; j < e.pointCount; ++j) {
        float d[kMaxCurveParameters] = {};
        modelFunction(model)(e.growthX[j]->rows[r][c], a, d);
        const double sigma = e.growthSigma[j]->rows[r][c];
        for (int p = 0; p < m; ++p)
            for (int q = 0; q < m; ++q) alpha[p][q] += double(d[p]) * d[q] / (sigma * sigma);
    }
    // Invert alpha by Gauss-Jordan elimination with partial pivoting (m ≤ 3).
    for (int p = 0; p < m; ++p) alpha[p][m + p] = 1.0;
    for (int p = 0; p < m; ++p) {
        int pivot = p;
        for (int q = p + 1; q < m; ++q)
            if (std::fabs(alpha[q][p]) > std::fabs(alpha[pivot][p])) pivot = q;
        if (alpha[pivot][p] == 0.0) return NAN;
        for (int q = 0; q < 2 * m; ++q) std::swap(alpha[p][q], alpha[pivot][q]);
        const double scale = 1.0 / alpha[p][p];
        for (int q = 0; q < 2 * m; ++q) alpha[p][q] *= scale;
        for (int row = 0; row < m; ++row) {
            if (row == p) continue;
            const double factor = alpha[row][p];
            for (int q = 0; q < 2 * m; ++q) alpha[row][q] -= factor * alpha[p][q];
        }
    }
    float g[kMaxCurveParameters + 1] = {};
    const float natural = e.natural->rows[r][c];
    inverseFunction(model)(natural, a, g);
    double variance = 0.0;
    for (int p = 0; p < m; ++p)
        for (int q = 0; q < m; ++q) variance += double(g[p]) * alpha[p][m + q] * g[q];
    const double sigmaNatural = e.naturalError->rows[r][c];
    variance += double(g[m]) * g[m] * sigmaNatural * sigmaNatural;
    return std::sqrt(variance);
}

int commandDemo(int argc, char** argv) {
    CommandLine options;
    std::string error;
    if (!options.parse(argc, argv, 2,
                       {"size", "frames", "seed", "model", "late-light", "threads", "out",
                        "sensitivity-trend"},
                       {"help", "force", "no-normalise"}, &error))
        return fail(error);
    if (options.has("help")) return std::fputs(kDemoUsage, stdout), 0;
    if (!options.positional().empty()) return fail("Unerwartetes Argument: " + options.positional()[0]);
    sim::SampleSettings settings;
    std::int64_t size = 256, frames = settings.frames, seed = 1, lateLight = -1;
    std::int32_t threads = 0;
    if (!options.integer("size", 1, 4096, size, &error) ||
        !options.integer("frames", 1, 110, frames, &error) ||
        !options.integer("seed", 0, INT64_MAX, seed, &error) ||
        !options.integer("late-light", 0, 109, lateLight, &error) ||
        !options.number("sensitivity-trend", settings.sensitivityTrend, &error) ||
        !threadOption(options, threads, &error))
        return fail(error);
    settings.width = settings.height = static_cast<std::int32_t>(size);
    settings.frames = static_cast<std::int32_t>(frames);
    settings.seed = static_cast<std::uint64_t>(seed);
    CurveModel model = CurveModel::SaturatingExponential;
    if (!parseGrowthModel(options.text("model", "saturating"), model))
        return fail("--model erwartet linear, saturating oder quadratic.");
    if (const std::string problem = sim::checkSettings(settings); !problem.empty()) return fail(problem);

    OutputFolder folder;
    const bool writing = options.has("out");
    if (writing && !folder.open(options.text("out"), options.has("force"), &error)) return fail(error);

    auto start = std::chrono::steady_clock::now();
    sim::SyntheticSample sample = sim::generateSample(settings);
    std::printf("Synthetische Probe: %d \xC3\x97 %d Bildpunkte, %d K\xC3\xB6rner, %zu Dosisgruppen "
                "mit je %d Bildern (%.1f s)\n",
                settings.width, settings.height, sample.grainCount, sample.groups.size(),
                settings.frames, secondsSince(start));
    Configuration configuration;
    if (writing) {
        if (!sim::writeSampleFiles(sample, folder.file(""), &error)) return fail(error);
        if (!loadConfig(folder.file(sim::kConfigurationFile).string(), configuration, &error))
            return fail(error);
    } else {
        configuration = sim::takeConfiguration(sample);
    }

    GrowthEvaluation evaluation;
    GrowthJob job = growthJobFor(configuration, evaluation);
    job.protocol = 1;
    job.model = model;
    job.timeSlot = 0;
    job.normalise = options.has("no-normalise") ? 0 : 1;
    job.lateLightFrame = static_cast<std::int32_t>(lateLight);
    job.threads = PixelLoopSettings{threads, true};
    job.waitWindow = std::make_shared<ProgressState>(kGrowthTitle, "", false);
    if (const CalculationCheck check = checkGrowthJob(job); !check.ok()) return fail(check.message);
    start = std::chrono::steady_clock::now();
    {
        ProgressBar bar(job.waitWindow, "Wachstumskurven");
        runGrowth(job);
    }
    const double seconds = secondsSince(start);

    // Recovered doses against the truth.
    std::vector<double> relative, signedRelative, z, zGrains, zCovariance, relativeGrains,
        relativeMatrix;
    std::int64_t failed = 0, notFinite = 0;
    const std::int32_t w = settings.width, h = settings.height;
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) {
            if (evaluation.cycles->rows[r][c] < 0) ++failed;
            const double dose = evaluation.equivalentDose->rows[r][c];
            const double sigma = evaluation.absoluteError->rows[r][c];
            const double truth = sample.trueDose.rows[r][c];
            if (!std::isfinite(dose) || !std::isfinite(sigma) || sigma <= 0) {
                ++notFinite;
                continue;
            }
            relative.push_back(std::fabs(dose - truth) / truth);
            signedRelative.push_back((dose - truth) / truth);
            z.push_back((dose - truth) / sigma);
            const bool grain = sample.trueSensitivity.rows[r][c] >= 0.3f;
            if (grain) zGrains.push_back((dose - truth) / sigma);
            (grain ? relativeGrains : relativeMatrix).push_back(std::fabs(dose - truth) / truth);
            const double sigmaCovariance = doseSigmaWithCovariance(evaluation, model, r, c);
            if (std::isfinite(sigmaCovariance) && sigmaCovariance > 0)
                zCovariance.push_back((dose - truth) / sigmaCovariance);
        }
    auto spread = [](const std::vector<double>& values) {  // 1.4826 · median absolute deviation
        const double centre = median(values);
        std::vector<double> deviation;
        for (double v : values) deviation.push_back(std::fabs(v - centre));
        return 1.4826 * median(deviation);
    };
    auto within = [](const std::vector<double>& values, double limit) {
        std::int64_t count = 0;
        for (double v : values) count += std::fabs(v) <= limit;
        return values.empty() ? NAN : double(count) / double(values.size());
    };
    std::printf("Wachstumskurven (MASS, Modell %d, Normierung %s, LateLight %s): %.2f s, "
                "%.2f \xC2\xB5s je Bildpunkt\n",
                static_cast<int>(model), job.normalise ? "ja" : "nein",
                lateLight >= 0 ? std::to_string(lateLight).c_str() : "nein", seconds,
                seconds * 1e6 / double(std::int64_t(w) * h));
    std::printf("  Anpassung fehlgeschlagen: %lld Bildpunkte, Dosis nicht endlich: %lld\n",
                static_cast<long long>(failed), static_cast<long long>(notFinite));
    std::printf("  Median des relativen Fehlers |D - D_wahr| / D_wahr: %.4f\n", median(relative));
    std::printf("    K\xC3\xB6rner (S >= 0,3): %.4f, Matrix: %.4f\n", median(relativeGrains),
                median(relativeMatrix));
    std::printf("  Median von (D - D_wahr) / D_wahr: %+.4f\n", median(signedRelative));
    std::printf("  Anteil mit |D - D_wahr| / D_wahr <= 10 %%: %.3f\n", within(signedRelative, 0.1));
    std::printf("  (D - D_wahr) / Fehler: Median %+.3f, Streuung (1,4826 MAD) %.3f, "
                "Anteil |z| <= 1: %.3f (Normalverteilung: 0,683)\n",
                median(z), spread(z), within(z, 1.0));
    std::printf("  nur K\xC3\xB6rner (S >= 0,3): Streuung %.3f, Anteil |z| <= 1: %.3f\n",
                spread(zGrains), within(zGrains, 1.0));
    std::printf("  mit voller Kovarianz der Parameter: Streuung %.3f, Anteil |z| <= 1: %.3f\n",
                spread(zCovariance), within(zCovariance, 1.0));

    if (writing) {
        const fs::path results = folder.file("growth");
        fs::create_directory(results);
        const std::vector<MapFile> maps = growthMapFiles(evaluation);
        JsonWriter json;
        json.beginObject().key("command").value("demo");
        json.key("configuration").value(sim::kConfigurationFile);
        json.key("settings").beginObject().key("timeSlot").value(0);
        json.key("protocol").value("mass").key("modelId").value(static_cast<std::int32_t>(model));
        json.key("normalise").value(job.normalise != 0);
        json.key("lateLightFrame").value(job.lateLightFrame).endObject();
        json.key("medianRelativeError").value(median(relative));
        json.key("zSpread").value(spread(z));
        writeMapList(json, maps);
        json.endObject();
        AtomicFile manifest;
        if (!writeMapFiles(maps, results, &error) || !manifest.open((results / "manifest.json").string()) ||
            !manifest.write(json.text()) || !manifest.commit() || !folder.commit(&error))
            return fail(error.empty() ? "Die Ergebnisse k\xC3\xB6nnen nicht geschrieben werden." : error);
        std::printf("Probe und Ergebnisse in %s\n", options.text("out").c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail(std::string("Es fehlt der Befehl.\n") + kUsage);
    const std::string command = argv[1];
    if (command == "--help" || command == "help" || command == "-h") return std::fputs(kUsage, stdout), 0;
    if (command == "info") return commandInfo(argc, argv);
    if (command == "shinedown") return commandShineDown(argc, argv);
    if (command == "growth") return commandGrowth(argc, argv);
    if (command == "plateau") return commandPlateau(argc, argv);
    if (command == "demo") return commandDemo(argc, argv);
    if (command == "evaluate") return commandEvaluate(argc, argv);
    return fail("Unbekannter Befehl: " + command + "\n" + kUsage);
}
