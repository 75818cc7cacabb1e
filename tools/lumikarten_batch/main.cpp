// lumikarten-batch: the per-pixel calculations of Lumikarten without windows,
// for many samples and reproducible results. Every result map becomes an SPE
// and/or TIFF file (and a PNG picture when asked for); each output folder
// gets a manifest.json and appears complete or not at all.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: lumikarten-batch BEFEHL [Argumente] [Optionen]\n"
    "\n"
    "Befehle:\n"
    "  info DATEI [--json]          Kopf und Bildstatistik einer SPE-Datei oder Inhalt\n"
    "                               einer Konfiguration (.lkd)\n"
    "  shinedown KONFIG.lkd ...     Ausleuchtkurven je Bildpunkt anpassen\n"
    "  growth KONFIG.lkd ...        Wachstumskurven und Äquivalenzdosen berechnen\n"
    "  plateau ORDNER1 ORDNER2 ...  Plateau über mehrere Wachstumskurven-Ergebnisse\n"
    "  evaluate ORDNER --config KONFIG.lkd ...\n"
    "                               Ergebnisfilter, Histogramm, Statistik und Verteilung\n"
    "                               eines Wachstumskurven-Ergebnisses\n"
    "  demo                         synthetische Probe erzeugen, auswerten, mit der\n"
    "                               Wahrheit vergleichen\n"
    "  grains KONFIG.lkd ...        Körner finden, je Korn Wachstumskurve und Äquivalenzdosis\n"
    "  models EINGABE ...           Altersmodelle (CAM, MAM, FMM) auf Bildpunkt- oder Korndosen\n"
    "\n"
    "lumikarten-batch BEFEHL --help zeigt die Optionen eines Befehls.\n";

struct Command {
    std::string_view name;
    int (*run)(int argc, const char* const* argv);
};

constexpr Command kCommands[] = {
    {"info", runInfo},       {"shinedown", runShineDown}, {"growth", runGrowth},
    {"plateau", runPlateau}, {"evaluate", runEvaluate},   {"demo", runDemo},
    {"grains", runGrains},
    {"models", runModels},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail(std::string("Es fehlt der Befehl.\n") + kUsage);
    const std::string_view name = argv[1];
    if (name == "--help" || name == "help" || name == "-h") return printUsage(kUsage);
    for (const Command& command : kCommands)
        if (command.name == name) return command.run(argc - 1, argv + 1);
    return fail("Unbekannter Befehl: " + std::string(name) + "\n" + kUsage);
}
