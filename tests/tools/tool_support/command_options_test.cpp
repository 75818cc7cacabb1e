// The tools' option handling: CLI11 does the parsing, these tests pin the
// German texts the tools show for each kind of bad input, and the values
// that arrive in the bound variables.
#include "tools/tool_support/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tool_support/json_output.h"

namespace {

struct Parsed {
    std::optional<std::string> problem;
    std::string out = "vorher";
    std::int64_t threads = 0;
    double factor = 0.5;
    std::vector<double> range;
    std::vector<std::int64_t> doses;
    std::vector<std::string> positional;
    bool json = false;
};

Parsed parse(const std::vector<std::string>& args) {
    Parsed p;
    CommandOptions options;
    options.flag("json");
    options.text("out", p.out);
    options.integer("threads", 1, 64, p.threads);
    options.number("factor", p.factor);
    options.numbers("range", 2, p.range);
    options.integerList("doses", p.doses);
    std::vector<const char*> argv{"command"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    p.problem = options.parse(int(argv.size()), argv.data());
    p.positional = options.positional();
    p.json = options.has("json");
    return p;
}

TEST(CommandOptions, BadInputIsNamedInGerman) {
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"--bogus"}, "Unbekannte Option: --bogus"},
        {{"a", "-x"}, "Unbekannte Option: -x"},
        {{"--out"}, "Der Option --out fehlt ihr Wert."},
        {{"--threads", "0"}, "--threads erwartet eine ganze Zahl von 1 bis 64, nicht \"0\"."},
        {{"--threads", "2.5"}, "--threads erwartet eine ganze Zahl von 1 bis 64, nicht \"2.5\"."},
        {{"--factor", "0,5"}, "--factor erwartet eine Zahl, nicht \"0,5\"."},
        {{"--range", "1"}, "Die Option --range erwartet 2 Werte (--range A B ...)."},
        {{"--range", "1", "inf"}, "--range erwartet Zahlen, nicht \"inf\"."},
        {{"--json=1"}, "Die Option --json hat keinen Wert."},
        {{"--doses", "100,x"}, "--doses erwartet ganze Zahlen, durch Kommas getrennt."},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        ASSERT_TRUE(p.problem.has_value()) << c.args.front();
        EXPECT_EQ(*p.problem, c.problem);
    }
}

TEST(CommandOptions, ValuesArriveWhereTheCommandsExpectThem) {
    const Parsed p =
        parse({"first", "--out=o1", "--range", "-1", "5", "second", "--threads", "8", "--out", "o2",
               "--doses", "100,200", "--json", "--", "--not-an-option"});
    ASSERT_FALSE(p.problem.has_value()) << *p.problem;
    EXPECT_EQ(p.out, "o2");  // the last of a repeated option
    EXPECT_EQ(p.threads, 8);
    EXPECT_EQ(p.range, (std::vector<double>{-1.0, 5.0}));
    EXPECT_EQ(p.doses, (std::vector<std::int64_t>{100, 200}));
    EXPECT_EQ(p.positional, (std::vector<std::string>{"first", "second", "--not-an-option"}));
    EXPECT_TRUE(p.json);
    EXPECT_EQ(p.factor, 0.5);  // not given: the default stays

    const Parsed none = parse({});
    EXPECT_FALSE(none.problem.has_value());
    EXPECT_FALSE(none.json);
    EXPECT_EQ(none.out, "vorher");
}

TEST(JsonOutput, SinglePrecisionValuesInTheirShortestFormAndTextAsUtf8) {
    Json json;
    json["minimumCorrelation"] = floatJson(0.95f);
    json["cellWidth"] = floatJson(0.1f);
    json["undefined"] = floatJson(std::numeric_limits<float>::quiet_NaN());
    json["name"] = "Äquivalenz-Dosen";
    json["bytes"] = std::string(
        "a\xFF"
        "b");  // no UTF-8: replaced, not thrown
    EXPECT_EQ(jsonText(json),
              "{\n  \"minimumCorrelation\": 0.95,\n  \"cellWidth\": 0.1,\n  \"undefined\": null,\n"
              "  \"name\": \"Äquivalenz-Dosen\",\n  \"bytes\": \"a\xEF\xBF\xBD"
              "b\"\n}\n");
}

}  // namespace
