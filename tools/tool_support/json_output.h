// JSON for the tools' manifests and --json outputs, on nlohmann-json: objects
// keep their key order (ordered_json), so that a manifest read and written
// again changes only what the caller changed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

using Json = nlohmann::ordered_json;

// A single-precision value as the JSON number of its shortest decimal text
// (0.95f as 0.95, not 0.949999988079071); null when it is not finite.
Json floatJson(float value);
// A double; null when it is not finite.
Json numberJson(double value);
// The shortest text that reads back as the same float or double ("0.95",
// "5"); "null" when the value is not finite.
std::string shortestText(float value);
std::string shortestText(double value);
// The text of a document: indented by two blanks, UTF-8 written as it is (a
// byte that is no UTF-8 becomes U+FFFD), with a final line feed.
std::string jsonText(const Json& document);
