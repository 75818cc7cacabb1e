// lumikarten-batch models: the age models on a distribution of doses, from
// the filtered maps of a growth result folder or from a table (the grain
// table grains.csv or any CSV with dose and error columns): central age
// model, minimum age model with 3 or 4 parameters, finite mixture model with
// k = 1 … 5 components, and the radial plot or density estimate as a picture.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/number_text.h"
#include "lumikarten/config/result_maps.h"
#include "lumikarten/dose_models/central_age_model.h"
#include "lumikarten/dose_models/dose_distribution.h"
#include "lumikarten/dose_models/dose_table.h"
#include "lumikarten/dose_models/finite_mixture_model.h"
#include "lumikarten/dose_models/minimum_age_model.h"
#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"
#include "tools/lumikarten_batch/result_folder.h"
#if LK_BATCH_PICTURES
#include "tools/lumikarten_batch/model_pictures.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kModelsUsage =
    "Aufruf: lumikarten-batch models EINGABE [Optionen]\n"
    "\n"
    "Altersmodelle auf einer Dosisverteilung. EINGABE ist ein Ergebnisordner von 'growth',\n"
    "ausgewertet mit 'evaluate' (die gefilterten Äquivalenz-Dosen und ihre absoluten\n"
    "Fehler, je Bildpunkt), oder eine Tabelle: grains.csv der kornweisen Auswertung oder\n"
    "jede CSV-Datei mit einer Dosis- und einer Fehlerspalte. Dosen oder Fehler ≤ 0 und\n"
    "fehlende Werte (NA) können in kein logarithmisches Modell eingehen; sie werden\n"
    "ausgelassen und gezählt. Ohne Modelloption werden alle Modelle berechnet.\n"
    "\n"
    "  --cam                         zentrales Altersmodell (CAM): Dosis und Überstreuung\n"
    "  --mam 3|4                     Minimalaltersmodell mit 3 oder 4 Parametern\n"
    "  --sigmab S                    Überstreuung σ_b gut gebleichter Dosen (relativ), zu jedem\n"
    "                                relativen Fehler quadratisch addiert, für MAM und FMM\n"
    "                                (Vorgabe 0.2)\n"
    "  --fmm K|auto                  finites Mischungsmodell mit K Komponenten (1 bis 5) oder\n"
    "                                mit der Komponentenzahl, die das BIC wählt\n"
    "  --columns DOSIS,FEHLER        Spalten der Tabelle, Namen oder Nummern ab 1 (Vorgabe:\n"
    "                                dose und dose_error, sonst die ersten beiden)\n"
    "  --plot radial|kde DATEI.png   Radialdiagramm oder Kerndichteschätzung als Bild\n"
    "  --json                        Ergebnisse als ein JSON-Objekt ausgeben\n"
    "  --threads N                   Threads für die Summen über große Verteilungen (Vorgabe:\n"
    "                                alle Prozessorkerne; das Ergebnis ist bitgleich)\n";

constexpr const char* kPixelNote =
    "Hinweis: benachbarte Bildpunkte sind korreliert (ein Korn erstreckt sich über viele "
    "Bildpunkte); die Fehler der Modelle auf Bildpunkt-Dosen sind daher zu klein. Für "
    "Ergebnisse besser Korndosen verwenden (grains.csv).";

// A number with `digits` significant digits; a whole number without the
// point formatSignificant leaves after it ("0", not "0.").
std::string text(double value, int digits = 5) {
    if (!std::isfinite(value)) return "nicht bestimmt";
    std::string number = formatSignificant(value, digits);
    if (number.back() == '.') number.pop_back();
    return number;
}

std::string plusMinus(double value, double error) {
    return text(value) + " ± " + text(error);
}

Json componentsJson(const MixtureFit& fit) {
    Json list = Json::array();
    for (const MixtureComponent& c : fit.components)
        list.push_back({{"dose", numberJson(c.dose)},
                        {"dose_se", numberJson(c.doseError)},
                        {"proportion", numberJson(c.proportion)},
                        {"proportion_se", numberJson(c.proportionError)}});
    return list;
}

Json mamJson(const MinimumAgeModelResult& r) {
    if (!r.fitted) return nullptr;
    return {{"dose", numberJson(r.dose)},
            {"dose_se", numberJson(r.doseError)},
            {"gamma", numberJson(r.gamma)},
            {"mu", numberJson(r.mu)},
            {"sigma", numberJson(r.sigma)},
            {"p", numberJson(r.p)},
            {"loglik", numberJson(r.logLikelihood)},
            {"at_bound", r.atBound()}};
}

void printMam(const MinimumAgeModelResult& r) {
    std::printf("Minimalaltersmodell, %d Parameter (MAM-%d, σ_b = %s):\n", r.parameters,
                r.parameters, text(r.sigmaB).c_str());
    if (!r.fitted) {
        std::printf("  zu wenige Dosen (mindestens %d)\n", r.parameters);
        return;
    }
    std::printf("  Dosis = exp(γ) = %s\n", plusMinus(r.dose, r.doseError).c_str());
    std::printf("  γ = %s\n", plusMinus(r.gamma, r.gammaError).c_str());
    if (r.parameters == 4) std::printf("  μ = %s\n", plusMinus(r.mu, r.muError).c_str());
    std::printf("  σ = %s\n  p = %s\n  ln L = %s\n", plusMinus(r.sigma, r.sigmaError).c_str(),
                plusMinus(r.p, r.pError).c_str(), text(r.logLikelihood, 10).c_str());
    if (r.atBound())
        std::printf("  Die Anpassung endet am Rand: %s (dort ohne Standardfehler)\n",
                    minimumAgeBoundText(r.bounds).c_str());
    if (!r.converged) std::printf("  Die Optimierung ist nicht konvergiert.\n");
}

}  // namespace

int runModels(int argc, const char* const* argv) {
    CommandOptions command;
    for (const char* flag : {"help", "json", "cam"}) command.flag(flag);
    std::int64_t mamParameters = 3, threads = 0;
    double sigmaB = 0.2;
    std::string fmmText, columns;
    std::vector<std::string> plot;
    command.integer("mam", 3, 4, mamParameters);
    command.number("sigmab", sigmaB);
    command.text("fmm", fmmText);
    command.text("columns", columns);
    command.texts("plot", 2, plot);
    addThreadOption(command, threads);
    if (const auto problem = command.parse(argc, argv)) return fail(*problem);
    if (command.has("help")) return printUsage(kModelsUsage);
    if (command.positional().size() != 1)
        return fail(std::string("models erwartet eine Eingabe: einen Ergebnisordner oder eine "
                                "Tabelle.\n") +
                    kModelsUsage);
    if (!(sigmaB >= 0.0 && sigmaB < 10.0))
        return fail("--sigmab erwartet eine Zahl von 0 bis unter 10 (relativ, 0.2 sind 20 %).");
    int fmmK = 0;  // 0: chosen by the BIC
    if (command.has("fmm") && fmmText != "auto") {
        if (fmmText.size() != 1 || fmmText[0] < '1' || fmmText[0] > '5')
            return fail("--fmm erwartet eine Komponentenzahl von 1 bis 5 oder auto, nicht \"" +
                        fmmText + "\".");
        fmmK = fmmText[0] - '0';
    }
    const bool anyModel = command.has("cam") || command.has("mam") || command.has("fmm");
    const bool withCam = !anyModel || command.has("cam");
    const bool withMam3 = !anyModel || (command.has("mam") && mamParameters == 3);
    const bool withMam4 = !anyModel || (command.has("mam") && mamParameters == 4);
    const bool withFmm = !anyModel || command.has("fmm");
    const bool withPlot = command.has("plot");
    if (withPlot && plot[0] != "radial" && plot[0] != "kde")
        return fail("--plot erwartet radial oder kde und einen Dateinamen, nicht \"" + plot[0] +
                    "\".");
    if (withPlot && !picturesAvailable())
        return fail(
            "Diese Ausgabe von lumikarten-batch ist ohne Qt gebaut und zeichnet keine Bilder "
            "(--plot).");

    // The doses: pixels of a result folder or rows of a table.
    const fs::path input = command.positional()[0];
    std::vector<double> doses, errors;
    std::string source;
    bool pixels = false;
    std::string error;
    std::error_code ec;
    if (fs::is_directory(input, ec)) {
        if (command.has("columns"))
            return fail("--columns gilt für Tabellen; " + input.string() + " ist ein Ordner.");
        ResultFolder result;
        if (!readResultFolder(input, result, &error)) return fail(error);
        std::unique_ptr<ResultMap> maps[2];
        const char* names[2] = {map_names::kEquivalentDoseFiltered,
                                map_names::kAbsoluteErrorFiltered};
        for (int k = 0; k < 2; ++k) {
            const ListedMap* entry = result.find(names[k]);
            if (entry == nullptr)
                return fail(input.string() + " enthält die Karte \"" + names[k] +
                            "\" nicht; bitte zuerst 'lumikarten-batch evaluate' ausführen.");
            if (!readMapFile(input / entry->file, names[k], maps[k], &error)) return fail(error);
        }
        if (maps[0]->width != maps[1]->width || maps[0]->height != maps[1]->height)
            return fail("Die gefilterten Karten in " + input.string() +
                        " haben verschiedene Größen.");
        // The filter writes 0 for a rejected pixel: those are no doses.
        for (std::size_t i = 0; i < maps[0]->pixelCount(); ++i) {
            const float dose = maps[0]->rows.data()[i];
            if (dose == 0.0f) continue;
            doses.push_back(dose);
            errors.push_back(maps[1]->rows.data()[i]);
        }
        source = input.string() + " (gefilterte Bildpunkt-Dosen)";
        pixels = true;
    } else {
        std::string doseColumn, errorColumn;
        if (command.has("columns")) {
            const std::size_t comma = columns.find(',');
            if (comma == std::string::npos || columns.find(',', comma + 1) != std::string::npos)
                return fail(
                    "--columns erwartet zwei Spalten, durch ein Komma getrennt: "
                    "--columns DOSIS,FEHLER");
            doseColumn = columns.substr(0, comma);
            errorColumn = columns.substr(comma + 1);
        }
        DoseTable table;
        if (!readDoseTableFile(input, doseColumn, errorColumn, table, &error)) return fail(error);
        doses = std::move(table.doses);
        errors = std::move(table.errors);
        source = input.string() + " (Spalten " + table.doseColumn + ", " + table.errorColumn + ")";
    }

    const DoseSample sample = makeDoseSample(doses, errors);
    const CentralAgeModelResult cam = fitCentralAgeModel(sample);
    MinimumAgeModelResult mam3, mam4;
    ModelRun run;
    run.threads = int(threads);
    if (withMam3) mam3 = fitMinimumAgeModel(sample, 3, sigmaB, run);
    if (withMam4) mam4 = fitMinimumAgeModel(sample, 4, sigmaB, run);
    FiniteMixtureResult fmm;
    if (withFmm) fmm = fitFiniteMixtures(sample, sigmaB, kMaximumMixtureComponents, run);
    const int chosenK = fmmK != 0 ? fmmK : fmm.bestK;
    const MixtureFit* chosen = withFmm ? fmm.withK(chosenK) : nullptr;

    // The picture, written completely or not at all.
    if (withPlot) {
        std::vector<DoseMarker> markers;
        if (withCam && cam.fitted) markers.push_back({cam.dose, "CAM"});
        if (withMam3 && mam3.fitted) markers.push_back({mam3.dose, "MAM-3"});
        if (withMam4 && mam4.fitted) markers.push_back({mam4.dose, "MAM-4"});
        if (chosen != nullptr)
            for (std::size_t j = 0; j < chosen->components.size(); ++j)
                markers.push_back({chosen->components[j].dose, "FMM " + std::to_string(j + 1)});
        std::string picture;
#if LK_BATCH_PICTURES
        const std::string count = std::to_string(sample.size()) + " Dosen";
        if (plot[0] == "radial") {
            picture = radialPlotPng(radialPlot(sample, cam.fitted ? cam.logDose : 0.0), markers,
                                    "Radialdiagramm – " + count);
        } else {
            const DensityCurve curve = kernelDensity(doses, errors);
            picture = densityPlotPng(curve, doses, markers,
                                     "Kerndichteschätzung – " + std::to_string(curve.n) + " Dosen");
        }
#endif
        AtomicFile file;
        if (!file.open(plot[1])) return fail("Probleme beim Erstellen/Öffnen der Datei " + plot[1]);
        if (picture.empty() || !file.write(picture) || !file.commit())
            return fail("Das Bild kann nicht geschrieben werden: " + plot[1]);
    }

    if (command.has("json")) {
        if (pixels) std::fprintf(stderr, "lumikarten-batch: %s\n", kPixelNote);
        Json json;
        json["n"] = std::int64_t(sample.size());
        json["left_out"] = sample.leftOut;
        if (withCam)
            json["cam"] = cam.fitted ? Json{{"dose", numberJson(cam.dose)},
                                            {"dose_se", numberJson(cam.doseError)},
                                            {"od", numberJson(cam.overdispersionDose)},
                                            {"od_se", numberJson(cam.overdispersionDoseError)},
                                            {"od_percent", numberJson(100.0 * cam.sigma)},
                                            {"od_percent_se", numberJson(100.0 * cam.sigmaError)}}
                                     : Json(nullptr);
        if (withMam3) json["mam3"] = mamJson(mam3);
        if (withMam4) json["mam4"] = mamJson(mam4);
        if (withFmm) {
            Json byK = Json::array();
            for (const MixtureFit& fit : fmm.byK)
                if (fit.fitted)
                    byK.push_back({{"k", fit.k},
                                   {"components", componentsJson(fit)},
                                   {"loglik", numberJson(fit.logLikelihood)},
                                   {"bic", numberJson(fit.bic)}});
            json["fmm"] = chosen == nullptr ? Json(nullptr)
                                            : Json{{"k", chosen->k},
                                                   {"components", componentsJson(*chosen)},
                                                   {"loglik", numberJson(chosen->logLikelihood)},
                                                   {"bic", numberJson(chosen->bic)},
                                                   {"by_k", byK}};
        }
        std::fputs(jsonText(json).c_str(), stdout);
        return 0;
    }

    std::printf("Eingabe: %s\n", source.c_str());
    std::printf("Dosen: %zu, ausgelassen: %lld (Dosis oder Fehler ≤ 0 oder keine Zahl)\n",
                sample.size(), static_cast<long long>(sample.leftOut));
    if (pixels) std::printf("%s\n", kPixelNote);
    if (withCam) {
        std::printf("Zentrales Altersmodell (CAM):\n");
        if (!cam.fitted) {
            std::printf("  keine Dosen\n");
        } else {
            std::printf("  Dosis = %s\n", plusMinus(cam.dose, cam.doseError).c_str());
            std::printf("  Überstreuung σ_b = %s %% (%s in Dosiseinheiten)\n",
                        plusMinus(100.0 * cam.sigma, 100.0 * cam.sigmaError).c_str(),
                        plusMinus(cam.overdispersionDose, cam.overdispersionDoseError).c_str());
            std::printf("  ln L = %s\n", text(cam.logLikelihood, 10).c_str());
        }
    }
    if (withMam3) printMam(mam3);
    if (withMam4) printMam(mam4);
    if (withFmm) {
        std::printf("Finites Mischungsmodell (FMM, σ_b = %s):\n", text(sigmaB).c_str());
        for (const MixtureFit& fit : fmm.byK)
            if (fit.fitted)
                std::printf("  k = %d: ln L = %s, BIC = %s%s\n", fit.k,
                            text(fit.logLikelihood, 10).c_str(), text(fit.bic, 10).c_str(),
                            fit.k == fmm.bestK ? "  ← Wahl des BIC" : "");
        if (chosen == nullptr) {
            std::printf("  zu wenige Dosen für %d Komponenten\n", chosenK);
        } else {
            std::printf("  Komponenten bei k = %d:\n", chosen->k);
            for (const MixtureComponent& c : chosen->components)
                std::printf("    Dosis = %s, Anteil = %s\n", plusMinus(c.dose, c.doseError).c_str(),
                            plusMinus(c.proportion, c.proportionError).c_str());
        }
    }
    if (withPlot)
        std::printf("%s in %s\n", plot[0] == "radial" ? "Radialdiagramm" : "Kerndichteschätzung",
                    plot[1].c_str());
    return 0;
}
