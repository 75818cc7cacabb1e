// What the depth-model window remembers from one run to the next: the texts
// of its edit fields, the positions of its sliders and the states of its check
// boxes, kept in the desktop's settings store under the controls' ids. Qt-free:
// the store is an interface (QSettings in the program, a map in tests).
//
// Recalling is defensive: a value that is missing, too long, holds control
// characters, or lies outside a slider's positions is left out, so that a
// damaged store never gives the window a state it could not have been in.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const std::string& value) = 0;
};

// A store in memory: for tests, and for a window that remembers nothing.
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<std::string> value(const std::string& key) const override;
    void setValue(const std::string& key, const std::string& value) override;
    std::map<std::string, std::string> values;
};

struct RememberedControls {
    std::vector<std::pair<int, std::string>> texts;  // edit field id, text
    std::vector<std::pair<int, int>> positions;      // slider id, position 0 ... 200
    std::vector<std::pair<int, bool>> checks;        // check box id, state
};

// The longest edit text that is remembered.
inline constexpr std::size_t kLongestRememberedText = 100;

void rememberControls(SettingsStore& store, const RememberedControls& controls);

// The remembered values of the controls with these ids; each list holds only
// the controls with a usable value.
RememberedControls recallControls(const SettingsStore& store, const std::vector<int>& textIds,
                                  const std::vector<int>& sliderIds,
                                  const std::vector<int>& checkIds);
