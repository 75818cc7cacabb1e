// The configuration at a glance: a plain-text summary of everything the
// Configuration holds — its file, the dose groups with their irradiation
// durations and images, the shine-down results, the growth evaluations with
// their settings and the plateau result. The window "Konfiguration anzeigen"
// shows this text read-only and copies it to the clipboard.
#pragma once

#include <string>

class Configuration;

// One line per fact, German, decimal commas, UTF-8, lines ending in "\n".
// filePath: the file last loaded or saved (empty: not saved yet).
std::string configurationSummary(const Configuration& configuration, const std::string& filePath);

// A number as the summary writes it: up to 6 significant digits, decimal
// comma, no trailing separator ("0,5", "12", "1,5e+07").
std::string summaryNumber(double value);
