// lumikarten-batch models run in process: its JSON object with exactly the
// documented keys and the core's results, the pixel doses of a result
// folder, the pictures, and the refusals with their German messages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "lumikarten/config/result_maps.h"
#include "lumikarten/dose_models/central_age_model.h"
#include "lumikarten/dose_models/finite_mixture_model.h"
#include "lumikarten/dose_models/minimum_age_model.h"
#include "tests/support/temp_folder.h"
#include "tools/lumikarten_batch/batch_support.h"
#include "tools/lumikarten_batch/commands.h"

namespace fs = std::filesystem;

namespace {

class ModelsCommandTest : public TempFolderTest {
protected:
    struct Output {
        int code;
        std::string out, err;
    };

    static Output run(const std::vector<std::string>& args) {
        std::vector<const char*> argv{"models"};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = runModels(int(argv.size()), argv.data());
        std::string out = testing::internal::GetCapturedStdout();
        return {code, std::move(out), testing::internal::GetCapturedStderr()};
    }

    static std::vector<std::string> keys(const Json& object) {
        std::vector<std::string> names;
        for (const auto& [key, value] : object.items()) names.push_back(key);
        return names;
    }

    // A grain table of two populations (about 20 and 60), one grain without
    // a dose (NA) and one with a negative dose.
    std::string grainTable() {
        std::string text =
            "grain,x,y,area,signal,dose,dose_error,relative_error,r2,chi2,fit_code\n";
        const double doses[] = {18.5, 21.0, 19.2, 22.4, 20.3, 17.9, 58.0, 63.5,
                                61.2, 55.9, 66.0, 59.4, 62.8, 57.1, 20.8, 60.4};
        int grain = 1;
        for (double dose : doses) {
            const double error = 0.06 * dose;
            text += std::to_string(grain++) + ",1,2,10,500," + shortestText(dose) + "," +
                    shortestText(error) + ",0.06,0.99,1,0\n";
        }
        text += "17,3,4,5,100,NA,NA,NA,0.1,NA,-4096\n";
        text += "18,3,4,5,100,-4.5,2,NA,0.9,1,0\n";
        const std::string file = path("grains.csv");
        writeFileBytes(file, text);
        for (double dose : doses) doses_.push_back(dose), errors_.push_back(0.06 * dose);
        return file;
    }

    std::vector<double> doses_, errors_;
};

TEST_F(ModelsCommandTest, JsonHasTheDocumentedKeysAndTheModelsResults) {
    const std::string table = grainTable();
    const Output o = run({table, "--json", "--sigmab", "0.1"});
    ASSERT_EQ(o.code, 0) << o.err;
    const Json json = Json::parse(o.out);
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keys(json), (Keys{"n", "left_out", "cam", "mam3", "mam4", "fmm"}));
    EXPECT_EQ(json["n"], 16);
    EXPECT_EQ(json["left_out"], 2);
    EXPECT_EQ(keys(json["cam"]),
              (Keys{"dose", "dose_se", "od", "od_se", "od_percent", "od_percent_se"}));
    const Keys mamKeys{"dose", "dose_se", "gamma", "mu", "sigma", "p", "loglik", "at_bound"};
    EXPECT_EQ(keys(json["mam3"]), mamKeys);
    EXPECT_EQ(keys(json["mam4"]), mamKeys);
    EXPECT_EQ(keys(json["fmm"]), (Keys{"k", "components", "loglik", "bic", "by_k"}));
    EXPECT_EQ(keys(json["fmm"]["components"][0]),
              (Keys{"dose", "dose_se", "proportion", "proportion_se"}));

    // The numbers are the core's on the same doses.
    const DoseSample sample = makeDoseSample(doses_, errors_);
    const CentralAgeModelResult cam = fitCentralAgeModel(sample);
    EXPECT_DOUBLE_EQ(json["cam"]["dose"].get<double>(), cam.dose);
    EXPECT_DOUBLE_EQ(json["cam"]["od_percent"].get<double>(), 100 * cam.sigma);
    EXPECT_DOUBLE_EQ(json["cam"]["od"].get<double>(), cam.overdispersionDose);
    const MinimumAgeModelResult mam3 = fitMinimumAgeModel(sample, 3, 0.1);
    EXPECT_DOUBLE_EQ(json["mam3"]["dose"].get<double>(), mam3.dose);
    EXPECT_EQ(json["mam3"]["at_bound"].get<bool>(), mam3.atBound());
    const FiniteMixtureResult fmm = fitFiniteMixtures(sample, 0.1);
    EXPECT_EQ(json["fmm"]["k"], 2);
    EXPECT_EQ(fmm.bestK, 2);
    EXPECT_EQ(json["fmm"]["by_k"].size(), 5u);
    EXPECT_DOUBLE_EQ(json["fmm"]["components"][1]["dose"].get<double>(),
                     fmm.withK(2)->components[1].dose);
    EXPECT_DOUBLE_EQ(json["fmm"]["by_k"][3]["bic"].get<double>(), fmm.withK(4)->bic);
}

TEST_F(ModelsCommandTest, ModelOptionsChooseWhatIsComputed) {
    const std::string table = grainTable();
    const Output one = run({table, "--json", "--fmm", "3"});
    ASSERT_EQ(one.code, 0) << one.err;
    const Json json = Json::parse(one.out);
    EXPECT_EQ(keys(json), (std::vector<std::string>{"n", "left_out", "fmm"}));
    EXPECT_EQ(json["fmm"]["k"], 3);
    EXPECT_EQ(json["fmm"]["components"].size(), 3u);

    const Output mam = run({table, "--mam", "4", "--cam"});
    ASSERT_EQ(mam.code, 0) << mam.err;
    EXPECT_NE(mam.out.find("Dosen: 16, ausgelassen: 2"), std::string::npos) << mam.out;
    EXPECT_NE(mam.out.find("Zentrales Altersmodell (CAM):"), std::string::npos);
    EXPECT_NE(mam.out.find("Minimalaltersmodell, 4 Parameter (MAM-4, σ_b = 0.2):"),
              std::string::npos);
    EXPECT_EQ(mam.out.find("MAM-3"), std::string::npos);
    EXPECT_EQ(mam.out.find("Finites"), std::string::npos);
}

// Equal doses: no overdispersion, and the minimum age model is one point
// mass at that dose, where p (with σ = 0) or σ (with p = 1) does not enter
// the likelihood and so has no standard error; γ's is that of the mean,
// 40 · √(0.05² + 0.2²) / √5 in dose.
TEST_F(ModelsCommandTest, EqualDosesEndOnABoundWithoutErrorsForWhatDoesNotEnter) {
    const std::string table = path("equal.csv");
    writeFileBytes(table, "dose,dose_error\n40,2\n40,2\n40,2\n40,2\n40,2\n");
    const Output o = run({table, "--cam", "--mam", "3"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("  Dosis = 40 ± 0.89443\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Überstreuung σ_b = 0 ± nicht bestimmt % (0 ± nicht bestimmt in "),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("  Dosis = exp(γ) = 40 ± 3.6878\n"), std::string::npos) << o.out;
    const auto line = [&](const std::string& start) {
        const std::size_t at = o.out.find(start);
        return at == std::string::npos ? std::string()
                                       : o.out.substr(at, o.out.find('\n', at) - at);
    };
    const std::string sigma = line("  σ = "), p = line("  p = ");
    EXPECT_TRUE(sigma.ends_with(" ± nicht bestimmt")) << sigma;
    EXPECT_TRUE(p.ends_with(" ± nicht bestimmt")) << p;
    EXPECT_NE(o.out.find("Die Anpassung endet am Rand: "), std::string::npos) << o.out;
}

TEST_F(ModelsCommandTest, PixelDosesOfAResultFolderWithTheCorrelationNote) {
    // Filtered maps of 3 × 2 pixels: two rejected by the filter (0), one
    // negative dose left out.
    auto dose = createResultMap(map_names::kEquivalentDoseFiltered, 3, 2);
    auto error = createResultMap(map_names::kAbsoluteErrorFiltered, 3, 2);
    const float doses[6] = {10.0f, 0.0f, 12.0f, -3.0f, 0.0f, 11.0f};
    const float errors[6] = {1.0f, 0.0f, 1.5f, 1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 6; ++i) {
        dose->rows[i / 3][i % 3] = doses[i];
        error->rows[i / 3][i % 3] = errors[i];
    }
    std::vector<MapFile> maps{{dose.get(), "dose"}, {error.get(), "error"}};
    const fs::path folder = path("growth");
    fs::create_directories(folder);
    std::string problem;
    const FilePlace place = [&](const std::string& name) { return folder / name; };
    ASSERT_TRUE(writeMapFiles(maps, MapFormats{}, place, &problem)) << problem;
    ASSERT_TRUE(writeJsonFile(folder / "manifest.json", Json{{"maps", mapList(maps)}}, &problem))
        << problem;

    const Output o = run({folder.string(), "--cam", "--json"});
    ASSERT_EQ(o.code, 0) << o.err;
    const Json json = Json::parse(o.out);
    EXPECT_EQ(json["n"], 3);
    EXPECT_EQ(json["left_out"], 1);
    const std::vector<double> kept{10.0, 12.0, 11.0}, keptErrors{1.0, 1.5, 1.0};
    EXPECT_DOUBLE_EQ(json["cam"]["dose"].get<double>(),
                     fitCentralAgeModel(makeDoseSample(kept, keptErrors)).dose);
    EXPECT_NE(o.err.find("benachbarte Bildpunkte sind korreliert"), std::string::npos) << o.err;
}

TEST_F(ModelsCommandTest, PicturesAreWrittenAsPng) {
    const std::string table = grainTable();
    for (const char* kind : {"radial", "kde"}) {
        const std::string picture = path((std::string(kind) + ".png").c_str());
        const Output o = run({table, "--plot", kind, picture});
        if (!picturesAvailable()) {
            EXPECT_EQ(o.code, 2);
            continue;
        }
        ASSERT_EQ(o.code, 0) << o.err;
        const std::string bytes = readFileBytes(picture);
        ASSERT_GT(bytes.size(), 24u) << kind;
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << kind;
        // IHDR: width and height, big-endian, at bytes 16 and 20.
        const auto be32 = [&](std::size_t at) {
            return (unsigned(std::uint8_t(bytes[at])) << 24) |
                   (unsigned(std::uint8_t(bytes[at + 1])) << 16) |
                   (unsigned(std::uint8_t(bytes[at + 2])) << 8) |
                   unsigned(std::uint8_t(bytes[at + 3]));
        };
        EXPECT_EQ(be32(16), 800u) << kind;
        EXPECT_EQ(be32(20), 600u) << kind;
    }
}

TEST_F(ModelsCommandTest, RefusesBadInputWithGermanMessages) {
    const std::string table = grainTable();
    fs::create_directories(path("leer"));
    writeFileBytes(fs::path(path("leer")) / "manifest.json", "{\"maps\": []}");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{table, "--fmm", "7"},
         "--fmm erwartet eine Komponentenzahl von 1 bis 5 oder auto, nicht \"7\"."},
        {{table, "--mam", "5"}, "--mam erwartet eine ganze Zahl von 3 bis 4, nicht \"5\"."},
        {{table, "--sigmab", "-0.1"},
         "--sigmab erwartet eine Zahl von 0 bis unter 10 (relativ, 0.2 sind 20 %)."},
        {{table, "--plot", "histogram", "x.png"},
         "--plot erwartet radial oder kde und einen Dateinamen, nicht \"histogram\"."},
        {{table, "--columns", "dose"},
         "--columns erwartet zwei Spalten, durch ein Komma getrennt: --columns DOSIS,FEHLER"},
        {{table, "--columns", "De,dose_error"},
         "Die Spalte \"De\" gibt es in der Tabelle nicht. Spalten: grain, x, y, area, signal, "
         "dose, dose_error, relative_error, r2, chi2, fit_code (" +
             table + ")"},
        {{path("leer"), "--columns", "a,b"},
         "--columns gilt für Tabellen; " + path("leer") + " ist ein Ordner."},
        {{path("leer")},
         path("leer") + " enthält die Karte \"Äquivalenz-Dosen (gefiltert)\" nicht; bitte zuerst "
                        "'lumikarten-batch evaluate' ausführen."},
        {{path("fehlt.csv")}, "Die Tabelle kann nicht gelesen werden: " + path("fehlt.csv")},
    };
    for (const Case& c : cases) {
        const Output o = run(c.args);
        EXPECT_EQ(o.code, 2) << c.message;
        EXPECT_EQ(o.err, "lumikarten-batch: " + c.message + "\n");
        EXPECT_EQ(o.out, "");
    }
}

}  // namespace
