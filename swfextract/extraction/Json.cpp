#include "Json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace swf {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`; 0 when the
// first byte does not start one.
size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xbf; // the allowed range of the second byte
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

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | code >> 6);
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3f));
        out += char(0x80 | (code >> 6 & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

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

// Reads JSON text at a position, front to back.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipSpace();
        return at_ == text_.size();
    }
    char peek() {
        skipSpace();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    std::optional<std::string> string() {
        if (!take('"')) {
            return std::nullopt;
        }
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return out;
            }
            if (uint8_t(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return std::nullopt;
            }
            const char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::optional<uint32_t> code = hex4();
                if (!code) {
                    return std::nullopt;
                }
                if (*code >= 0xd800 && *code <= 0xdbff && text_.substr(at_, 2) == "\\u") {
                    at_ += 2;
                    const std::optional<uint32_t> low = hex4();
                    if (!low || *low < 0xdc00 || *low > 0xdfff) {
                        return std::nullopt;
                    }
                    code = 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
                } else if (*code >= 0xd800 && *code <= 0xdfff) {
                    code = 0xfffd; // a lone surrogate names no character
                }
                appendUtf8(out, *code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A number, true, false or null, as its text.
    std::optional<std::string> scalar() {
        skipSpace();
        const size_t start = at_;
        while (at_ < text_.size() && std::string_view("+-.0123456789eEtrufalsn").find(text_[at_]) !=
                                         std::string_view::npos) {
            ++at_;
        }
        const std::string_view word = text_.substr(start, at_ - start);
        if (word.empty()) {
            return std::nullopt;
        }
        if (word[0] >= 'a' && word != "true" && word != "false" && word != "null") {
            return std::nullopt;
        }
        return std::string(word);
    }

    // Steps over an array or an object, strings inside included.
    bool skipNested() {
        int depth = 0;
        do {
            skipSpace();
            if (at_ >= text_.size()) {
                return false;
            }
            const char c = text_[at_];
            if (c == '"') {
                if (!string()) {
                    return false;
                }
                continue;
            }
            if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                --depth;
            }
            ++at_;
        } while (depth > 0);
        return true;
    }

private:
    std::optional<uint32_t> hex4() {
        if (at_ + 4 > text_.size()) {
            return std::nullopt;
        }
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(text_[at_++]);
            if (digit < 0) {
                return std::nullopt;
            }
            code = code << 4 | uint32_t(digit);
        }
        return code;
    }

    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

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
    Reader reader(text);
    if (!reader.take('{')) {
        return std::nullopt;
    }
    std::map<std::string, JsonValue> object;
    if (!reader.take('}')) {
        do {
            const std::optional<std::string> key = reader.string();
            if (!key || !reader.take(':')) {
                return std::nullopt;
            }
            const char next = reader.peek();
            if (next == '"') {
                const std::optional<std::string> value = reader.string();
                if (!value) {
                    return std::nullopt;
                }
                object[*key] = {true, *value};
            } else if (next == '[' || next == '{') {
                if (!reader.skipNested()) {
                    return std::nullopt;
                }
            } else {
                const std::optional<std::string> value = reader.scalar();
                if (!value) {
                    return std::nullopt;
                }
                object[*key] = {false, *value};
            }
        } while (reader.take(','));
        if (!reader.take('}')) {
            return std::nullopt;
        }
    }
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return object;
}

std::optional<std::string> recordedPath(const std::map<std::string, JsonValue>& object,
                                        const std::string& key) {
    if (const auto hex = object.find(key + "_hex"); hex != object.end() && hex->second.isString) {
        return bytesFromHex(hex->second.text);
    }
    if (const auto text = object.find(key); text != object.end() && text->second.isString) {
        return text->second.text;
    }
    return std::nullopt;
}

} // namespace swf
