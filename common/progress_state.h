// ProgressState: everything a calculation worker and the user interface share
// while a long per-pixel calculation runs — the three text lines of the
// progress window ("Lumikarten - Warten..."), its progress value, its finished
// and cancel flags.
//
// Exchange rules:
//   - The texts are copied under a mutex that is held only while one text is
//     copied. The worker side writes through fixed-capacity buffers (no
//     allocation after construction), the reading side copies into its own
//     strings.
//   - progress, finished and cancelRequested are atomics; neither side waits.
//   - The worker never touches a window; the window polls this object.
//
// Lifetime: a calculation shares the object through std::shared_ptr with the
// window that shows it, so it stays valid after the window has been closed,
// until the worker has dropped its reference too.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class ProgressState {
public:
    // title: first line; progressText: second line; withoutProgress: the
    // layout without progress bar (third line and bar are then never changed).
    ProgressState(std::string_view title, std::string_view progressText, bool withoutProgress);
    ProgressState(const ProgressState&) = delete;
    ProgressState& operator=(const ProgressState&) = delete;

    // Reading side (any thread): copies of the current lines.
    std::string title() const;
    std::string progressText() const;
    std::string remainingText() const;
    bool withoutProgress() const noexcept { return withoutProgress_; }

    // Writing side. Texts longer than kTextCapacity - 1 bytes are cut at a
    // UTF-8 character boundary. No allocation.
    void setTitle(std::string_view text) noexcept;
    void setProgressText(std::string_view text) noexcept;
    // Does nothing in the layout without progress bar.
    void setRemainingText(std::string_view text) noexcept;

    // The progress in percent, 0 … 100.
    std::atomic<float> progress{0.0f};
    // Set to 1 by the worker when it has ended normally.
    std::atomic<std::int32_t> finished{0};
    // Set to 1 by the window's "Abbrechen".
    std::atomic<std::int32_t> cancelRequested{0};

    // Curves done and curves in all, kept by every per-pixel calculation for
    // tools that draw their own progress bar (the progress window itself shows
    // only the texts and `progress`).
    std::atomic<std::int64_t> curvesDone{0};
    std::atomic<std::int64_t> curvesTotal{0};

    // Second line of the shine-down calculation, once per fitted curve:
    // "<k> von <n> Kurven angepaßt (<k·100/n truncated>%)". Within one run the
    // line never goes back to a smaller k, so several threads may report in
    // any order.
    void reportCurvesFitted(std::int64_t k, std::int64_t n) noexcept;
    // Starts a new run: the next reportCurvesFitted may begin at any k.
    void resetCurveReports() noexcept;

    static constexpr std::size_t kTextCapacity = 160;

private:
    using TextBuffer = std::array<char, kTextCapacity>;
    struct Line {
        TextBuffer text{};
        std::size_t length = 0;
    };
    static void store(Line& line, std::string_view text) noexcept;
    std::string load(const Line& line) const;

    mutable std::mutex mutex_;
    Line title_;
    Line progressText_;
    Line remainingText_;
    std::int64_t lastReportedCurve_ = 0;  // guarded by mutex_
    const bool withoutProgress_;
};

// "<k> von <n> Kurven angepaßt (<p>%)" with p = k·100/n truncated (0 when n = 0),
// written into out (with terminating zero); returns the length. No allocation.
std::size_t formatCurvesFitted(char* out, std::size_t capacity, std::int64_t k,
                               std::int64_t n) noexcept;

// "Verbleibende Berechnungszeit: <s> Sekunden" for s < 60, otherwise
// "Verbleibende Berechnungszeit: <m> Min, <s> Sek" (s = 0 … 59).
std::size_t formatRemainingTime(char* out, std::size_t capacity, std::int64_t seconds) noexcept;
std::string remainingTimeText(std::int64_t seconds);
std::string curvesFittedText(std::int64_t k, std::int64_t n);

// Remaining seconds after `rowsDone` of `rowCount` rows took `elapsedSeconds`
// whole seconds: (rowCount − rowsDone) · elapsed / rowsDone in integer arithmetic.
std::int64_t remainingSeconds(std::int64_t rowCount, std::int64_t rowsDone,
                              std::int64_t elapsedSeconds) noexcept;
