/*
 * Keeps a table of text settings, built from the process environment with an optional ".env" file
 * laid over it, and parses ports and booleans from such text. `Init` empties and refills the
 * table; `Get` and `GetFirst` read that table and not the live environment. The file is decoded to
 * UTF-8 as a whole before its lines are split into names and values. Because of that order, a file
 * with broken encoding adds no entries at all.
 */
#include "hosting/environment.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/utf8.h"

// POSIX leaves it to the program to declare this array, whose end is a null pointer.
extern char** environ;

namespace zoo::hosting {

namespace {

// The result points into `text` and is valid only as long as the characters behind it. The cast is
// needed because `isspace` is undefined for negative `char` values.
std::string_view Trim(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

/// A text marked by a UTF-16 or UTF-32 byte-order mark, as UTF-8 (the mark left out). Throws,
/// naming the encoding, when the rest is not valid in it.
std::string WideToUtf8(std::string_view bytes, size_t unit, bool bigEndian, const char* name,
                       const std::filesystem::path& file) {
    auto fail = [&] {
        return std::runtime_error(file.string() + " starts with the byte-order mark of " + name +
                                  " but is not valid " + name + "; save it as UTF-8");
    };
    // The mark is exactly one unit long, so it does not disturb this test, and the loop below
    // skips it by starting at `unit`.
    if (bytes.size() % unit != 0) throw fail();
    auto read = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < unit; ++i) {
            const auto byte =
                static_cast<unsigned char>(bytes[at + (bigEndian ? i : unit - 1 - i)]);
            // Bytes are taken from the most significant down. The little-endian pair 41 00 is read
            // as 00, then 41, giving 0x0041.
            value = (value << 8) | byte;
        }
        return value;
    };
    std::string out;
    for (size_t at = unit; at < bytes.size(); at += unit) {
        uint32_t cp = read(at);
        // Two UTF-16 units form one code point above 0xFFFF: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (unit == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
            at += unit;
            // A text that ends after the first half yields 0, which the range test rejects.
            const uint32_t low = at < bytes.size() ? read(at) : 0;
            if (low < 0xDC00 || low > 0xDFFF) throw fail();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            // Reached by a second half without a first, by any surrogate in UTF-32, and by values
            // past the end of Unicode.
            throw fail();
        }
        platform::AppendUtf8(out, cp);
    }
    return out;
}

/// The file's text as UTF-8: UTF-8 unless a byte-order mark says otherwise; the mark itself is
/// not part of the text. Without a mark nothing is guessed.
std::string DecodeDotEnv(std::string bytes, const std::filesystem::path& file) {
    // The marks carry an explicit length because two of them contain zero bytes, where a C string
    // would end.
    auto starts = [&](std::string_view mark) { return bytes.rfind(mark, 0) == 0; };
    using namespace std::string_view_literals;
    // The UTF-32 little-endian mark begins with the UTF-16 one, so it is tried first.
    if (starts("\xFF\xFE\0\0"sv)) return WideToUtf8(bytes, 4, false, "UTF-32LE", file);
    if (starts("\0\0\xFE\xFF"sv)) return WideToUtf8(bytes, 4, true, "UTF-32BE", file);
    if (starts("\xFF\xFE"sv)) return WideToUtf8(bytes, 2, false, "UTF-16LE", file);
    if (starts("\xFE\xFF"sv)) return WideToUtf8(bytes, 2, true, "UTF-16BE", file);
    // Left in, the mark would become part of the first key, and a lookup of that name would miss.
    if (starts("\xEF\xBB\xBF"sv)) bytes.erase(0, 3);
    return bytes;
}

void ApplyDotEnv(const std::filesystem::path& file, std::map<std::string, std::string>& table) {
    std::ifstream in(file, std::ios::binary);
    // Opening a directory can succeed on some systems, so the file type is checked as well.
    if (!in || !std::filesystem::is_regular_file(file)) {
        throw std::runtime_error("Cannot read " + file.string());
    }
    std::stringstream content;
    content << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Cannot read " + file.string());
    const std::string text = DecodeDotEnv(content.str(), file);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A # marks a comment only in the first column; an indented one is treated like other
        // text.
        if (Trim(line).empty() || line.front() == '#') continue;
        // The first equals sign splits the line, so "A=b=c" stores "b=c" under "A". Lines without
        // one are skipped, and quotation marks stay in the value.
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string_view view(line);
        // Assignment lets the file override the process environment, and a later line override an
        // earlier one.
        table[std::string(Trim(view.substr(0, equals)))] =
            std::string(Trim(view.substr(equals + 1)));
    }
}

}  // namespace

std::map<std::string, std::string>& Environment::variables() {
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static std::map<std::string, std::string> table;
    return table;
}

void Environment::Init(const std::filesystem::path& directory) {
    auto& table = variables();
    // Also drops whatever `SetEnvironmentVariable` stored earlier.
    table.clear();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        table[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
    const std::filesystem::path file = directory / ".env";
    std::error_code ec;
    // With the error code this overload does not throw; a path that cannot be examined counts as
    // having no file.
    if (!std::filesystem::exists(file, ec)) return;
    ApplyDotEnv(file, table);
}

std::optional<std::string> Environment::Get(const std::string& key,
                                            std::optional<std::string> defaultValue) {
    auto& table = variables();
    auto it = table.find(key);
    if (it == table.end()) return defaultValue;
    return it->second;
}

std::optional<std::string> Environment::GetFirst(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto value = Get(name);
        if (!value) continue;
        // Stops the search instead of trying the next name, so an empty entry can switch off the
        // ones after it.
        if (value->empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

void Environment::SetEnvironmentVariable(const std::string& name, const std::string& value) {
    variables()[name] = value;
}

std::optional<uint16_t> ParsePort(const std::string& text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto parsed = std::from_chars(text.data(), end, value);
    // The wider type lets 70000 parse and then fail the range test. Empty text, "80 " and "80x"
    // are refused too, while 0 is accepted.
    if (parsed.ec != std::errc() || parsed.ptr != end || value > UINT16_MAX) return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<bool> ParseBool(const std::string& text) {
    std::string word(Trim(text));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
}

}  // namespace zoo::hosting
