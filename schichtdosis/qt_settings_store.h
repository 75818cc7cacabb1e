// The desktop's settings store (QSettings) behind the SettingsStore interface
// of the depth-model window. On Linux an INI file under ~/.config.
#pragma once

#include <QSettings>

#include "schichtdosis/window_memory.h"

class QtSettingsStore final : public SettingsStore {
public:
    // The program's own store: organisation "Lumikarten", application
    // "Schichtdosis", in the user's scope.
    QtSettingsStore();
    // A store in the INI file at path (tests).
    explicit QtSettingsStore(const QString& path);

    std::optional<std::string> value(const std::string& key) const override;
    void setValue(const std::string& key, const std::string& value) override;
    // Writes what was set to the file now; also done when the store ends.
    void sync() { settings_.sync(); }

private:
    QSettings settings_;
};
