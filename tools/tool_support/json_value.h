// A parsed JSON document for the tools that read back what they wrote (the
// manifests of their output folders): objects keep their key order, numbers
// keep the text they were written with, so that a manifest read and written
// again changes only what the caller changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/tool_support/json_writer.h"

struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object };

    Type type = Type::Null;
    bool boolean = false;
    std::string text;  // a string's value, or a number as written
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    bool isString() const { return type == Type::String; }
    bool isArray() const { return type == Type::Array; }
    bool isObject() const { return type == Type::Object; }
    // The member with this key of an object; null when there is none.
    const JsonValue* find(std::string_view key) const;
    JsonValue* find(std::string_view key);
    // A string member's value, or an empty text.
    std::string string(std::string_view key) const;
};

// Parses a complete JSON text (UTF-8). Nothing and a German reason in *error
// for a text that is not JSON or nests deeper than 64 levels.
std::optional<JsonValue> parseJson(std::string_view text, std::string* error);

// Writes a value through the writer, numbers with their original text.
void writeJson(JsonWriter& json, const JsonValue& value);
