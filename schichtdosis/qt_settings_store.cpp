#include "schichtdosis/qt_settings_store.h"

QtSettingsStore::QtSettingsStore()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumikarten"),
                QStringLiteral("Schichtdosis")) {}

QtSettingsStore::QtSettingsStore(const QString& path) : settings_(path, QSettings::IniFormat) {}

std::optional<std::string> QtSettingsStore::value(const std::string& key) const {
    const QString qtKey = QString::fromStdString(key);
    if (!settings_.contains(qtKey)) return std::nullopt;
    return settings_.value(qtKey).toString().toStdString();
}

void QtSettingsStore::setValue(const std::string& key, const std::string& value) {
    settings_.setValue(QString::fromStdString(key), QString::fromStdString(value));
}
