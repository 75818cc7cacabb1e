// lumikarten-sim: writes a synthetic measurement of one sample (multi-frame SPE
// files, a matching .lkd configuration and the true maps) into a new folder.
#include <chrono>
#include <optional>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lumikarten_sim/sample_files.h"
#include "tools/lumikarten_sim/synthetic_sample.h"
#include "tools/tool_support/command_options.h"
#include "tools/tool_support/output_folder.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: lumikarten-sim --out ORDNER [Optionen]\n"
    "\n"
    "Schreibt eine synthetische Messung einer Probe: je Dosisgruppe eine SPE-Datei\n"
    "der Messdaten und eine der Normierungsdaten (mehrere Bilder je Datei), die\n"
    "passende Konfiguration sample.lkd, die wahren Karten (truth_equivalent_dose.spe,\n"
    "truth_sensitivity.spe, truth_grains.spe: Nummer des Korns je Bildpunkt, 0 für die\n"
    "Matrix), eine ROI-Maske der Körner (truth_grains.lkr: ROI 1 Körner, ROI 2 Matrix)\n"
    "und sample.json mit allen Einstellungen.\n"
    "\n"
    "Optionen:\n"
    "  --out ORDNER       neuer Ausgabeordner (muss noch nicht existieren)\n"
    "  --force            einen vorhandenen Ausgabeordner ersetzen\n"
    "  --size N           Bildgröße N × N (Vorgabe 256)\n"
    "  --width B --height H  Bildgröße B × H\n"
    "  --frames N         Bilder je Zeitschiene (Vorgabe 20)\n"
    "  --doses D1,D2,...  regenerative Dosen in s (Vorgabe 100,200,300,400,500)\n"
    "  --seed S           Startwert des Zufallsgenerators (Vorgabe 1)\n"
    "  --sensitivity-trend T  Empfindlichkeitszunahme je Zyklus (Vorgabe 0.06)\n"
    "  --format F         Bilddateien als spe (SPE 2.x, Vorgabe), spe3 (SPE 3.0 mit\n"
    "                     Zeitstempeln und Bildnummern) oder tiff (TIFF-Stapel)\n"
    "  --help             diese Hilfe\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "lumikarten-sim: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sim::SampleSettings settings;
    std::string out;
    std::int64_t size = 256, width = -1, height = -1, frames = settings.frames, seed = 1;
    std::vector<std::int64_t> doses;
    std::string formatName = "spe";
    CommandOptions options;
    options.flag("help");
    options.flag("force");
    options.text("out", out);
    options.integer("size", 1, 4096, size);
    options.integer("width", 1, 4096, width);
    options.integer("height", 1, 4096, height);
    options.integer("frames", 1, 110, frames);
    options.integer("seed", 0, INT64_MAX, seed);
    options.integerList("doses", doses);
    options.number("sensitivity-trend", settings.sensitivityTrend);
    options.text("format", formatName);
    if (const auto problem = options.parse(argc, argv)) return fail(*problem + "\n" + kUsage);
    if (options.has("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!options.positional().empty())
        return fail("Unerwartetes Argument: " + options.positional()[0]);
    if (!options.has("out")) return fail(std::string("Es fehlt --out ORDNER.\n") + kUsage);
    const std::optional<sim::CameraFormat> format = sim::cameraFormatNamed(formatName);
    if (!format) return fail("--format erwartet spe, spe3 oder tiff, nicht " + formatName + ".");

    settings.width = static_cast<std::int32_t>(width > 0 ? width : size);
    settings.height = static_cast<std::int32_t>(height > 0 ? height : size);
    settings.frames = static_cast<std::int32_t>(frames);
    settings.seed = static_cast<std::uint64_t>(seed);
    if (options.has("doses")) {
        if (doses.empty()) return fail("--doses erwartet ganze Zahlen, durch Kommas getrennt.");
        settings.regenerativeDoses.assign(doses.begin(), doses.end());
    }
    if (const std::string problem = sim::checkSettings(settings); !problem.empty())
        return fail(problem);

    OutputFolder folder;
    std::string error;
    if (!folder.open(out, options.has("force"), &error)) return fail(error);
    const auto start = std::chrono::steady_clock::now();
    sim::SyntheticSample sample = sim::generateSample(settings);
    if (!sim::writeSampleFiles(sample, folder.file(""), &error, *format) || !folder.commit(&error))
        return fail(error);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "Synthetische Probe %d × %d, %d Bilder je Zeitschiene, %zu Dosisgruppen, "
        "%d Körner: %s (%.1f s)\n",
        settings.width, settings.height, settings.frames, settings.regenerativeDoses.size() + 1,
        sample.grainCount, out.c_str(), seconds);
    return 0;
}
