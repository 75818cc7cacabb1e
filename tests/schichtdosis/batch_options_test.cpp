#include "schichtdosis/batch_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/text_encoding.h"
#include "schichtdosis/profile_export.h"
#include "test_files.h"

namespace {

struct BatchRun {
    int exitCode;
    std::string out;
    std::string err;
};

BatchRun runBatch(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = batchMain(arguments, out, err);
    return {code, out.str(), err.str()};
}

TEST(BatchTool, RefusesBadInputWithAMessageAndExitCodeTwo) {
    const struct {
        std::vector<std::string> arguments;
        const char* messagePart;
    } cases[] = {
        {{}, "Befehl"},
        {{"plot", "--out", "x"}, "Unbekannter Befehl"},
        {{"profile"}, "--out"},
        {{"profile", "--out"}, "--out"},
        {{"profile", "--out", "x", "--mu", "abc"}, "--mu"},
        {{"profile", "--out", "x", "--mu", "1,5"}, "--mu"},
        {{"profile", "--out", "x", "--mu"}, "--mu"},
        {{"profile", "--out", "x", "--step", "0"}, "mindestens 1"},
        {{"profile", "--out", "x", "--mu-steps", "3"}, "Unbekannte Option"},
        {{"scan", "--out", "x", "--mu-steps", "0"}, "Schritte"},
        {{"scan", "--out", "x", "--t-start", "0"}, "logarithmisch"},
        {{"scan", "--out", "x", "--t-end", "-5", "--t-log"}, "logarithmisch"},
        {{"scan", "--out", "x", "--t-steps", "2.5"}, "--t-steps"},
        {{"scan", "--out", "x", "--bogus"}, "Unbekannte Option"},
    };
    for (const auto& c : cases) {
        const BatchRun run = runBatch(c.arguments);
        std::string joined;
        for (const auto& a : c.arguments) joined += a + " ";
        EXPECT_EQ(run.exitCode, 2) << joined;
        EXPECT_NE(run.err.find(c.messagePart), std::string::npos) << joined << "-> " << run.err;
        EXPECT_TRUE(run.out.empty()) << joined;
    }
}

TEST(BatchTool, HelpListsTheCommandsAndOptions) {
    for (const auto& arguments : {std::vector<std::string>{"--help"},
                                  std::vector<std::string>{"scan", "--out", "x", "--help"}}) {
        const BatchRun run = runBatch(arguments);
        EXPECT_EQ(run.exitCode, 0);
        for (const char* word :
             {"profile", "scan", "--out", "--mu-steps", "--t-linear", "--transparency", "--tmax"}) {
            EXPECT_NE(run.out.find(word), std::string::npos) << word;
        }
    }
}

TEST(BatchTool, ProfileWritesTheExportOfTheGivenParameters) {
    TemporaryFolder folder;
    const auto path = folder.file("p.txt");
    const BatchRun run = runBatch({"profile", "--out", path.string(), "--mu", "2.5", "--e", "1",
                                   "--bottom", "3", "--transparency"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    DepthModel model;
    DepthModelParameters parameters;
    parameters.extinctionCoefficient = 2.5f;
    parameters.externalDoseRateRatio = 1.0f;
    parameters.lowerEdge = 3.0f;
    parameters.transparencyCorrection = true;
    model.compute(parameters);
    EXPECT_EQ(readBytes(path), utf8ToWindows1252(profileExportText(model, profileHeaderOf(model))));
    EXPECT_EQ(splitLines(readBytes(path))[1], "Extinktionskoeffizient = 2.5");
}

TEST(BatchTool, ScanTakesItsGridFromTheOptions) {
    TemporaryFolder folder;
    const auto path = folder.file("s.txt");
    const BatchRun run =
        runBatch({"scan", "--out", path.string(), "--mu-linear", "--mu-start", "1", "--mu-end", "3",
                  "--mu-steps", "2", "--t-steps", "1", "--t-start", "10", "--t-end", "1000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = splitLines(readBytes(path));
    ASSERT_EQ(lines.size(), 1u + 3u * 2u + 5u);  // column line, rows, parameter lines
    const char* expected[][2] = {{"1,0", "10,0"},   {"1,0", "1000,0"}, {"2,0", "10,0"},
                                 {"2,0", "1000,0"}, {"3,0", "10,0"},   {"3,0", "1000,0"}};
    for (int i = 0; i < 6; ++i) {
        const auto fields = splitFields(lines[i + 1]);
        EXPECT_EQ(fields[0], expected[i][0]) << i;
        EXPECT_EQ(fields[3], expected[i][1]) << i;
    }
}

TEST(BatchTool, UnwritableFileGivesExitCodeOne) {
    TemporaryFolder folder;
    const BatchRun run = runBatch({"profile", "--out", folder.file("fehlt/p.txt").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Probleme während des Speicherns"), std::string::npos);
}

}  // namespace
