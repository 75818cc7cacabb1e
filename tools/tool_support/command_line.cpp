#include "tools/tool_support/command_line.h"

#include <charconv>
#include <cmath>

bool CommandLine::parse(int argc, char** argv, int first, const std::set<std::string>& valueOptions,
                        const std::set<std::string>& flagOptions, std::string* error) {
    return parse(argc, argv, first, valueOptions, {}, flagOptions, error);
}

bool CommandLine::parse(int argc, char** argv, int first, const std::set<std::string>& valueOptions,
                        const std::map<std::string, int>& listOptions,
                        const std::set<std::string>& flagOptions, std::string* error) {
    for (int i = first; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--", 0) != 0 || argument == "--") {
            positional_.push_back(argument);
            continue;
        }
        std::string name = argument.substr(2);
        std::string value;
        bool inlineValue = false;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        if (flagOptions.count(name)) {
            if (inlineValue) {
                if (error) *error = "Die Option --" + name + " hat keinen Wert.";
                return false;
            }
            values_[name] = "1";
        } else if (valueOptions.count(name)) {
            if (!inlineValue) {
                if (i + 1 >= argc) {
                    if (error) *error = "Der Option --" + name + " fehlt ihr Wert.";
                    return false;
                }
                value = argv[++i];
            }
            values_[name] = value;
        } else if (const auto list = listOptions.find(name); list != listOptions.end()) {
            if (inlineValue || i + list->second >= argc) {
                if (error)
                    *error = "Die Option --" + name + " erwartet " + std::to_string(list->second) +
                             " Werte (--" + name + " A B ...).";
                return false;
            }
            std::vector<std::string> values(argv + i + 1, argv + i + 1 + list->second);
            i += list->second;
            values_[name] = values.front();
            lists_[name] = std::move(values);
        } else {
            if (error) *error = "Unbekannte Option: " + argument;
            return false;
        }
    }
    return true;
}

std::string CommandLine::text(const std::string& name, const std::string& fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

bool CommandLine::integer(const std::string& name, std::int64_t low, std::int64_t high,
                          std::int64_t& out, std::string* error) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return true;
    std::int64_t value = 0;
    const std::string& text = it->second;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < low ||
        value > high) {
        if (error)
            *error = "--" + name + " erwartet eine ganze Zahl von " + std::to_string(low) +
                     " bis " + std::to_string(high) + ", nicht \"" + text + "\".";
        return false;
    }
    out = value;
    return true;
}

bool CommandLine::number(const std::string& name, double& out, std::string* error) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return true;
    double value = 0;
    const std::string& text = it->second;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        if (error) *error = "--" + name + " erwartet eine Zahl, nicht \"" + text + "\".";
        return false;
    }
    out = value;
    return true;
}

bool CommandLine::numbers(const std::string& name, std::vector<double>& out,
                          std::string* error) const {
    const auto it = lists_.find(name);
    if (it == lists_.end()) return true;
    std::vector<double> values;
    for (const std::string& text : it->second) {
        double value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
            !std::isfinite(value)) {
            if (error) *error = "--" + name + " erwartet Zahlen, nicht \"" + text + "\".";
            return false;
        }
        values.push_back(value);
    }
    out = std::move(values);
    return true;
}

std::optional<std::vector<double>> parseNumberList(const std::string& text) {
    std::vector<double> values;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        std::int64_t value = 0;
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        const auto result = std::from_chars(first, last, value);
        if (first == last || result.ec != std::errc() || result.ptr != last) return std::nullopt;
        values.push_back(double(value));
        start = end + 1;
    }
    return values;
}
