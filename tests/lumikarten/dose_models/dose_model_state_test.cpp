// The rules of the window "Dosismodelle": the doses of filtered maps, σ_b as
// typed, the models' texts in German with decimal commas.
#include "lumikarten/dose_models/dose_model_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

DoseModelState grainState() {
    std::vector<double> doses{18.5, 21.0, 19.2, 22.4, 20.3, 58.0, 63.5, 61.2, 55.9, 66.0, NAN};
    std::vector<double> errors;
    for (double d : doses) errors.push_back(0.06 * d);
    return DoseModelState(doses, errors, "Korndosen", false);
}

TEST(DoseModelState, GermanNumbers) {
    const std::pair<double, const char*> cases[] = {{1234.5, "1234,5"},
                                                    {0.0, "0"},
                                                    {12.0, "12"},
                                                    {-0.25, "-0,25"},
                                                    {1.5e-7, "1,5e-07"},
                                                    {NAN, "nicht bestimmt"},
                                                    {INFINITY, "nicht bestimmt"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(germanNumber(value), text) << value;
}

TEST(DoseModelState, PixelDosesOfFilteredMaps) {
    ImageMatrix doses, errors;
    doses.create(3, 2, "d", 0.0f, 0.0f, true);
    errors.create(3, 2, "e", 0.0f, 0.0f, true);
    const float d[6] = {10.0f, 0.0f, 12.0f, -3.0f, 0.0f, 11.0f};
    const float e[6] = {1.0f, 0.0f, 1.5f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i) doses.rows[i / 3][i % 3] = d[i], errors.rows[i / 3][i % 3] = e[i];
    const DoseModelState state = DoseModelState::fromFilteredMaps(doses, errors);
    EXPECT_EQ(state.doses(), (std::vector<double>{10.0, 12.0, -3.0, 11.0}));
    EXPECT_EQ(state.countText(), "2 Dosen, 2 ausgelassen (Dosis oder Fehler ≤ 0 oder keine Zahl)");
    EXPECT_EQ(state.noteText(),
              "Benachbarte Bildpunkte sind korreliert: die Fehler der Modelle auf "
              "Bildpunkt-Dosen sind zu klein. Für Ergebnisse besser Korndosen verwenden.");
    EXPECT_EQ(grainState().noteText(), "");
}

TEST(DoseModelState, SigmaBAsTypedOrRefusedWithItsReason) {
    DoseModelState state = grainState();
    const std::string refusal =
        "σ_b muss eine Zahl von 0 bis unter 10 sein (relativ, 0,2 sind 20 %).";
    const std::pair<const char*, double> accepted[] = {{"0,15", 0.15}, {" 0.3", 0.3}, {"0", 0.0}};
    for (const auto& [text, value] : accepted) {
        EXPECT_EQ(state.setSigmaBText(text), "") << text;
        EXPECT_DOUBLE_EQ(state.sigmaB(), value) << text;
    }
    for (const char* text : {"", "abc", "-0,1", "10", "1e9"}) {
        EXPECT_EQ(state.setSigmaBText(text), refusal) << text;
        EXPECT_DOUBLE_EQ(state.sigmaB(), 0.0) << text;
    }
}

TEST(DoseModelState, ResultTextsFollowTheSettings) {
    DoseModelState state = grainState();
    EXPECT_EQ(state.resultText(), "Noch nicht berechnet.");
    EXPECT_TRUE(state.markers().empty());
    ASSERT_EQ(state.setSigmaBText("0,1"), "");
    state.compute();
    const std::string text = state.resultText();
    const CentralAgeModelResult& cam = state.cam();
    EXPECT_NE(text.find("Zentrales Altersmodell (CAM):\n  Dosis = " + germanNumber(cam.dose) +
                        " ± " + germanNumber(cam.doseError)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Minimalaltersmodell MAM-3 (σ_b = 0,1):"), std::string::npos) << text;
    EXPECT_NE(text.find("k = 2: BIC = " + germanNumber(state.fmm().withK(2)->bic, 7) +
                        "  (Wahl des BIC)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Komponenten bei k = 2:"), std::string::npos);

    // Another k shows its components without a new computation.
    state.setMixtureComponents(3);
    EXPECT_NE(state.resultText().find("Komponenten bei k = 3:"), std::string::npos);
    const std::vector<DoseMarker> markers = state.markers();
    ASSERT_EQ(markers.size(), 5u);
    EXPECT_EQ(markers[0].label, "CAM");
    EXPECT_EQ(markers[1].label, "MAM-3");
    EXPECT_EQ(markers[4].label, "FMM 3");
    EXPECT_DOUBLE_EQ(markers[1].dose, state.mam().dose);

    state.setMamParameters(4);
    state.compute();
    EXPECT_NE(state.resultText().find("Minimalaltersmodell MAM-4 (σ_b = 0,1):"), std::string::npos);
    EXPECT_EQ(state.exportText().rfind("Dosismodelle\nVerteilung: Korndosen\n10 Dosen, 1 "
                                       "ausgelassen (Dosis oder Fehler ≤ 0 oder keine Zahl)\n\n",
                                       0),
              0u);
}

}  // namespace
