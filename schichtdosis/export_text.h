// Text files of Schichtdosis: Windows-1252, fields separated by tabs, lines
// ended by a single line feed, decimal commas in data values. Texts are built
// in UTF-8 and converted line by line when they are written.
#pragma once

#include <string>
#include <string_view>

#include "common/atomic_file.h"

// formatSignificant with 6 digits; a text ending in "." gets a "0"; then every
// "." becomes ",". 12 -> "12,0", 0.5 -> "0,5".
std::string formatExportValue(double value);

// A number inside a German sentence: formatSignificant with 6 digits, without
// the point a whole number keeps there ("0", "31.6228").
std::string messageNumber(double value);

// The message shown when an export file cannot be created or written.
inline constexpr const char* kSaveProblemMessage = "Probleme während des Speicherns";

// Writes lines through an AtomicFile: the target appears (or is replaced)
// only on commit(), so a failed export leaves an existing file intact.
class ExportFileWriter {
public:
    bool open(const std::string& path) { return file_.open(path); }
    // Appends the line in Windows-1252 and a line feed; false once a write failed.
    bool writeLine(std::string_view utf8Line);
    bool commit() { return file_.commit(); }

private:
    AtomicFile file_;
    std::string buffer_;
};
