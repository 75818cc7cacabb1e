// Command-line parsing shared by the tools: positional arguments and
// "--name value" / "--flag" options, every option checked against the
// command's list so that a typo is an error, not silently ignored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CommandLine {
public:
    // valueOptions take a value, flagOptions none (both without "--").
    // False with a German reason in *error for an unknown option or a
    // missing value.
    bool parse(int argc, char** argv, int first, const std::set<std::string>& valueOptions,
               const std::set<std::string>& flagOptions, std::string* error);
    // The same with options that take a fixed number of values ("--range 0 5");
    // the values are taken as they come, so "--range -1 5" works.
    bool parse(int argc, char** argv, int first, const std::set<std::string>& valueOptions,
               const std::map<std::string, int>& listOptions,
               const std::set<std::string>& flagOptions, std::string* error);

    const std::vector<std::string>& positional() const { return positional_; }
    bool has(const std::string& name) const { return values_.count(name) > 0; }
    std::string text(const std::string& name, const std::string& fallback = {}) const;
    // An integer option; false with a reason when it is not a whole number in range.
    bool integer(const std::string& name, std::int64_t low, std::int64_t high,
                 std::int64_t& out, std::string* error) const;
    bool number(const std::string& name, double& out, std::string* error) const;
    // The values of a list option, each a finite number; untouched out when
    // the option is absent.
    bool numbers(const std::string& name, std::vector<double>& out, std::string* error) const;

private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<std::string>> lists_;
};

// Whole numbers separated by commas ("100,200,300"); empty on a bad entry.
std::optional<std::vector<double>> parseNumberList(const std::string& text);
