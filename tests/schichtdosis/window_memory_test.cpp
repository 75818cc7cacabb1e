#include "schichtdosis/window_memory.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowMemory, RemembersAndRecallsTextsPositionsAndChecks) {
    MemorySettingsStore store;
    rememberControls(store,
                     {{{1040, "0,1"}, {1047, "5"}}, {{1015, 180}}, {{1046, true}, {1048, false}}});
    const RememberedControls recalled =
        recallControls(store, {1040, 1047, 1003}, {1015, 1001}, {1046, 1048, 1050});
    EXPECT_EQ(recalled.texts,
              (std::vector<std::pair<int, std::string>>{{1040, "0,1"}, {1047, "5"}}));
    EXPECT_EQ(recalled.positions, (std::vector<std::pair<int, int>>{{1015, 180}}));
    EXPECT_EQ(recalled.checks, (std::vector<std::pair<int, bool>>{{1046, true}, {1048, false}}));
}

TEST(WindowMemory, DamagedValuesAreLeftOut) {
    const struct {
        const char* key;
        std::string value;
    } cases[] = {
        {"Fenster/Regler1001", "201"},
        {"Fenster/Regler1001", "-1"},
        {"Fenster/Regler1001", "12x"},
        {"Fenster/Regler1001", ""},
        {"Fenster/Kontrollkaestchen1046", "yes"},
        {"Fenster/Feld1040", "0.05\n1"},
        {"Fenster/Feld1040", std::string(kLongestRememberedText + 1, '1')},
    };
    for (const auto& c : cases) {
        MemorySettingsStore store;
        store.setValue(c.key, c.value);
        const RememberedControls recalled = recallControls(store, {1040}, {1001}, {1046});
        EXPECT_TRUE(recalled.texts.empty() && recalled.positions.empty() && recalled.checks.empty())
            << c.key << " = " << c.value;
    }
}

}  // namespace
