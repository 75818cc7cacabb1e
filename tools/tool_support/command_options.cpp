#include "tools/tool_support/command_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>

namespace {

std::string option(const std::string& name) {
    return "--" + name;
}

template <typename T>
bool readWhole(const std::string& text, T& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

CommandOptions::CommandOptions() : app_(std::make_unique<CLI::App>()) {
    // --help is a command's own flag with its German text; unknown options
    // are collected and reported below in German instead of CLI11's words.
    app_->set_help_flag();
    app_->allow_extras();
    app_->add_option("arguments", positional_);
}

CommandOptions::~CommandOptions() = default;

void CommandOptions::flag(const std::string& name) {
    app_->add_flag(option(name))->disable_flag_override();
}

void CommandOptions::text(const std::string& name, std::string& out) {
    app_->add_option(option(name), out)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void CommandOptions::integer(const std::string& name, std::int64_t low, std::int64_t high,
                             std::int64_t& out) {
    auto check = [this, name, low, high](std::string& text) {
        std::int64_t value = 0;
        if (readWhole(text, value) && value >= low && value <= high) return std::string();
        problem_ = option(name) + " erwartet eine ganze Zahl von " + std::to_string(low) + " bis " +
                   std::to_string(high) + ", nicht \"" + text + "\".";
        return problem_;
    };
    app_->add_option(option(name), out)
        ->check(CLI::Validator(check, "", ""))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void CommandOptions::number(const std::string& name, double& out) {
    auto check = [this, name](std::string& text) {
        double value = 0.0;
        if (readWhole(text, value)) return std::string();
        problem_ = option(name) + " erwartet eine Zahl, nicht \"" + text + "\".";
        return problem_;
    };
    app_->add_option(option(name), out)
        ->check(CLI::Validator(check, "", ""))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void CommandOptions::numbers(const std::string& name, int count, std::vector<double>& out) {
    auto check = [this, name](std::string& text) {
        double value = 0.0;
        if (readWhole(text, value) && std::isfinite(value)) return std::string();
        problem_ = option(name) + " erwartet Zahlen, nicht \"" + text + "\".";
        return problem_;
    };
    // Exactly count values; what follows them is positional again.
    app_->add_option(option(name), out)
        ->expected(count)
        ->allow_extra_args(false)
        ->check(CLI::Validator(check, "", ""));
}

void CommandOptions::texts(const std::string& name, int count, std::vector<std::string>& out) {
    app_->add_option(option(name), out)->expected(count)->allow_extra_args(false);
}

void CommandOptions::integerList(const std::string& name, std::vector<std::int64_t>& out) {
    auto check = [this, name](std::string& text) {
        std::int64_t value = 0;
        if (readWhole(text, value)) return std::string();
        problem_ = option(name) + " erwartet ganze Zahlen, durch Kommas getrennt.";
        return problem_;
    };
    app_->add_option(option(name), out)->delimiter(',')->check(CLI::Validator(check, "", ""));
}

std::optional<std::string> CommandOptions::parse(int argc, const char* const* argv) {
    try {
        app_->parse(argc, argv);
    } catch (const CLI::ValidationError&) {
        return problem_;
    } catch (const CLI::ArgumentMismatch& e) {
        // CLI11 names the option first: "--out: 1 required TEXT missing",
        // "json was given a disallowed flag override".
        const std::string message = e.what();
        std::string name = message.substr(0, message.find_first_of(": "));
        name.erase(0, name.find_first_not_of('-'));
        const CLI::Option* given = app_->get_option_no_throw(option(name));
        if (given != nullptr && given->get_expected_max() == 0)
            return "Die Option " + option(name) + " hat keinen Wert.";
        if (given != nullptr && given->get_expected_min() > 1) {
            const int count = given->get_expected_min();
            return "Die Option " + option(name) + " erwartet " + std::to_string(count) +
                   " Werte (" + option(name) + " A B ...).";
        }
        return "Der Option " + option(name) + " fehlt ihr Wert.";
    } catch (const CLI::ParseError& e) {
        return std::string("Ungültige Argumente: ") + e.what();
    }
    for (const std::string& extra : app_->remaining())
        if (extra != "--" && extra.size() > 1 && extra[0] == '-')
            return "Unbekannte Option: " + extra;
    return std::nullopt;
}

bool CommandOptions::has(const std::string& name) const {
    const CLI::Option* given = app_->get_option_no_throw(option(name));
    return given != nullptr && given->count() > 0;
}
