/*
 * Holds the UTF-8 check, the JSON string writer and the flat-object reader used for the tool's
 * JSON. utf8SequenceLength is the one rule for a valid sequence; isValidUtf8, appendJsonString and
 * safeNamePart all depend on it. appendJsonPath and appendJsonNames write byte strings that are
 * not valid UTF-8 twice: once with bad bytes as U+FFFD, and once as lowercase hex under KEY_hex.
 * recordedPath reads them back, preferring the hex. parseFlatJsonObject drives nlohmann's SAX
 * parser with FlatObjectReader, keeping only the top-level scalars and strings, each as text.
 */
#include "Json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace swf {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`; 0 when the
// first byte does not start one.
size_t utf8SequenceLength(std::string_view text) {
    // Callers pass non-empty text, and bytes past the first are read only after the size check.
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xbf; // the allowed range of the second byte
    // 0xc0, 0xc1, leads above 0xf4 and lone continuation bytes 0x80 to 0xbf all fall through to 0.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of text is invalid. For example, E0 80 80 fails because its
    // second byte is below A0.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) {
            return 0;
        }
    }
    return length;
}

// -1 for anything else; both cases are accepted.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Collects the members of one JSON object; arrays and objects inside it are
// stepped over. The parser checks the grammar (numbers, escapes, UTF-8, nothing
// after the object) and stops at the first fault.
class FlatObjectReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Member name to value; numbers, booleans and null keep their text with isString false. A
    // repeated key keeps its last value.
    std::map<std::string, JsonValue> object;

    bool null() override { return scalar("null"); }
    bool boolean(bool value) override { return scalar(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return scalar(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(std::to_string(value)); }
    // The parser's own text is kept, so a float is recorded exactly as written.
    bool number_float(number_float_t, const string_t& text) override { return scalar(text); }
    // At depth 0 a bare string is refused, which fails the parse.
    bool string(string_t& value) override {
        if (depth_ == 1) {
            object[key_] = {true, std::move(value)};
        }
        return depth_ > 0;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return enter(true); }
    // Keys inside nested values are ignored; the next top-level key replaces key_.
    bool key(string_t& key) override {
        if (depth_ == 1) {
            key_ = std::move(key);
        }
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(false); }
    bool end_array() override { return leave(); }
    // Returning false makes sax_parse return false, so the caller gets no object.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool scalar(std::string text) {
        if (depth_ == 1) {
            object[key_] = {false, std::move(text)};
        }
        return depth_ > 0; // the text is an object, not a bare value
    }
    // A top-level array is refused; arrays and objects inside the object only change the depth.
    bool enter(bool isObject) {
        if (depth_ == 0 && !isObject) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool leave() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    std::string key_;
};

} // namespace

// Empty text is valid.
bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const size_t length = utf8SequenceLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const auto c = uint8_t(text[0]);
        size_t length = 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else if (c < 0x80) {
                out += char(c);
            } else if ((length = utf8SequenceLength(text)) > 0) {
                out.append(text.substr(0, length));
            } else {
                out += "\\ufffd";
                length = 1;
            }
        }
        text.remove_prefix(length);
    }
    out += '"';
}

void appendJsonPath(std::string& out, std::string_view key, std::string_view path) {
    appendJsonString(out, key);
    out += ": ";
    appendJsonString(out, path);
    if (isValidUtf8(path)) {
        return;
    }
    out += ", ";
    appendJsonString(out, std::string(key) + "_hex");
    out += ": ";
    appendJsonString(out, lowerHex(path));
}

// If any name is invalid UTF-8, the whole list is written again as hex, so indexes match between
// the two arrays.
void appendJsonNames(std::string& out, std::string_view key,
                     const std::vector<std::string>& names) {
    const auto appendArray = [&](std::string_view arrayKey, bool hex) {
        appendJsonString(out, arrayKey);
        out += ": [";
        for (size_t i = 0; i < names.size(); ++i) {
            out += i == 0 ? "" : ", ";
            appendJsonString(out, hex ? lowerHex(names[i]) : names[i]);
        }
        out += ']';
    };
    appendArray(key, false);
    if (!std::all_of(names.begin(), names.end(), isValidUtf8)) {
        out += ", ";
        appendArray(std::string(key) + "_hex", true);
    }
}

// Two digits per byte, high nibble first; empty in, empty out.
std::string lowerHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        hex += kDigits[uint8_t(c) >> 4];
        hex += kDigits[uint8_t(c) & 15];
    }
    return hex;
}

// An odd length or a non-hex digit gives nullopt; empty hex gives an empty string.
std::optional<std::string> bytesFromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += char(high << 4 | low);
    }
    return bytes;
}

std::optional<std::map<std::string, JsonValue>> parseFlatJsonObject(std::string_view text) {
    FlatObjectReader reader;
    // Fails on any grammar fault and on any callback that returned false.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) {
        return std::nullopt;
    }
    return std::move(reader.object);
}

std::optional<std::string> recordedPath(const std::map<std::string, JsonValue>& object,
                                        const std::string& key) {
    // When a KEY_hex string exists, it alone decides: bad hex gives nullopt, with no fallback to
    // the plain text. A member that is not a string counts as absent.
    if (const auto hex = object.find(key + "_hex"); hex != object.end() && hex->second.isString) {
        return bytesFromHex(hex->second.text);
    }
    if (const auto text = object.find(key); text != object.end() && text->second.isString) {
        return text->second.text;
    }
    return std::nullopt;
}

} // namespace swf
