// The options of one command of the command-line tools, parsed by CLI11 with
// the tools' German texts. A command declares its options, parses, and reads
// them; every option is checked against the declared ones, so that a typo is
// an error and not silently ignored:
//
//   CommandOptions options;
//   options.flag("help");
//   options.text("out", outFolder);
//   options.integer("threads", 1, 64, threads);
//   if (const auto problem = options.parse(argc, argv)) return fail(*problem);
//
// Value options take "--name value" or "--name=value"; a repeated option
// keeps its last value. List options take a fixed number of values that may
// be negative ("--range -1 5"). Arguments that are no option are positional;
// "--" ends the options. Numbers are read with a decimal point.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

class CommandOptions {
public:
    CommandOptions();
    ~CommandOptions();
    CommandOptions(const CommandOptions&) = delete;
    CommandOptions& operator=(const CommandOptions&) = delete;

    // Option names without the leading "--". The bound variable is written
    // only when the option is given, so it holds the default otherwise.
    void flag(const std::string& name);
    void text(const std::string& name, std::string& out);
    // A whole number from low to high.
    void integer(const std::string& name, std::int64_t low, std::int64_t high, std::int64_t& out);
    void number(const std::string& name, double& out);
    // Exactly count finite numbers.
    void numbers(const std::string& name, int count, std::vector<double>& out);
    // Exactly count texts ("--plot radial bild.png").
    void texts(const std::string& name, int count, std::vector<std::string>& out);
    // Whole numbers separated by commas ("--doses 100,200,300").
    void integerList(const std::string& name, std::vector<std::int64_t>& out);

    // Parses argv[1 ...] (argv[0] is the program or the command). Nothing
    // when the arguments are fine, else the German reason: an unknown option,
    // a missing value, a value that is no number or out of range.
    std::optional<std::string> parse(int argc, const char* const* argv);

    bool has(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }

private:
    std::unique_ptr<CLI::App> app_;
    std::vector<std::string> positional_;
    std::string problem_;  // the German text of the last value a check refused
};
