#include "common/progress_state.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

ProgressState::ProgressState(std::string_view title, std::string_view progressText,
                             bool withoutProgress)
    : withoutProgress_(withoutProgress) {
    store(title_, title);
    store(progressText_, progressText);
}

void ProgressState::store(Line& line, std::string_view text) noexcept {
    std::size_t length = std::min(text.size(), kTextCapacity - 1);
    // Never cut inside a UTF-8 sequence: step back over continuation bytes.
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::copy_n(text.data(), length, line.text.data());
    line.text[length] = '\0';
    line.length = length;
}

std::string ProgressState::load(const Line& line) const {
    std::lock_guard lock(mutex_);
    return std::string(line.text.data(), line.length);
}

std::string ProgressState::title() const { return load(title_); }
std::string ProgressState::progressText() const { return load(progressText_); }
std::string ProgressState::remainingText() const { return load(remainingText_); }

void ProgressState::setTitle(std::string_view text) noexcept {
    std::lock_guard lock(mutex_);
    store(title_, text);
}

void ProgressState::setProgressText(std::string_view text) noexcept {
    std::lock_guard lock(mutex_);
    store(progressText_, text);
}

void ProgressState::setRemainingText(std::string_view text) noexcept {
    if (withoutProgress_) return;
    std::lock_guard lock(mutex_);
    store(remainingText_, text);
}

void ProgressState::reportCurvesFitted(std::int64_t k, std::int64_t n) noexcept {
    char text[kTextCapacity];
    const std::size_t length = formatCurvesFitted(text, sizeof text, k, n);
    std::lock_guard lock(mutex_);
    if (k <= lastReportedCurve_) return;  // a faster thread already reported further
    lastReportedCurve_ = k;
    store(progressText_, std::string_view(text, length));
}

void ProgressState::resetCurveReports() noexcept {
    std::lock_guard lock(mutex_);
    lastReportedCurve_ = 0;
}

std::size_t formatCurvesFitted(char* out, std::size_t capacity, std::int64_t k,
                               std::int64_t n) noexcept {
    const std::int64_t percent = n > 0 ? k * 100 / n : 0;
    const int length = std::snprintf(out, capacity, "%" PRId64 " von %" PRId64
                                     " Kurven angepa\xC3\x9F" "t (%" PRId64 "%%)",
                                     k, n, percent);
    return length < 0 ? 0 : std::min(std::size_t(length), capacity - 1);
}

std::size_t formatRemainingTime(char* out, std::size_t capacity, std::int64_t seconds) noexcept {
    int length = 0;
    if (seconds < 60) {
        length = std::snprintf(out, capacity, "Verbleibende Berechnungszeit: %" PRId64 " Sekunden",
                               seconds);
    } else {
        length = std::snprintf(out, capacity,
                               "Verbleibende Berechnungszeit: %" PRId64 " Min, %" PRId64 " Sek",
                               seconds / 60, seconds % 60);
    }
    return length < 0 ? 0 : std::min(std::size_t(length), capacity - 1);
}

std::string remainingTimeText(std::int64_t seconds) {
    char text[ProgressState::kTextCapacity];
    return std::string(text, formatRemainingTime(text, sizeof text, seconds));
}

std::string curvesFittedText(std::int64_t k, std::int64_t n) {
    char text[ProgressState::kTextCapacity];
    return std::string(text, formatCurvesFitted(text, sizeof text, k, n));
}

std::int64_t remainingSeconds(std::int64_t rowCount, std::int64_t rowsDone,
                              std::int64_t elapsedSeconds) noexcept {
    if (rowsDone <= 0) return 0;
    return (rowCount - rowsDone) * elapsedSeconds / rowsDone;
}
