#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swf {

// Appends `text` as a JSON string. Control characters, quotes and backslashes
// are escaped; bytes that are not part of valid UTF-8 become U+FFFD, so the
// result is valid JSON whatever the text holds.
void appendJsonString(std::string& out, std::string_view text);

bool isValidUtf8(std::string_view text);

// The bytes as lower-case hex digits, two a byte.
std::string lowerHex(std::string_view bytes);
// The bytes that hex digits (either case, two a byte) stand for; nullopt when
// `hex` is not such digits.
std::optional<std::string> bytesFromHex(std::string_view hex);

// Appends `"key": "path"` and, when the path is not valid UTF-8 (so that the
// string lost bytes), `, "key_hex": "..."` with its exact bytes in hex.
void appendJsonPath(std::string& out, std::string_view key, std::string_view path);

// Appends `"key": ["name", ...]` and, when a name is not valid UTF-8,
// `, "key_hex": ["...", ...]` with every name's exact bytes in hex.
void appendJsonNames(std::string& out, std::string_view key, const std::vector<std::string>& names);

// One value of a flat JSON object: a string (decoded), or the text of a
// number, true, false or null.
struct JsonValue {
    bool isString = false;
    std::string text;
};

// Reads one JSON object whose values are strings, numbers, true, false or
// null (arrays and objects are skipped over). nullopt when the text is not
// exactly one well-formed JSON object (white space around it aside).
std::optional<std::map<std::string, JsonValue>> parseFlatJsonObject(std::string_view text);

// The path a manifest recorded under `key`: the bytes of `key_hex` when
// present, the string otherwise; nullopt when neither is there.
std::optional<std::string> recordedPath(const std::map<std::string, JsonValue>& object,
                                        const std::string& key);

} // namespace swf
