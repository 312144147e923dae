/*
 * Turns outside JSON text into values, reads single fields from them leniently, and writes values
 * back as compact text. Text passes a nesting check before it reaches the parser, so a deeply
 * nested document is refused before any tree is built. The field readers share one lookup that
 * treats a missing key, a null and a parent that is not an object alike, then apply their own type
 * rules and fall back on a mismatch. Nothing here keeps state between calls.
 */
#include "platform/json_util.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace zoo::platform {

namespace {

// The pointer refers into `object`, so it must not outlive it. A non-null result is never a JSON
// null, which the readers below rely on.
const Json* Member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<int64_t> ParseInteger(const std::string& text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12a" stops at the "a" and gives nothing, as do "", " 12",
    // "+12" and a number too large for 64 bits.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int64_t> AsInteger(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer()) {
        // Values above 2^63 - 1 are stored as unsigned and would turn negative in the conversion
        // below.
        if (value->is_number_unsigned() &&
            value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return value->get<int64_t>();
    }
    if (value->is_number_float()) {
        double number = value->get<double>();
        // Outside [-2^63, 2^63) the cast is undefined; both bounds are exact doubles.
        constexpr double kTwoTo63 = 9223372036854775808.0;
        // Written as a negated range test so that NaN, which fails every comparison, is rejected
        // too.
        if (!(number >= -kTwoTo63 && number < kTwoTo63)) return std::nullopt;
        // 3.0 and 1e3 count as integers; 3.5 gives nothing instead of being rounded.
        if (number != std::trunc(number)) return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value->is_string()) return ParseInteger(value->get<std::string>());
    return std::nullopt;
}

// Counts brackets outside strings. The parser would build any depth, and copying or printing such
// a value recurses once per level.
bool NestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 128, the 128th open bracket passes and the 129th stops the scan.
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::string ToJsonText(const Json& value) {
    // No indentation, and non-ASCII characters stay unescaped. The library's default error handler
    // would throw on invalid UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> ParseJson(std::string_view text, std::string* error) {
    if (NestsDeeperThan(text, kMaxJsonDepth)) {
        if (error) *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& failure) {
        // The parser quotes what it last read; the text may echo a request's secrets.
        if (error) {
            *error = failure.what();
            // `find` gives npos when the phrase is absent; `min` turns that into the length, so
            // nothing is erased. Passing npos itself would throw.
            error->erase(std::min(error->size(), error->find("; last read")));
        }
        return std::nullopt;
    }
}

Json TextOrNull(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

std::optional<std::string> JsonValueText(const Json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    return ToJsonText(value);
}

std::string ReadText(const Json& object, std::string_view key, const std::string& fallback) {
    const Json* value = Member(object, key);
    if (!value || value->is_object() || value->is_array()) return fallback;
    // Dereferencing is sound because `Member` has already ruled out null, the one value without
    // text.
    return *JsonValueText(*value);
}

std::optional<std::string> ReadOptionalText(const Json& object, std::string_view key) {
    const Json* value = Member(object, key);
    if (!value || value->is_object() || value->is_array()) return std::nullopt;
    return JsonValueText(*value);
}

int32_t ReadInt(const Json& object, std::string_view key, int32_t fallback) {
    auto value = AsInteger(Member(object, key));
    // Checked before narrowing, so 2147483648 gives the fallback and does not wrap to a negative
    // number.
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max())
        return fallback;
    return static_cast<int32_t>(*value);
}

int64_t ReadInt64(const Json& object, std::string_view key, int64_t fallback) {
    return AsInteger(Member(object, key)).value_or(fallback);
}

bool ReadBool(const Json& object, std::string_view key, bool fallback) {
    const Json* value = Member(object, key);
    if (!value) return fallback;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_string()) {
        std::string text = value->get<std::string>();
        // `tolower` is undefined for negative values, which a plain `char` holding a non-ASCII
        // byte can have.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (text == "true") return true;
        if (text == "false") return false;
    }
    return fallback;
}

Json ReadObject(const Json& object, std::string_view key) {
    const Json* value = Member(object, key);
    return value && value->is_object() ? *value : Json::object();
}

Json ReadArray(const Json& object, std::string_view key) {
    const Json* value = Member(object, key);
    return value && value->is_array() ? *value : Json::array();
}

std::optional<TextMap> ReadTextMap(std::string_view text) {
    auto json = ParseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    TextMap map;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (auto value = JsonValueText(it.value())) map[it.key()] = *value;
    }
    return map;
}

std::string ReplyForLog(int64_t status, std::string_view body) {
    constexpr size_t kFieldBytes = 120;
    std::string line = status > 0 ? "status " + std::to_string(status) : "no status";
    std::string fields;
    if (auto json = ParseJson(body); json && json->is_object()) {
        // The auth service names its message "msg" or "error_description".
        for (const char* key : {"error", "message", "msg", "error_description"}) {
            auto it = json->find(key);
            if (it == json->end() || !it->is_string()) continue;
            std::string value = it->get<std::string>();
            if (value.size() > kFieldBytes) {
                // `value[cut]` is the first byte dropped. If a two-byte character starts at byte
                // 119, byte 120 is a continuation byte, so the cut moves back to 119 and the whole
                // character is left out.
                size_t cut = kFieldBytes;
                // No character is split.
                while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
                value = value.substr(0, cut) + "...";
            }
            // Writing the value as JSON escapes its quotes and line breaks, so a reply cannot
            // spread over several log lines.
            fields += (fields.empty() ? "" : ", ") + std::string(key) + " " +
                      ToJsonText(Json(std::move(value)));
        }
    }
    if (!fields.empty()) return line + ": " + fields;
    if (body.empty()) return line + ", an empty reply";
    return line + ", a reply of " + std::to_string(body.size()) + " bytes";
}

}  // namespace zoo::platform
