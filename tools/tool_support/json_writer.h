// A small JSON writer for the tools' manifests and --json outputs: keys in
// insertion order, strings escaped, numbers locale-independent (shortest
// round-trip form), not-finite numbers written as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(double number);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(std::int32_t number) { return value(std::int64_t(number)); }
    JsonWriter& value(bool flag);
    // A single-precision value in its shortest round-trip form (0.95f as 0.95).
    JsonWriter& floatValue(float number);
    // A number already in JSON form (as read from a JSON text).
    JsonWriter& rawNumber(std::string_view text);
    JsonWriter& null();

    // The text, indented by two blanks per level, with a final line feed.
    std::string text() const { return text_ + "\n"; }

private:
    void beforeValue();
    void writeString(std::string_view text);
    void newline();
    std::string text_;
    int depth_ = 0;
    bool first_ = true;      // no element yet in the current container
    bool afterKey_ = false;
};

std::string jsonNumber(double number);
// The shortest text that reads back as the same float; "null" when not finite.
std::string jsonFloat(float number);
