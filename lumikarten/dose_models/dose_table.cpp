#include "lumikarten/dose_models/dose_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <utility>

#include "common/text_encoding.h"

namespace {

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80         ? 1
                             : (c >> 5) == 6  ? 2
                             : (c >> 4) == 14 ? 3
                             : (c >> 3) == 30 ? 4
                                              : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The fields of a line; double quotes group, "" inside them is one quote.
std::vector<std::string> fieldsOf(std::string_view line, char separator) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    for (std::string& field : fields) field = std::string(trimmed(field));
    return fields;
}

enum class Cell { Number, Missing, Text };

Cell readCell(std::string text, bool decimalComma, double& value) {
    if (text.empty() || text == "NA" || text == "NaN" || text == "nan" || text == "-") {
        value = NAN;
        return Cell::Missing;
    }
    if (decimalComma) std::replace(text.begin(), text.end(), ',', '.');
    const char* first = text.data();
    if (*first == '+') ++first;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        value = NAN;  // a dose beyond double's range cannot enter any model
        return Cell::Missing;
    }
    return ec == std::errc() && end == last ? Cell::Number : Cell::Text;
}

bool isAllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool readDoseTable(std::string_view text, const std::string& doseColumn,
                   const std::string& errorColumn, DoseTable& table, std::string* error) {
    const auto failWith = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string converted;
    if (!isValidUtf8(text)) {
        converted = windows1252ToUtf8(text);
        text = converted;
    }

    // The lines that count, with their numbers.
    std::vector<std::pair<std::size_t, std::string_view>> lines;
    std::size_t number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        number += 1;
        const std::string_view line = trimmed(text.substr(start, end - start));
        if (!line.empty() && line.front() != '#') lines.emplace_back(number, line);
        start = end + 1;
    }
    if (lines.empty()) return failWith("Die Tabelle enthält keine Zeilen.");

    const std::string_view firstLine = lines.front().second;
    char separator = ',';
    for (char candidate : {';', '\t', ','})
        if (firstLine.find(candidate) != std::string_view::npos) {
            separator = candidate;
            break;
        }
    const bool decimalComma = separator != ',';

    std::vector<std::string> header = fieldsOf(firstLine, separator);
    bool hasHeader = false;
    for (const std::string& field : header) {
        double value;
        if (readCell(field, decimalComma, value) == Cell::Text) hasHeader = true;
    }
    if (!hasHeader) {
        for (std::size_t k = 0; k < header.size(); ++k) header[k] = std::to_string(k + 1);
    }

    const auto findColumn = [&](const std::string& name, std::size_t& index) {
        for (std::size_t k = 0; k < header.size(); ++k)
            if (header[k] == name) return index = k, true;
        if (isAllDigits(name) && name.size() < 9) {
            const std::size_t column = std::stoul(name);
            if (column >= 1 && column <= header.size()) return index = column - 1, true;
        }
        return false;
    };
    std::size_t doseIndex = 0, errorIndex = 1;
    if (doseColumn.empty() && errorColumn.empty()) {
        std::size_t d, e;
        if (hasHeader && findColumn("dose", d) && findColumn("dose_error", e))
            doseIndex = d, errorIndex = e;
        if (header.size() < 2)
            return failWith(
                "Die Tabelle hat nur eine Spalte; es werden eine Dosis- und eine Fehlerspalte "
                "gebraucht (Trennzeichen Komma, Semikolon oder Tabulator).");
    } else {
        for (auto [name, index] :
             {std::pair{&doseColumn, &doseIndex}, std::pair{&errorColumn, &errorIndex}})
            if (!findColumn(*name, *index)) {
                std::string names;
                for (const std::string& field : header)
                    names += (names.empty() ? "" : ", ") + field;
                return failWith("Die Spalte \"" + *name +
                                "\" gibt es in der Tabelle nicht. Spalten: " + names);
            }
    }

    DoseTable read;
    read.doseColumn = header[doseIndex];
    read.errorColumn = header[errorIndex];
    for (std::size_t k = hasHeader ? 1 : 0; k < lines.size(); ++k) {
        const auto& [lineNumber, line] = lines[k];
        const std::vector<std::string> fields = fieldsOf(line, separator);
        const std::size_t needed = std::max(doseIndex, errorIndex) + 1;
        if (fields.size() < needed)
            return failWith("Zeile " + std::to_string(lineNumber) + " hat " +
                            std::to_string(fields.size()) + " Felder, gebraucht werden " +
                            std::to_string(needed) + ".");
        double values[2];
        const std::size_t indices[2] = {doseIndex, errorIndex};
        for (int c = 0; c < 2; ++c)
            if (readCell(fields[indices[c]], decimalComma, values[c]) == Cell::Text)
                return failWith("Zeile " + std::to_string(lineNumber) + ": \"" +
                                fields[indices[c]] + "\" ist keine Zahl.");
        read.doses.push_back(values[0]);
        read.errors.push_back(values[1]);
    }
    table = std::move(read);
    return true;
}

bool readDoseTableFile(const std::filesystem::path& file, const std::string& doseColumn,
                       const std::string& errorColumn, DoseTable& table, std::string* error) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        if (error != nullptr) *error = "Die Tabelle kann nicht gelesen werden: " + file.string();
        return false;
    }
    if (size > kMaximumDoseTableBytes) {
        if (error != nullptr) *error = "Die Tabelle ist zu groß (mehr als 1 GiB): " + file.string();
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text;
    text.resize(std::size_t(size));
    if (!in || !in.read(text.data(), std::streamsize(size))) {
        if (error != nullptr) *error = "Die Tabelle kann nicht gelesen werden: " + file.string();
        return false;
    }
    std::string why;
    if (!readDoseTable(text, doseColumn, errorColumn, table, &why)) {
        if (error != nullptr) *error = why + " (" + file.string() + ")";
        return false;
    }
    return true;
}
