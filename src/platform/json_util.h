#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zoo::platform {

/// Records are written with their fields in declaration order, so every JSON value we build is
/// an ordered one.
using Json = nlohmann::ordered_json;

/// A JSON object read as text values, in the object's key order.
using TextMap = nlohmann::ordered_map<std::string, std::string>;

/// Compact text; invalid UTF-8 in strings is replaced instead of throwing.
std::string ToJsonText(const Json& value);

/// Deepest nesting of arrays and objects that outside JSON may have.
inline constexpr int kMaxJsonDepth = 128;

/// The one reader of outside JSON (replies, stored files, markup actions). Never throws: nothing
/// when the text is not JSON or nests deeper than `kMaxJsonDepth`, with the reason in `error`
/// when one is given (where, never what: the text may echo a request's secrets). Hand the value on
/// by moving it: a copy recurses.
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr);

/// Writes an absent text as JSON null.
Json TextOrNull(const std::optional<std::string>& text);

// Lenient field readers for outside JSON: a missing key, a null or a value of the wrong kind
// gives the fallback; they never throw.

/// Strings as they are, numbers and booleans as their JSON text; anything else `fallback`.
std::string ReadText(const Json& object, std::string_view key, const std::string& fallback = "");
/// Nothing when the key is missing or null.
std::optional<std::string> ReadOptionalText(const Json& object, std::string_view key);
/// Integral numbers, or strings holding one, in range of 32 bits.
int32_t ReadInt(const Json& object, std::string_view key, int32_t fallback = 0);
int64_t ReadInt64(const Json& object, std::string_view key, int64_t fallback = 0);
/// JSON booleans, or the strings "true" / "false" in any case.
bool ReadBool(const Json& object, std::string_view key, bool fallback = false);
/// The member when it is an object, else an empty object.
Json ReadObject(const Json& object, std::string_view key);
/// The member when it is an array, else an empty array.
Json ReadArray(const Json& object, std::string_view key);

/// The text of a JSON value as a text map entry: strings as they are, numbers and booleans as
/// their text, objects and arrays as compact JSON; nothing for null.
std::optional<std::string> JsonValueText(const Json& value);

/// Reads a JSON object as a text map (null values left out). Nothing when the text is not a JSON
/// object.
std::optional<TextMap> ReadTextMap(std::string_view text);

/// How a log line tells of a reply: its status and, from a JSON object, only its "error" and
/// message texts ("message", or the auth service's "msg" and "error_description"), each cut to
/// 120 bytes and quoted; of any other reply only its length. A
/// server or proxy may echo the request, and requests carry passwords, tokens and keys.
/// E.g. `status 400: error "invalid_grant", message "Invalid login credentials"`,
/// `status 502, a reply of 1234 bytes`.
std::string ReplyForLog(int64_t status, std::string_view body);

}  // namespace zoo::platform
