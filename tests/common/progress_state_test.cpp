#include "common/progress_state.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ProgressTexts, CurvesAndRemainingTimeReadExactly) {
    struct Case {
        std::int64_t k, n;
        const char* text;
    };
    for (const Case& c : {Case{17, 65536, "17 von 65536 Kurven angepaßt (0%)"},
                          Case{1, 65536, "1 von 65536 Kurven angepaßt (0%)"},
                          Case{32768, 65536, "32768 von 65536 Kurven angepaßt (50%)"},
                          Case{65536, 65536, "65536 von 65536 Kurven angepaßt (100%)"}})
        EXPECT_EQ(curvesFittedText(c.k, c.n), c.text);

    struct Time {
        std::int64_t seconds;
        const char* text;
    };
    for (const Time& t : {Time{3725, "Verbleibende Berechnungszeit: 62 Min, 5 Sek"},
                          Time{59, "Verbleibende Berechnungszeit: 59 Sekunden"},
                          Time{0, "Verbleibende Berechnungszeit: 0 Sekunden"},
                          Time{60, "Verbleibende Berechnungszeit: 1 Min, 0 Sek"}})
        EXPECT_EQ(remainingTimeText(t.seconds), t.text);

    // (H − (r + 1)) · elapsed / (r + 1) in integers: 255 rows left after 1 row of 14 s.
    EXPECT_EQ(remainingSeconds(256, 1, 14), 3570);
    EXPECT_EQ(remainingSeconds(256, 3, 2), 168);  // 253·2/3 truncated
    EXPECT_EQ(remainingSeconds(256, 256, 99), 0);
}

TEST(ProgressState, LinesFlagsAndLayoutWithoutProgress) {
    ProgressState state("Berechnung der Ausleuchtkurven...", "", false);
    EXPECT_EQ(state.title(), "Berechnung der Ausleuchtkurven...");
    EXPECT_EQ(state.remainingText(), "");
    EXPECT_EQ(state.finished.load(), 0);
    EXPECT_EQ(state.cancelRequested.load(), 0);
    state.setRemainingText("Verbleibende Berechnungszeit: 3 Sekunden");
    EXPECT_EQ(state.remainingText(), "Verbleibende Berechnungszeit: 3 Sekunden");

    ProgressState plain("Berechnen des Gauss-Fits", "", true);
    plain.setRemainingText("nie");
    EXPECT_EQ(plain.remainingText(), "");

    // A text beyond the capacity is cut at a character boundary, never inside "ß".
    std::string longText(ProgressState::kTextCapacity - 2, 'a');
    longText += "ßß";
    state.setProgressText(longText);
    const std::string stored = state.progressText();
    EXPECT_EQ(stored, std::string(ProgressState::kTextCapacity - 2, 'a'));
}

TEST(ProgressState, CurveReportsFromSeveralThreadsNeverGoBack) {
    ProgressState state("t", "", false);
    constexpr std::int64_t kPerThread = 20000;
    std::atomic<std::int64_t> counter{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (std::int64_t i = 0; i < kPerThread; ++i)
                state.reportCurvesFitted(counter.fetch_add(1) + 1, 2 * kPerThread);
        });
    std::string last;
    while (counter.load() < 2 * kPerThread) last = state.progressText();  // concurrent reads
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(state.progressText(), "40000 von 40000 Kurven angepaßt (100%)");
    state.reportCurvesFitted(5, 40000);  // an older count does not replace a newer one
    EXPECT_EQ(state.progressText(), "40000 von 40000 Kurven angepaßt (100%)");
    state.resetCurveReports();
    state.reportCurvesFitted(1, 10);
    EXPECT_EQ(state.progressText(), "1 von 10 Kurven angepaßt (10%)");
}
