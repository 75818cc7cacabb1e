#include "tools/tool_support/json_value.h"

#include <cstdint>

namespace {

constexpr int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    bool document(JsonValue& out) {
        if (!value(out, 0)) return false;
        skipBlanks();
        return pos_ == text_.size() || failAt("Text nach dem Ende");
    }
    std::string error;

private:
    bool failAt(const char* what) {
        error = std::string(what) + " an Stelle " + std::to_string(pos_);
        return false;
    }
    void skipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return failAt("unbekanntes Wort");
        pos_ += word.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        if (depth > kMaxDepth) return failAt("zu tief geschachtelt");
        skipBlanks();
        if (pos_ >= text_.size()) return failAt("unerwartetes Ende");
        const char c = text_[pos_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.type = JsonValue::Type::String;
            return string(out.text);
        }
        if (c == 't' || c == 'f') {
            out.type = JsonValue::Type::Boolean;
            out.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            out.type = JsonValue::Type::Null;
            return literal("null");
        }
        return number(out);
    }

    bool object(JsonValue& out, int depth) {
        out.type = JsonValue::Type::Object;
        ++pos_;
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
        for (;;) {
            skipBlanks();
            if (pos_ >= text_.size() || text_[pos_] != '"') return failAt("Schl\xC3\xBCssel erwartet");
            std::pair<std::string, JsonValue> member;
            if (!string(member.first)) return false;
            skipBlanks();
            if (pos_ >= text_.size() || text_[pos_] != ':') return failAt("':' erwartet");
            ++pos_;
            if (!value(member.second, depth + 1)) return false;
            out.members.push_back(std::move(member));
            skipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
            return failAt("',' oder '}' erwartet");
        }
    }

    bool array(JsonValue& out, int depth) {
        out.type = JsonValue::Type::Array;
        ++pos_;
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
        for (;;) {
            JsonValue item;
            if (!value(item, depth + 1)) return false;
            out.items.push_back(std::move(item));
            skipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
            return failAt("',' oder ']' erwartet");
        }
    }

    bool hex4(std::uint32_t& code) {
        if (pos_ + 4 > text_.size()) return failAt("unvollst\xC3\xA4ndiges \\u");
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') code |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= std::uint32_t(c - 'A' + 10);
            else return failAt("ung\xC3\xBCltiges \\u");
        }
        return true;
    }

    static void appendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    bool string(std::string& out) {
        ++pos_;  // opening quote
        out.clear();
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return failAt("Steuerzeichen in Text");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) break;
            const char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t code = 0;
                    if (!hex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
                        pos_ += 2;
                        std::uint32_t low = 0;
                        if (!hex4(low)) return false;
                        if (low < 0xDC00 || low >= 0xE000) return failAt("ung\xC3\xBCltiges Ersatzpaar");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xD800 && code < 0xE000) {
                        return failAt("ung\xC3\xBCltiges Ersatzpaar");
                    }
                    appendUtf8(out, code);
                    break;
                }
                default: return failAt("ung\xC3\xBCltige Escape-Folge");
            }
        }
        return failAt("Text ohne Ende");
    }

    // The JSON number grammar; the text is kept as written.
    bool number(JsonValue& out) {
        const std::size_t start = pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ > from;
        };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        if (!digits()) return failAt("Wert erwartet");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!digits()) return failAt("Ziffer erwartet");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digits()) return failAt("Ziffer erwartet");
        }
        out.type = JsonValue::Type::Number;
        out.text = std::string(text_.substr(start, pos_ - start));
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
    for (const auto& member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

JsonValue* JsonValue::find(std::string_view key) {
    for (auto& member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

std::string JsonValue::string(std::string_view key) const {
    const JsonValue* member = find(key);
    return member != nullptr && member->isString() ? member->text : std::string();
}

std::optional<JsonValue> parseJson(std::string_view text, std::string* error) {
    Parser parser(text);
    JsonValue value;
    if (!parser.document(value)) {
        if (error) *error = parser.error;
        return std::nullopt;
    }
    return value;
}

void writeJson(JsonWriter& json, const JsonValue& value) {
    switch (value.type) {
        case JsonValue::Type::Null: json.null(); break;
        case JsonValue::Type::Boolean: json.value(value.boolean); break;
        case JsonValue::Type::Number: json.rawNumber(value.text); break;
        case JsonValue::Type::String: json.value(std::string_view(value.text)); break;
        case JsonValue::Type::Array:
            json.beginArray();
            for (const JsonValue& item : value.items) writeJson(json, item);
            json.endArray();
            break;
        case JsonValue::Type::Object:
            json.beginObject();
            for (const auto& [key, member] : value.members) {
                json.key(key);
                writeJson(json, member);
            }
            json.endObject();
            break;
    }
}
