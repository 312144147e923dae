/*
 * Holds the settings in an in-memory table that `Init` fills first from the process environment
 * and then from an optional ".env" file, whose values win. Lookups read only this table, so `Init`
 * must run before them. `SetEnvironmentVariable` changes the table and not the process
 * environment, and a later `Init` discards such changes.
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

extern char** environ;

namespace zoo::hosting {

namespace {

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view Trim(std::string_view text) {
    // The cast matters: `isspace` is undefined for negative values, which bytes above 127 give
    // where char is signed.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Splits each line at its first '=', so " A = b=c " stores "b=c" under "A". A repeated name keeps
// its last value, lines without '=' are skipped, and quotes stay part of the value.
void ApplyDotEnv(const std::filesystem::path& file, std::map<std::string, std::string>& table) {
    std::ifstream in(file, std::ios::binary);
    if (!in || !std::filesystem::is_regular_file(file)) {
        throw std::runtime_error("Cannot read " + file.string());
    }
    std::stringstream content;
    content << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Cannot read " + file.string());
    std::string text = content.str();
    // A UTF-8 byte order mark would otherwise become part of the first name.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The blank test comes first, so `front()` never sees an empty line.
        if (Trim(line).empty() || line.front() == '#') continue;
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string_view view(line);
        table[std::string(Trim(view.substr(0, equals)))] =
            std::string(Trim(view.substr(equals + 1)));
    }
}

}  // namespace

std::map<std::string, std::string>& Environment::variables() {
    static std::map<std::string, std::string> table;
    return table;
}

void Environment::Init(const std::filesystem::path& directory) {
    auto& table = variables();
    table.clear();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        table[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
    const std::filesystem::path file = directory / ".env";
    std::error_code ec;
    // With `ec` an error while checking counts as no file instead of throwing.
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

// Stops at the first name present: an empty value there gives nothing, without trying the names
// after it.
std::optional<std::string> Environment::GetFirst(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto value = Get(name);
        if (!value) continue;
        if (value->empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

void Environment::SetEnvironmentVariable(const std::string& name, const std::string& value) {
    variables()[name] = value;
}

// The whole text must be a number up to 65535: "8080" passes, while "", " 80", "80a" and "65536"
// give nothing. Parsing into 32 bits lets values just above the range be seen and rejected rather
// than wrapped.
std::optional<uint16_t> ParsePort(const std::string& text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto parsed = std::from_chars(text.data(), end, value);
    if (parsed.ec != std::errc() || parsed.ptr != end || value > UINT16_MAX) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// Ignores case and surrounding blanks, so " TRUE " is true; "1" and "yes" give nothing.
std::optional<bool> ParseBool(const std::string& text) {
    std::string word(Trim(text));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
}

}  // namespace zoo::hosting
