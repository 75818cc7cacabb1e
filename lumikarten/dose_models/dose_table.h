// Tables of doses with their errors for the age models: the grain table
// grains.csv (header grain,x,y,area,signal,dose,dose_error,…; NaN written as
// NA) or any CSV file with a dose and an error column.
//
// Fields are separated by semicolons, tabs or commas (the first of them
// found in the first line). With semicolons or tabs a decimal comma is read
// like a decimal point. The first line is a header when one of its fields
// is no number; lines that are empty or begin with '#' are skipped. Fields
// may be quoted with double quotes. "NA", "NaN" and empty fields are not a
// number: such rows are kept and later left out of the models (counted).
//
// The columns are chosen by their header names; a name of digits that is no
// header name is a column number (from 1). Without names: "dose" and
// "dose_error" when the header has both, otherwise the first two columns.
// Header text that is no valid UTF-8 is read as Windows-1252.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct DoseTable {
    std::vector<double> doses, errors;
    std::string doseColumn, errorColumn;  // header names, or "1", "2" without a header
};

// Files larger than this are refused before they are read.
constexpr std::uintmax_t kMaximumDoseTableBytes = std::uintmax_t(1) << 30;

// Reads the table from text; false with the German reason (and the line
// number), table unchanged. Empty column names choose the default columns.
bool readDoseTable(std::string_view text, const std::string& doseColumn,
                   const std::string& errorColumn, DoseTable& table, std::string* error);
bool readDoseTableFile(const std::filesystem::path& file, const std::string& doseColumn,
                       const std::string& errorColumn, DoseTable& table, std::string* error);
