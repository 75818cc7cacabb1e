#include "schichtdosis/batch_options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string_view>

#include "schichtdosis/export_text.h"
#include "schichtdosis/model_faults.h"
#include "schichtdosis/profile_export.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitWriteFailed = 1;
constexpr int kExitBadInput = 2;

// Strict readers: the whole argument must be the number.
bool readReal(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
        !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool readInteger(std::string_view text, std::int32_t& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

struct RealOption {
    std::string_view name;
    float DepthModelParameters::*member;
};

constexpr RealOption kRealOptions[] = {
    {"--mu", &DepthModelParameters::extinctionCoefficient},
    {"--e", &DepthModelParameters::externalDoseRateRatio},
    {"--T", &DepthModelParameters::evaluationInterval},
    {"--top", &DepthModelParameters::upperEdge},
    {"--bottom", &DepthModelParameters::lowerEdge},
    {"--k1", &DepthModelParameters::rate1},
    {"--scale", &DepthModelParameters::integralScaling},
    {"--tmax", &DepthModelParameters::timeAxisMaximum},
    {"--depth", &DepthModelParameters::selectedDepth},
};

BatchParseResult fail(std::string message) {
    BatchParseResult result;
    result.error = std::move(message);
    return result;
}

// "--mu-start" etc.: the grid options of one axis, prefix "--mu-" or "--t-".
bool applyAxisOption(std::string_view name, std::string_view prefix, GridAxis& axis,
                     const std::string* value, std::string& error, bool& consumedValue) {
    consumedValue = false;
    if (name.substr(0, prefix.size()) != prefix) return false;
    const std::string_view what = name.substr(prefix.size());
    if (what == "log" || what == "linear") {
        axis.logarithmic = what == "log";
        return true;
    }
    if (what != "start" && what != "end" && what != "steps") return false;
    consumedValue = true;
    if (value == nullptr) {
        error = "Zur Option " + std::string(name) + " fehlt der Wert.";
        return true;
    }
    bool ok = false;
    if (what == "steps") {
        ok = readInteger(*value, axis.steps);
    } else {
        ok = readReal(*value, what == "start" ? axis.start : axis.end);
    }
    if (!ok) {
        error = "Ungültiger Wert für " + std::string(name) + ": \"" + *value + "\"";
    }
    return true;
}

}  // namespace

BatchParseResult parseBatchArguments(const std::vector<std::string>& arguments) {
    BatchParseResult result;
    BatchCommand& command = result.command;
    if (arguments.empty()) return fail("Es fehlt der Befehl (profile oder scan); siehe --help.");

    const std::string& verb = arguments[0];
    if (verb == "--help" || verb == "-h" || verb == "help") {
        result.ok = true;
        return result;
    }
    if (verb == "profile") {
        command.kind = BatchCommand::Kind::Profile;
    } else if (verb == "scan") {
        command.kind = BatchCommand::Kind::Scan;
    } else {
        return fail("Unbekannter Befehl \"" + verb + "\"; erlaubt sind profile und scan.");
    }

    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        const std::string* value = i + 1 < arguments.size() ? &arguments[i + 1] : nullptr;
        if (name == "--help" || name == "-h") {
            command.kind = BatchCommand::Kind::Help;
            result.ok = true;
            return result;
        }
        if (name == "--transparency") {
            command.parameters.transparencyCorrection = true;
            continue;
        }
        if (name == "--out") {
            if (value == nullptr || value->empty())
                return fail("Zur Option --out fehlt der Dateiname.");
            command.outputPath = *value;
            ++i;
            continue;
        }
        if (name == "--step") {
            if (value == nullptr) return fail("Zur Option --step fehlt der Wert.");
            if (!readInteger(*value, command.parameters.summationStep)) {
                return fail("Ungültiger Wert für --step: \"" + *value + "\"");
            }
            ++i;
            continue;
        }
        bool known = false;
        for (const RealOption& option : kRealOptions) {
            if (name != option.name) continue;
            known = true;
            if (value == nullptr) return fail("Zur Option " + name + " fehlt der Wert.");
            double parsed = 0.0;
            if (!readReal(*value, parsed)) {
                return fail("Ungültiger Wert für " + name + ": \"" + *value + "\"");
            }
            command.parameters.*option.member = static_cast<float>(parsed);
            ++i;
            break;
        }
        if (known) continue;
        if (command.kind == BatchCommand::Kind::Scan) {
            std::string error;
            bool consumed = false;
            if (applyAxisOption(name, "--mu-", command.muAxis, value, error, consumed) ||
                applyAxisOption(name, "--t-", command.timeAxis, value, error, consumed)) {
                if (!error.empty()) return fail(error);
                if (consumed) ++i;
                continue;
            }
        }
        return fail("Unbekannte Option \"" + name + "\" für " + verb + "; siehe --help.");
    }

    if (command.outputPath.empty()) return fail("Die Ausgabedatei fehlt: --out DATEI.");
    if (command.parameters.summationStep < 1) return fail(kSummationStepMessage);
    if (command.kind == BatchCommand::Kind::Scan) {
        const struct {
            const char* prefix;
            const GridAxis& axis;
        } axes[] = {{"--mu-", command.muAxis}, {"--t-", command.timeAxis}};
        for (const auto& [prefix, axis] : axes) {
            const GridAxisError error = checkGridAxis(axis);
            if (error == GridAxisError::None) continue;
            const std::string p(prefix);
            const std::string options =
                error == GridAxisError::ZeroSteps ? p + "steps" : p + "start / " + p + "end";
            return fail(options + ": " + gridAxisErrorText(error));
        }
    }
    result.ok = true;
    return result;
}

std::string batchHelpText() {
    return R"(Aufruf:
  schichtdosis-batch profile --out DATEI [Parameter]
  schichtdosis-batch scan    --out DATEI [Parameter] [Raster]
  schichtdosis-batch --help

profile schreibt den Tiefenverlauf wie "Exportieren" im Fenster,
scan das Werte-Raster wie "t-Scan" (Windows-1252, Tabulatoren, Dezimalkomma).
Nach den Zeilen der Tabelle folgen mit "# " beginnende Zeilen mit den
Parametern, die keine Spalte zeigt. Ein Wert, der keine Zahl wäre, wird nicht
geschrieben: dann endet der Befehl mit einer Meldung und Exit-Code 2.

Parameter (Voreinstellung = Startwerte des Fensters):
  --mu WERT        Extinktionskoeffizient [1/mm]              (10)
  --e WERT         ext. Beta-DL relativ zur internen          (0)
  --T WERT         Auswerteintervall [s]                      (100)
  --top WERT       Oberkante [mm]                             (0)
  --bottom WERT    Unterkante [mm]                            (2)
  --k1 WERT        Rate 1 [1/s]                               (0.05)
  --scale WERT     Skalierung der Integrale                   (0.005)
  --step N         jede N. Ausleuchtkurve zur Summenbildung   (10, mindestens 1)
  --tmax WERT      Maximum der Zeitachse [s]                  (600)
  --depth WERT     Tiefe der einzelnen Ausleuchtkurve [mm]    (1)
  --transparency   Transparenz-Korrektur für den OSL-Beitrag  (aus)

Raster (nur scan; Voreinstellung wie im Dialog "Werte-Raster berechnen"):
  --mu-start WERT --mu-end WERT --mu-steps N --mu-log | --mu-linear
                   Extinktionskoeffizient                     (1, 10000, 20, log)
  --t-start WERT  --t-end WERT  --t-steps N  --t-log  | --t-linear
                   Auswerteintervall [s]                      (1, 10000, 20, log)
  Ein Raster mit N Schritten hat N+1 Werte. N = 0 und Start- oder Endwerte
  <= 0 bei logarithmischem Raster werden abgelehnt.

Zahlen mit Dezimalpunkt. Exit-Code: 0 Erfolg, 1 Datei nicht schreibbar,
2 ungültige Eingabe.
)";
}

int runBatchCommand(const BatchCommand& command, std::ostream& out, std::ostream& err) {
    if (command.kind == BatchCommand::Kind::Help) {
        out << batchHelpText();
        return kExitOk;
    }
    DepthModel model;
    bool written = false;
    if (command.kind == BatchCommand::Kind::Profile) {
        model.compute(command.parameters);
        // A cell that is no number is refused, never written as "nan".
        if (const std::string problem = profileExportProblem(model); !problem.empty()) {
            err << "schichtdosis-batch: " << problem << "\n";
            return kExitBadInput;
        }
        written = writeProfileExport(command.outputPath, model, profileHeaderOf(model));
    } else {
        std::string undefined;
        written = writeParameterScan(command.outputPath, model, command.parameters, command.muAxis,
                                     command.timeAxis, {}, &undefined);
        if (!undefined.empty()) {
            err << "schichtdosis-batch: " << undefined << "\n";
            return kExitBadInput;
        }
    }
    if (!written) {
        err << kSaveProblemMessage << ": " << command.outputPath << "\n";
        return kExitWriteFailed;
    }
    return kExitOk;
}

int batchMain(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const BatchParseResult parsed = parseBatchArguments(arguments);
    if (!parsed.ok) {
        err << "schichtdosis-batch: " << parsed.error << "\n";
        return kExitBadInput;
    }
    return runBatchCommand(parsed.command, out, err);
}
