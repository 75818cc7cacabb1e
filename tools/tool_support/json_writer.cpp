/*
 * Builds indented JSON text step by step in one string. The begin and end calls track nesting
 * depth. Every call that writes a value first goes through beforeValue, which decides whether a
 * comma and a new indented line come first. A key sets afterKey_, so the value that follows stays
 * on the key's line after ": ". Callers must balance begin and end calls and give each object
 * member a key first.
 */
#include "tools/tool_support/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string jsonNumber(double number) {
    // JSON has no literal for NaN or infinity, so these become null.
    if (!std::isfinite(number)) return "null";
    char buffer[64];
    // Without a precision argument, to_chars writes the shortest locale-independent text that
    // reads back as the same double, so 0.1 becomes "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

std::string jsonFloat(float number) {
    if (!std::isfinite(number)) return "null";
    char buffer[64];
    // Formatting the float itself keeps its own shortest form; widening it to double first would
    // print the extra digits of the widened value.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

void JsonWriter::newline() {
    text_ += '\n';
    // Two blanks per nesting level.
    text_.append(std::size_t(depth_) * 2, ' ');
}

void JsonWriter::beforeValue() {
    // The key already wrote the separator and line break, so its value needs neither.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // Top-level values get no comma or line break. Inside a container, each element starts on its
    // own indented line, with a comma before it unless it is the first.
    if (depth_ > 0) {
        if (!first_) text_ += ',';
        newline();
    }
    first_ = false;
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    text_ += '{';
    ++depth_;
    first_ = true;
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    // Depth drops before the line break, so the bracket lines up with its parent. An empty
    // container has first_ still set and closes directly as {}. For example, beginObject,
    // key("a"), value(1), endObject gives "{\n  \"a\": 1\n}".
    --depth_;
    if (!first_) newline();
    text_ += '}';
    // first_ is one flag, not one per level. Clearing it here tells the parent that it now holds
    // at least this element.
    first_ = false;
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    text_ += '[';
    ++depth_;
    first_ = true;
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    --depth_;
    if (!first_) newline();
    text_ += ']';
    first_ = false;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    writeString(name);
    text_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    writeString(text);
    return *this;
}

void JsonWriter::writeString(std::string_view text) {
    text_ += '"';
    for (const char ch : text) {
        // The unsigned cast keeps bytes of 0x80 and above from turning negative, so UTF-8
        // sequences are copied unchanged instead of hitting the control-character branch.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': text_ += "\\\""; break;
            case '\\': text_ += "\\\\"; break;
            case '\n': text_ += "\\n"; break;
            case '\t': text_ += "\\t"; break;
            case '\r': text_ += "\\r"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    text_ += escape;
                } else {
                    text_ += ch;
                }
        }
    }
    text_ += '"';
}

JsonWriter& JsonWriter::value(double number) {
    beforeValue();
    text_ += jsonNumber(number);
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    beforeValue();
    // Integers are written in full instead of going through the double path, which cannot hold
    // every value above 2^53.
    text_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    beforeValue();
    text_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::floatValue(float number) {
    beforeValue();
    text_ += jsonFloat(number);
    return *this;
}

JsonWriter& JsonWriter::rawNumber(std::string_view text) {
    beforeValue();
    // The text is copied as it is, so it must already be a valid JSON number.
    text_ += text;
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    text_ += "null";
    return *this;
}
