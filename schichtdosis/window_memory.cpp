#include "schichtdosis/window_memory.h"

#include <charconv>

#include "schichtdosis/slider_scale.h"

namespace {

std::string textKey(int id) {
    return "Fenster/Feld" + std::to_string(id);
}
std::string sliderKey(int id) {
    return "Fenster/Regler" + std::to_string(id);
}
std::string checkKey(int id) {
    return "Fenster/Kontrollkaestchen" + std::to_string(id);
}

bool usableText(const std::string& text) {
    if (text.size() > kLongestRememberedText) return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> MemorySettingsStore::value(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

void MemorySettingsStore::setValue(const std::string& key, const std::string& value) {
    values[key] = value;
}

void rememberControls(SettingsStore& store, const RememberedControls& controls) {
    for (const auto& [id, text] : controls.texts) store.setValue(textKey(id), text);
    for (const auto& [id, position] : controls.positions) {
        store.setValue(sliderKey(id), std::to_string(position));
    }
    for (const auto& [id, checked] : controls.checks) {
        store.setValue(checkKey(id), checked ? "1" : "0");
    }
}

RememberedControls recallControls(const SettingsStore& store, const std::vector<int>& textIds,
                                  const std::vector<int>& sliderIds,
                                  const std::vector<int>& checkIds) {
    RememberedControls controls;
    for (const int id : textIds) {
        const std::optional<std::string> text = store.value(textKey(id));
        if (text && usableText(*text)) controls.texts.emplace_back(id, *text);
    }
    for (const int id : sliderIds) {
        const std::optional<std::string> text = store.value(sliderKey(id));
        if (!text) continue;
        int position = -1;
        const auto result = std::from_chars(text->data(), text->data() + text->size(), position);
        if (result.ec != std::errc{} || result.ptr != text->data() + text->size()) continue;
        if (position < 0 || position > kSliderPositions) continue;
        controls.positions.emplace_back(id, position);
    }
    for (const int id : checkIds) {
        const std::optional<std::string> text = store.value(checkKey(id));
        if (text == "1" || text == "0") controls.checks.emplace_back(id, *text == "1");
    }
    return controls;
}
