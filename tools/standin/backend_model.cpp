#include "standin/backend_model.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <set>
#include <sstream>

namespace zoo::standin {

namespace {

using Json = BackendModel::Json;

// Decides both which tables exist and which column names a query or body may use; the constructor,
// ParseQuery and HandleRest all read it. CreateUser writes its rows without this check, so a
// column added there has to be added here too before a filter or select may name it.
const std::map<std::string, std::vector<std::string>>& TableColumns() {
    static const std::map<std::string, std::vector<std::string>> columns = {
        {"profiles", {"id", "username", "trophies", "pfp", "tutorial_stage", "gems"}},
        {"matches", {"match_uuid", "winner", "loser", "winner_lives"}},
        {"emotes", {"id", "unlocked_emotes", "selected_emotes"}},
    };
    return columns;
}

// The column that identifies a row. Inserts in HandleRest require it to be non-null and use it to
// detect duplicates.
std::string PrimaryKey(const std::string& table) {
    return table == "matches" ? "match_uuid" : "id";
}

// UTC with the microseconds padded to six digits, so 1500 microseconds past the second ends in
// .001500Z. The fixed width lets two of these texts be compared as strings and come out in time
// order.
std::string NowText() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1000000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    char full[80];
    std::snprintf(full, sizeof full, "%s.%06ldZ", buffer, static_cast<long>(micros));
    return full;
}

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A text shorter than the prefix compares unequal, so no length check is needed before the call.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Packs three bytes into 24 bits and emits four 6-bit characters. No padding is added, as JWT
// parts require: "M" becomes "TQ" and "Ma" becomes "TWE". Casting to unsigned char keeps high
// bytes from sign-extending into their neighbours.
std::string Base64Url(const std::string& data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    while (i + 2 < data.size()) {
        unsigned n = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8) |
                     static_cast<unsigned char>(data[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
        i += 3;
    }
    // One byte left over makes two characters and two bytes make three; the missing low bits are
    // zero.
    if (i + 1 == data.size()) {
        unsigned n = static_cast<unsigned char>(data[i]) << 16;
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
    } else if (i + 2 == data.size()) {
        unsigned n = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
    }
    return out;
}

// Parses without exceptions. Bad input gives a discarded value, for which is_object and is_array
// are false, so callers either test is_discarded or simply find no fields.
Json ParseJson(const std::string& text) {
    return Json::parse(text, nullptr, false);
}

// Gives strings without their JSON quotes and everything else as JSON text: 5 becomes "5", true
// becomes "true", and null becomes empty. Lets request fields arrive as number or string without
// separate handling.
std::string TextOf(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump();
}

Json PgError(const std::string& code, const std::string& message, const Json& details = nullptr) {
    return Json{{"code", code}, {"details", details}, {"hint", nullptr}, {"message", message}};
}

// The status travels as text in the body and may differ from the HTTP status: HandleStorage
// answers a missing object with HTTP 400 and "404" in here.
Json StorageError(const std::string& statusCode, const std::string& error,
                  const std::string& message) {
    return Json{{"statusCode", statusCode}, {"error", error}, {"message", message}};
}

Json AuthError(int code, const std::string& errorCode, const std::string& message) {
    return Json{{"code", code}, {"error_code", errorCode}, {"msg", message}};
}

// Takes the first item with that key. An item with an empty value is still returned, so absent and
// empty stay distinguishable.
std::optional<std::string> QueryValue(const RecordedRequest& request, const std::string& key) {
    for (const auto& [k, v] : request.queryItems)
        if (k == key) return v;
    return std::nullopt;
}

// PostgREST-style "*" wildcard match.
bool GlobMatch(const std::string& text, const std::string& pattern) {
    // The variable star remembers the last wildcard and mark the text position it has absorbed up
    // to. On a mismatch only that last wildcard needs to give way, which avoids recursion.
    size_t t = 0, p = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            // Lets the wildcard swallow one more character and retries. For "axbb" against "a*b",
            // the first b matches too early with text left over, so the scan returns here and ends
            // on the second b.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) ++p;
    // Wildcards left at the end match nothing, so "ab" fits "ab*"; any other leftover pattern
    // means no match.
    return p == pattern.size();
}

// One condition from the query string: "trophies=not.gte.100" becomes column trophies, negate
// true, op gte, value 100. The value stays text until Compare sees the type of the cell.
struct Filter {
    std::string column;
    bool negate = false;
    std::string op;
    std::string value;
};

// One sort key. nullsFirst here is just a starting value; ParseQuery sets it from the direction
// when the request names no null placement.
struct Order {
    std::string column;
    bool ascending = true;
    bool nullsFirst = false;
};

// A parsed table request. An absent limit means no cap, while a limit of 0 gives an empty page.
// Filters are joined by "and"; orders are listed with the most significant first.
struct Query {
    std::vector<Filter> filters;
    std::vector<Order> orders;
    std::optional<long> limit;
    long offset = 0;
    std::vector<std::string> select;  // empty = all
    bool matchesNothing = false;      // an operator that is only recorded
};

// Thrown by the parsing and matching helpers so that a deep failure can end the request without
// each caller passing an error along; Handle catches it and sends the status and body as they are.
struct BadRequest {
    int status;
    Json body;
};

// The whole text has to be a number: "12" passes, while "12x" and the empty text give nullopt.
std::optional<double> AsNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// Compares a cell with a filter value: <0, 0, >0; nothing when the cell is null.
std::optional<int> Compare(const Json& cell, const std::string& value) {
    if (cell.is_null()) return std::nullopt;
    if (cell.is_number()) {
        // A numeric cell compares by value, so 9 sorts below 10; as text it would not. A filter
        // value that is no number is the client's error and ends the request with 400.
        auto number = AsNumber(value);
        if (!number)
            throw BadRequest{400, PgError("22P02", "invalid input syntax: \"" + value + "\"")};
        double a = cell.get<double>();
        return a < *number ? -1 : (a > *number ? 1 : 0);
    }
    // Other cells compare by their text form, so a boolean equals the filter value "true" or
    // "false".
    std::string text = TextOf(cell);
    return text < value ? -1 : (text > value ? 1 : 0);
}

// Evaluates one filter on one row. An unset cell gives no comparison result, so eq, neq and the
// ordering operators leave result at false before any negation is applied.
bool Matches(const Json& row, const Filter& filter) {
    // A row without the column is treated as holding null. The reference keeps the conditional's
    // temporary alive to the end of the function.
    const Json& cell = row.contains(filter.column) ? row[filter.column] : Json(nullptr);
    bool result = false;
    const std::string& op = filter.op;
    if (op == "is") {
        // Tests null and booleans by type rather than by text, so is.true does not match a string
        // "true". The keyword may be in any case.
        std::string v = Lower(filter.value);
        if (v == "null")
            result = cell.is_null();
        else if (v == "true")
            result = cell.is_boolean() && cell.get<bool>();
        else if (v == "false")
            result = cell.is_boolean() && !cell.get<bool>();
        else
            throw BadRequest{
                400, PgError("PGRST100", "failed to parse filter (is." + filter.value + ")")};
    } else if (op == "in") {
        const std::string& v = filter.value;
        if (v.size() < 2 || v.front() != '(' || v.back() != ')')
            throw BadRequest{400, PgError("PGRST100", "failed to parse filter (in." + v + ")")};
        // Drops the parentheses and splits at commas, then removes one surrounding pair of quotes:
        // (1,"2") yields 1 and 2. Any equal item is enough.
        std::stringstream items(v.substr(1, v.size() - 2));
        std::string item;
        while (std::getline(items, item, ',')) {
            if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
                item = item.substr(1, item.size() - 2);
            // Items go through Compare, so a list for a numeric column follows the same rules as
            // eq, including the 400 for an item that is no number.
            auto c = Compare(cell, item);
            if (c && *c == 0) result = true;
        }
    } else if (op == "like" || op == "ilike") {
        if (!cell.is_null()) {
            std::string text = TextOf(cell);
            // For ilike both sides are lowered, text and pattern; lowering one alone would miss
            // matches. Wildcards are unaffected by it.
            result = op == "like" ? GlobMatch(text, filter.value)
                                  : GlobMatch(Lower(text), Lower(filter.value));
        }
    } else {
        auto c = Compare(cell, filter.value);
        if (c) {
            if (op == "eq")
                result = *c == 0;
            else if (op == "neq")
                result = *c != 0;
            else if (op == "gt")
                result = *c > 0;
            else if (op == "gte")
                result = *c >= 0;
            else if (op == "lt")
                result = *c < 0;
            else if (op == "lte")
                result = *c <= 0;
        }
    }
    return filter.negate ? !result : result;
}

// Turns the query string into a Query and rejects unknown columns, operators and bad numbers by
// throwing. Items are taken in order, and keys other than select, order, limit, offset, or, and
// and are read as column filters. The table must already be known, since at throws for an unknown
// name.
Query ParseQuery(const RecordedRequest& request, const std::string& table) {
    static const std::set<std::string> ops = {"eq",    "neq", "gt", "gte", "lt", "lte", "like",
                                              "ilike", "is",  "in", "cs",  "cd", "ov"};
    static const std::set<std::string> recordedOnly = {"cs", "cd", "ov"};
    const auto& columns = TableColumns().at(table);
    // Applied to select, order and filter columns alike, so later code can use the names without
    // checking them again.
    auto checkColumn = [&](const std::string& column) {
        if (std::find(columns.begin(), columns.end(), column) == columns.end())
            throw BadRequest{
                400, PgError("42703", "column " + table + "." + column + " does not exist")};
    };
    Query query;
    for (const auto& [key, value] : request.queryItems) {
        if (key == "select") {
            // A star leaves select empty, which Project and the CSV header read as all columns.
            if (value != "*") {
                std::stringstream list(value);
                std::string column;
                while (std::getline(list, column, ',')) {
                    checkColumn(column);
                    query.select.push_back(column);
                }
            }
        } else if (key == "order") {
            std::stringstream list(value);
            std::string part;
            while (std::getline(list, part, ',')) {
                std::stringstream pieces(part);
                std::string piece;
                Order order;
                // The first dot-separated piece is the column and the rest are modifiers:
                // "trophies.desc.nullslast" sorts downward with unset values at the end.
                std::getline(pieces, order.column, '.');
                checkColumn(order.column);
                // Recorded apart from nullsFirst so that the default by direction is applied after
                // all modifiers are read and does not override an explicit choice.
                bool nullsGiven = false;
                while (std::getline(pieces, piece, '.')) {
                    if (piece == "asc")
                        order.ascending = true;
                    else if (piece == "desc")
                        order.ascending = false;
                    else if (piece == "nullsfirst")
                        order.nullsFirst = nullsGiven = true;
                    else if (piece == "nullslast") {
                        order.nullsFirst = false;
                        nullsGiven = true;
                    } else
                        throw BadRequest{
                            400, PgError("PGRST100", "failed to parse order (" + value + ")")};
                }
                // Postgres puts nulls first for descending order unless told otherwise.
                if (!nullsGiven) order.nullsFirst = !order.ascending;
                query.orders.push_back(order);
            }
        } else if (key == "limit" || key == "offset") {
            // Negative values are refused and fractions are cut by the cast: 2.7 counts as 2.
            auto number = AsNumber(value);
            if (!number || *number < 0)
                throw BadRequest{
                    400, PgError("PGRST100", "failed to parse " + key + " (" + value + ")")};
            if (key == "limit")
                query.limit = static_cast<long>(*number);
            else
                query.offset = static_cast<long>(*number);
        } else if (key == "or" || key == "and") {
            // Grouped conditions are accepted but not evaluated; the request succeeds with no rows
            // selected, so a PATCH or DELETE using them changes nothing.
            query.matchesNothing = true;
        } else {
            Filter filter;
            filter.column = key;
            std::string rest = value;
            // The prefix has to come off before the operator is looked up, or "not" itself would
            // be taken for the operator.
            if (StartsWith(rest, "not.")) {
                filter.negate = true;
                rest = rest.substr(4);
            }
            // Only the first dot separates operator and value, so a value may hold dots: "eq.a.b"
            // compares with "a.b".
            size_t dot = rest.find('.');
            if (dot == std::string::npos || !ops.count(rest.substr(0, dot)))
                throw BadRequest{400,
                                 PgError("PGRST100", "failed to parse filter (" + value + ")")};
            checkColumn(key);
            filter.op = rest.substr(0, dot);
            filter.value = rest.substr(dot + 1);
            // These operators pass parsing, yet make Select return nothing. Without this flag they
            // would reach Matches, which has no branch for them.
            if (recordedOnly.count(filter.op)) query.matchesNothing = true;
            query.filters.push_back(filter);
        }
    }
    return query;
}

// Returns positions rather than copies so that PATCH and DELETE can change the rows in place.
// Positions ascend, which the DELETE loop relies on. No filters means every row is picked.
std::vector<size_t> Select(const Json& rows, const Query& query) {
    std::vector<size_t> picked;
    if (query.matchesNothing) return picked;
    for (size_t i = 0; i < rows.size(); ++i) {
        bool ok = true;
        // The short circuit skips Matches once one filter has failed, so a value that cannot be
        // compared raises its error only on rows that reach that filter.
        for (const auto& filter : query.filters) ok = ok && Matches(rows[i], filter);
        if (ok) picked.push_back(i);
    }
    return picked;
}

// Cuts a row down to the selected columns; a selected column the row lacks comes out as null
// rather than being left out. Used after sorting, so a request can order by a column it does not
// select.
Json Project(const Json& row, const Query& query) {
    if (query.select.empty()) return row;
    Json out = Json::object();
    for (const auto& column : query.select)
        out[column] = row.contains(column) ? row[column] : Json();
    return out;
}

// Quotes a cell only when it holds a comma, quote or newline, doubling inner quotes: a"b becomes
// "a""b". Null and the empty string both give an empty cell.
std::string CsvCell(const Json& value) {
    if (value.is_null()) return "";
    std::string text = TextOf(value);
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// Sets up empty tables, the metadata bucket with its default version data, and a few sample names.
// Users and rooms start out without entries from here.
BackendModel::BackendModel(StandInOptions opts)
    : options(std::move(opts)), random_(std::random_device{}()) {
    // Each table must be an array before use: Select indexes it and the insert path appends to it.
    for (const auto& [name, columns] : TableColumns()) tables[name] = Json::array();
    std::string now = NowText();
    buckets["metadata"] = Bucket{"metadata", false, now, now, {}};
    SetVersionData(Json{{"latestVersion", "0.0.0"},
                        {"playStoreUrl", ""},
                        {"appStoreUrl", ""},
                        {"underMaintenance", false},
                        {"maintenanceMessage", ""}});
    generatedNames = {"quietotter12", "bravefox77", "lazylion5", "happyhippo31", "swiftswan8"};
}

// Replaces the whole version document; keys absent from config are not carried over from the old
// one. Both timestamps of the object start anew.
void BackendModel::SetVersionData(const Json& config) {
    std::string now = NowText();
    auto& bucket = buckets["metadata"];
    // Looking up the bucket creates a blank one if it was deleted through the storage routes. An
    // empty id reveals that case, and the bucket is then filled in as private.
    if (bucket.id.empty()) bucket = Bucket{"metadata", false, now, now, {}};
    bucket.objects["versiondata"] = StoredObject{config.dump(), "application/json", now, now};
}

// Makes a random UUID as 36 characters of lower-case hex and dashes; the buffer has one more for
// the terminator. Also used for refresh tokens and for passwords nobody has chosen.
std::string BackendModel::NewId() {
    unsigned char bytes[16];
    for (auto& b : bytes) b = static_cast<unsigned char>(random_() & 0xff);
    // Fixes the version nibble to 4 and the variant bits to binary 10, as a version 4 UUID needs:
    // byte 6 of 0xab becomes 0x4b, byte 8 of 0xff becomes 0xbf.
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Builds a token with the three-part shape of a JWT. The last part is random hex, not a computed
// signature: a token counts because Issue stores it in accessTokens. The counter makes the payload
// differ even for two tokens of the same user.
std::string BackendModel::NewToken(const std::string& userId) {
    Json header{{"alg", "HS256"}, {"typ", "JWT"}};
    Json payload{{"sub", userId}, {"n", ++counter_}};
    char signature[33];
    std::snprintf(signature, sizeof signature, "%016llx%016llx",
                  static_cast<unsigned long long>(random_()),
                  static_cast<unsigned long long>(random_()));
    return Base64Url(header.dump()) + "." + Base64Url(payload.dump()) + "." + signature;
}

// Ignores case on both sides, so an address cannot be registered twice with different capitals.
// Returns a pointer into users, null if none matches; the address keeps the case it was stored
// with.
BackendModel::User* BackendModel::FindUserByEmail(const std::string& email) {
    for (auto& user : users)
        if (Lower(user.email) == Lower(email)) return &user;
    return nullptr;
}

BackendModel::User* BackendModel::FindUserById(const std::string& id) {
    for (auto& user : users)
        if (user.id == id) return &user;
    return nullptr;
}

BackendModel::User& BackendModel::CreateUser(const std::string& email, const std::string& password,
                                             const Json& metadata) {
    if (User* existing = FindUserByEmail(email)) {
        existing->password = password;
        existing->metadata = metadata.is_object() ? metadata : Json::object();
        return *existing;
    }
    User user;
    user.id = NewId();
    user.email = email;
    user.password = password;
    user.metadata = metadata.is_object() ? metadata : Json::object();
    user.createdAt = NowText();
    users.push_back(user);
    // The backend makes a player's rows itself; the game never creates them. As the hosted
    // sign-up does, a guest is "Guest" and four digits, anyone else the e-mail's local part,
    // and each gets one of the pictures at random.
    const bool guest = user.metadata.value("is_guest", Json(false)) == Json(true);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(random_() % 10000));
    const std::string name =
        guest ? "Guest" + std::string(digits) : email.substr(0, email.find('@'));
    const int pictures = std::max(options.profilePictureCount, 1);
    tables["profiles"].push_back(Json{{"id", user.id},
                                      {"username", name},
                                      {"trophies", options.newProfileTrophies},
                                      {"pfp", static_cast<int>(random_() % pictures)},
                                      {"tutorial_stage", "set_username"},
                                      {"gems", 0}});
    tables["emotes"].push_back(Json{{"id", user.id},
                                    {"unlocked_emotes", StarterEmotes()},
                                    {"selected_emotes", Json::array({"happy", "laugh", ""})}});
    return users.back();
}

// Starts a session and records both tokens. Earlier sessions of the user stay valid, since nothing
// is removed here. The sign-in time is set on the stored user, so a UserJson built afterwards
// already includes it.
IssuedSession BackendModel::Issue(User& user) {
    IssuedSession session;
    session.userId = user.id;
    session.email = user.email;
    session.accessToken = NewToken(user.id);
    session.refreshToken = NewId();
    user.lastSignInAt = NowText();
    accessTokens[session.accessToken] = user.id;
    refreshTokens[session.refreshToken] = user.id;
    return session;
}

// The account as clients see it, without the password. The last sign-in is null until Issue has
// run once for the user.
Json BackendModel::UserJson(const User& user) const {
    return Json{{"id", user.id},
                {"aud", "authenticated"},
                {"role", "authenticated"},
                {"email", user.email},
                {"user_metadata", user.metadata},
                {"created_at", user.createdAt},
                {"last_sign_in_at", user.lastSignInAt.empty() ? Json() : Json(user.lastSignInAt)}};
}

// Looks the user up again by id instead of taking a reference, and gives a null user if the
// account is not found.
Json BackendModel::SessionJson(const IssuedSession& session) {
    User* user = FindUserById(session.userId);
    return Json{{"access_token", session.accessToken},
                {"token_type", "bearer"},
                {"expires_in", 3600},
                {"refresh_token", session.refreshToken},
                {"user", user ? UserJson(*user) : Json()}};
}

// Finds who a request acts for. A bearer that is not an issued access token, such as the anonymous
// or service key, gives nullopt, so handlers see it as not signed in even though CheckKeys lets it
// through.
std::optional<std::string> BackendModel::BearerUser(const RecordedRequest& request) const {
    auto authorization = request.Header("Authorization");
    if (!authorization || !StartsWith(*authorization, "Bearer ")) return std::nullopt;
    auto it = accessTokens.find(authorization->substr(7));
    if (it == accessTokens.end()) return std::nullopt;
    return it->second;
}

// Returns a refusal, or nullopt when the request may go on. The apikey header is required;
// Authorization may be missing, but if sent it must hold one of the two keys or an issued token.
// With enforceKeys off nothing is checked.
std::optional<Reply> BackendModel::CheckKeys(const RecordedRequest& request) const {
    if (!options.enforceKeys) return std::nullopt;
    auto apikey = request.Header("apikey");
    if (!apikey || (*apikey != options.anonKey && *apikey != options.serviceKey))
        return Reply::Json(401, Json{{"message", "Invalid API key"}});
    auto authorization = request.Header("Authorization");
    if (authorization) {
        if (!StartsWith(*authorization, "Bearer "))
            return Reply::Json(401, Json{{"message", "Invalid authorization header"}});
        // Skips the 7 characters of "Bearer ", including the space.
        std::string bearer = authorization->substr(7);
        if (bearer != options.anonKey && bearer != options.serviceKey &&
            !accessTokens.count(bearer))
            return Reply::Json(401, PgError("PGRST301", "JWT could not be decoded"));
    }
    return std::nullopt;
}

namespace {
// An empty part is refused, so a token such as "a..b" does not pass as three parts.
bool IsBase64UrlPart(const std::string& part) {
    if (part.empty()) return false;
    for (unsigned char c : part)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// Checks the shape only: exactly two dots and three parts of permitted characters. Tokens from
// NewToken fit, since their hex ending uses the same character set.
bool LooksLikeJwt(const std::string& token) {
    size_t first = token.find('.');
    size_t second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
        return false;
    return IsBase64UrlPart(token.substr(0, first)) &&
           IsBase64UrlPart(token.substr(first + 1, second - first - 1)) &&
           IsBase64UrlPart(token.substr(second + 1));
}
}  // namespace

// A second gate for functions, after CheckKeys. A function listed as exempt skips it. The token's
// shape is tested, not its owner, so a handler that needs a user still calls BearerUser itself. A
// key that CheckKeys accepts is refused here if it does not have three parts.
std::optional<Reply> BackendModel::CheckFunctionJwt(const RecordedRequest& request,
                                                    const std::string& name) const {
    if (!options.verifyFunctionJwt) return std::nullopt;
    const auto& exempt = options.functionsWithoutJwtCheck;
    if (std::find(exempt.begin(), exempt.end(), name) != exempt.end()) return std::nullopt;
    auto authorization = request.Header("Authorization");
    if (!authorization)
        return Reply::Json(401, Json{{"code", 401}, {"message", "Missing authorization header"}});
    // A header of another scheme becomes an empty token, which then fails the shape test and gets
    // the same answer as a malformed one.
    std::string bearer = StartsWith(*authorization, "Bearer ") ? authorization->substr(7) : "";
    if (!LooksLikeJwt(bearer))
        return Reply::Json(401, Json{{"code", 401}, {"message", "Invalid JWT"}});
    return std::nullopt;
}

// Entry point for requests. It compares the path with fixed routes, then with the four service
// prefixes, and passes on what follows the prefix. Exceptions stop here, so a failing handler
// still produces a reply.
Reply BackendModel::Handle(const RecordedRequest& request) {
    const std::string& path = request.path;
    try {
        if (path == "/" || path.empty())
            return Reply::Json(404, Json{{"message", "no Route matched with those values"}});
        // Served before the prefix loop and so without an API key.
        if (path == "/api/" || path == "/api") return HandleGeneratedNames(request);
        static const std::vector<std::string> prefixes = {"/auth/v1/", "/rest/v1/",
                                                          "/functions/v1/", "/storage/v1/"};
        for (const auto& prefix : prefixes) {
            if (!StartsWith(path, prefix)) continue;
            if (auto refused = CheckKeys(request)) return *refused;
            std::string rest = path.substr(prefix.size());
            if (prefix == "/auth/v1/") return HandleAuth(request, rest);
            if (prefix == "/rest/v1/") return HandleRest(request, rest);
            if (prefix == "/functions/v1/") {
                // Decoded before the gate, so the exemption list and HandleFunction both compare
                // the plain name.
                std::string name = DecodeQueryComponent(rest);
                if (auto refused = CheckFunctionJwt(request, name)) return *refused;
                return HandleFunction(request, name);
            }
            return HandleStorage(request, rest);
        }
        return Reply::Json(404, Json{{"message", "no Route matched with those values"}});
    } catch (const BadRequest& bad) {
        return Reply::Json(bad.status, bad.body);
    } catch (const std::exception& error) {
        // Catches what the handlers did not expect, such as a JSON value of the wrong type, and
        // reports it as 500.
        return Reply::Json(500,
                           Json{{"message", std::string("stand-in failure: ") + error.what()}});
    }
}

// Handles sign-up, sign-in, one-time codes and the account itself. Replies with tokens are built
// by Issue followed by SessionJson. The body is parsed once for all routes; requests without one
// simply have no fields.
Reply BackendModel::HandleAuth(const RecordedRequest& request, const std::string& rest) {
    Json body = ParseJson(request.body);
    // Missing, non-string and unparsable input all come back as empty text, so the routes below
    // need to test for empty only.
    auto field = [&](const char* key) -> std::string {
        return body.is_object() && body.contains(key) && body[key].is_string()
                   ? body[key].get<std::string>()
                   : std::string();
    };
    const std::string& method = request.method;
    if (rest == "signup" && method == "POST") {
        std::string email = field("email"), password = field("password");
        if (email.empty() || password.empty())
            return Reply::Json(
                400, AuthError(400, "validation_failed", "Signup requires a valid password"));
        // Has to come before CreateUser, which would otherwise reset the password of the existing
        // account.
        if (FindUserByEmail(email))
            return Reply::Json(422,
                               AuthError(422, "user_already_exists", "User already registered"));
        if (password.size() < 6)
            return Reply::Json(
                422, AuthError(422, "weak_password", "Password should be at least 6 characters."));
        Json data = body.contains("data") ? body["data"] : Json();
        User& user = CreateUser(email, password, data);
        // This form returns before Issue, so no session exists and the user's last sign-in stays
        // null. The other two forms carry the same session, either nested beside the user or at
        // the top level.
        if (signUpForm == SignUpReplyForm::NoTokens) return Reply::Json(200, UserJson(user));
        IssuedSession session = Issue(user);
        if (signUpForm == SignUpReplyForm::NestedSession)
            return Reply::Json(200,
                               Json{{"user", UserJson(user)}, {"session", SessionJson(session)}});
        return Reply::Json(200, SessionJson(session));
    }
    if (rest == "token" && method == "POST") {
        std::string grant = QueryValue(request, "grant_type").value_or("");
        if (grant == "password") {
            User* user = FindUserByEmail(field("email"));
            // An unknown address and a wrong password share one answer.
            if (!user || user->password != field("password"))
                return Reply::Json(400, Json{{"error", "invalid_grant"},
                                             {"error_description", "Invalid login credentials"}});
            return Reply::Json(200, SessionJson(Issue(*user)));
        }
        if (grant == "refresh_token") {
            auto it = refreshTokens.find(field("refresh_token"));
            // A token whose account can no longer be found is treated like an unknown token.
            User* user = it == refreshTokens.end() ? nullptr : FindUserById(it->second);
            if (!user)
                return Reply::Json(400, Json{{"error", "invalid_grant"},
                                             {"error_description",
                                              "Invalid Refresh Token: Refresh Token Not Found"}});
            // A refresh token works once: it is removed before the new pair is issued, so sending
            // it again gives invalid_grant. Access tokens issued earlier are left in place.
            refreshTokens.erase(it);
            return Reply::Json(200, SessionJson(Issue(*user)));
        }
        return Reply::Json(400, Json{{"error", "unsupported_grant_type"},
                                     {"error_description", "unsupported grant type"}});
    }
    if (rest == "otp" && method == "POST") {
        std::string email = field("email");
        if (email.empty())
            return Reply::Json(400, AuthError(400, "validation_failed", "Missing email"));
        char code[8];
        // Padded to six digits, so 42 becomes "000042"; the text is compared as a whole in verify,
        // leading zeros included.
        std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(random_() % 1000000));
        // Keyed by the lowered address, as verify looks it up. A new request replaces the previous
        // code.
        otps[Lower(email)] = code;
        return Reply::Json(200, Json::object());
    }
    if (rest == "verify" && method == "POST") {
        std::string email = field("email");
        auto it = otps.find(Lower(email));
        if (it == otps.end() || it->second != field("token"))
            return Reply::Json(403,
                               AuthError(403, "otp_expired", "Token has expired or is invalid"));
        // A code is used up by success; a wrong attempt leaves it in place for another try.
        otps.erase(it);
        User* user = FindUserByEmail(email);
        // Verifying an unknown address creates the account. Its random password is not returned,
        // so password sign-in works only after one has been set.
        if (!user) user = &CreateUser(email, NewId(), Json::object());
        return Reply::Json(200, SessionJson(Issue(*user)));
    }
    if (rest == "recover" && method == "POST") {
        // The address is not looked up, so known and unknown ones get the same reply.
        if (field("email").empty())
            return Reply::Json(400, AuthError(400, "validation_failed", "Missing email"));
        return Reply::Json(200, Json::object());
    }
    if (rest == "user" && (method == "GET" || method == "PUT")) {
        // Needs a user's own access token; with just an API key as bearer there is no id and the
        // answer is 401.
        auto id = BearerUser(request);
        User* user = id ? FindUserById(*id) : nullptr;
        if (!user)
            return Reply::Json(
                401, AuthError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature"));
        if (method == "PUT") {
            if (!body.is_object())
                return Reply::Json(400, AuthError(400, "validation_failed", "Invalid body"));
            // An empty or missing field means no change, so a client can send just the one it
            // wants to alter.
            if (!field("email").empty()) user->email = field("email");
            if (!field("password").empty()) user->password = field("password");
            // Merges key by key, unlike CreateUser, which replaces the metadata: sending one key
            // leaves the others as they were.
            if (body.contains("data") && body["data"].is_object())
                for (auto& [k, v] : body["data"].items()) user->metadata[k] = v;
        }
        return Reply::Json(200, UserJson(*user));
    }
    return Reply::Json(404, AuthError(404, "not_found", "Not found"));
}

// Serves canned rpc replies and a table API over the JSON arrays in tables. The reads and writes
// work on positions from Select, and the Prefer header decides whether a write returns its rows or
// an empty body.
Reply BackendModel::HandleRest(const RecordedRequest& request, const std::string& rest) {
    const std::string& method = request.method;
    if (StartsWith(rest, "rpc/")) {
        std::string name = DecodeQueryComponent(rest.substr(4));
        if (method != "POST")
            return Reply::Json(405, PgError("PGRST117", "Unsupported HTTP method"));
        // Calls are not executed; a name gets the reply stored for it whatever the arguments, and
        // a name without one is a 404.
        auto it = rpcs.find(name);
        if (it == rpcs.end())
            return Reply::Json(404, PgError("PGRST202", "Could not find the function public." +
                                                            name + " in the schema cache"));
        return it->second;
    }
    std::string table = DecodeQueryComponent(rest);
    // Must come before at and ParseQuery, which both assume a known table.
    if (!TableColumns().count(table))
        return Reply::Json(404,
                           PgError("42P01", "relation \"public." + table + "\" does not exist"));
    const auto& columns = TableColumns().at(table);
    // A reference into the model, so the writes below last beyond this request.
    Json& rows = tables[table];
    // Runs for every method, so a bad filter is refused with 400 before any row is touched.
    Query query = ParseQuery(request, table);
    std::string prefer = request.Header("Prefer").value_or("");
    bool representation = prefer.find("return=representation") != std::string::npos;
    // Keeps unknown columns out of the stored rows; it throws, so a caller needs no check of a
    // result.
    auto checkBodyColumns = [&](const Json& row) {
        if (!row.is_object())
            throw BadRequest{400, PgError("PGRST102", "All object keys must match")};
        for (auto& [key, value] : row.items())
            if (std::find(columns.begin(), columns.end(), key) == columns.end())
                throw BadRequest{
                    400, PgError("PGRST204", "Could not find the '" + key + "' column of '" +
                                                 table + "' in the schema cache")};
    };

    if (method == "GET") {
        std::vector<size_t> picked = Select(rows, query);
        std::vector<Json> result;
        // Rows are copied, so sorting the result leaves the table's own order unchanged.
        for (size_t i : picked) result.push_back(rows[i]);
        // Sorts by the least significant key first and relies on stability to keep that order
        // among equals. For "trophies.desc,id.asc" it sorts by id, then by trophies, so equal
        // trophies stay in id order.
        for (auto order = query.orders.rbegin(); order != query.orders.rend(); ++order) {
            std::stable_sort(result.begin(), result.end(), [&](const Json& a, const Json& b) {
                const Json& x = a.contains(order->column) ? a[order->column] : Json(nullptr);
                const Json& y = b.contains(order->column) ? b[order->column] : Json(nullptr);
                if (x.is_null() || y.is_null()) {
                    // Two nulls count as equal, since saying that each precedes the other would
                    // break the strict ordering the sort requires. With one null, the row that
                    // goes first is the null one or the other one, depending on nullsFirst.
                    if (x.is_null() == y.is_null()) return false;
                    return order->nullsFirst ? x.is_null() : y.is_null();
                }
                return order->ascending ? x < y : y < x;
            });
        }
        std::vector<Json> page;
        // The offset applies to the sorted matches and the limit to the rows taken after it:
        // offset 2 and limit 3 give the third to fifth. An offset past the end gives an empty
        // page.
        for (long i = query.offset; i < static_cast<long>(result.size()); ++i) {
            if (query.limit && static_cast<long>(page.size()) >= *query.limit) break;
            page.push_back(Project(result[i], query));
        }
        std::string accept = request.Header("Accept").value_or("");
        if (accept.find("application/vnd.pgrst.object+json") != std::string::npos) {
            // A client asking for a single object gets it without an array around it, but only if
            // the page has exactly one row. The count is taken after limit, so a limit of 1 avoids
            // the error for several matches.
            if (page.size() != 1)
                return Reply::Json(
                    406,
                    PgError("PGRST116", "JSON object requested, multiple (or no) rows returned",
                            "The result contains " + std::to_string(page.size()) + " rows"));
            return Reply::Json(200, page.front());
        }
        if (accept.find("text/csv") != std::string::npos) {
            // Column order is that of the select list, or of the table when none is given. The
            // header line is written even without rows.
            const auto& header = query.select.empty() ? columns : query.select;
            std::string csv;
            for (size_t c = 0; c < header.size(); ++c) csv += (c ? "," : "") + header[c];
            for (const auto& row : page) {
                csv += "\n";
                for (size_t c = 0; c < header.size(); ++c)
                    csv +=
                        (c ? "," : "") + CsvCell(row.contains(header[c]) ? row[header[c]] : Json());
            }
            return Reply::Text(200, csv, "text/csv");
        }
        Json array = Json::array();
        for (auto& row : page) array.push_back(row);
        return Reply::Json(200, array);
    }
    if (method == "POST") {
        Json body = ParseJson(request.body);
        if (body.is_discarded())
            return Reply::Json(400, PgError("PGRST102", "Empty or invalid json"));
        // A single object is wrapped so that both forms of body take the same path.
        Json incoming = body.is_array() ? body : Json::array({body});
        bool merge = prefer.find("resolution=merge-duplicates") != std::string::npos;
        std::string key = PrimaryKey(table);
        // The whole batch is checked for columns and keys before the first row is written, so
        // these errors leave the table unchanged.
        for (const auto& row : incoming) {
            checkBodyColumns(row);
            if (!row.contains(key) || row[key].is_null())
                return Reply::Json(400, PgError("23502", "null value in column \"" + key +
                                                             "\" violates not-null constraint"));
        }
        Json written = Json::array();
        for (const auto& row : incoming) {
            Json* existing = nullptr;
            // Searches the live table, including rows added earlier in this batch. Two incoming
            // rows with one key therefore meet: the second merges into the first or is answered
            // with 409.
            for (auto& old : rows)
                if (old[key] == row[key]) existing = &old;
            if (existing && !merge)
                return Reply::Json(
                    409,
                    PgError("23505",
                            "duplicate key value violates unique constraint \"" + table + "_pkey\"",
                            "Key (" + key + ")=(" + TextOf(row[key]) + ") already exists."));
            if (existing) {
                // Merging overwrites the columns that were sent and keeps the rest, so a partial
                // row does not clear the others.
                for (auto& [k, v] : row.items()) (*existing)[k] = v;
                written.push_back(*existing);
            } else {
                // Stored rows get every column of the table, with null for those not sent, so a
                // new row has the same shape as its neighbours.
                Json full = Json::object();
                for (const auto& column : columns)
                    full[column] = row.contains(column) ? row[column] : Json();
                rows.push_back(full);
                written.push_back(full);
            }
        }
        return representation ? Reply::Json(201, written) : Reply::Empty(201);
    }
    if (method == "PATCH") {
        Json body = ParseJson(request.body);
        if (body.is_discarded())
            return Reply::Json(400, PgError("PGRST102", "Empty or invalid json"));
        checkBodyColumns(body);
        Json written = Json::array();
        // Select runs once before the first change, so patching a column that is also filtered on
        // does not alter which rows are hit. Without filters the patch applies to the whole table.
        for (size_t i : Select(rows, query)) {
            for (auto& [k, v] : body.items()) rows[i][k] = v;
            written.push_back(rows[i]);
        }
        return representation ? Reply::Json(200, written) : Reply::Empty(204);
    }
    if (method == "DELETE") {
        std::vector<size_t> picked = Select(rows, query);
        Json removed = Json::array();
        // Erases from the back so that the remaining positions stay valid: for picks 1 and 3,
        // erasing 1 first would shift row 3 to 2. Inserting at the front of removed restores the
        // original order for the reply.
        for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
            removed.insert(removed.begin(), rows[*it]);
            rows.erase(rows.begin() + static_cast<long>(*it));
        }
        return representation ? Reply::Json(200, removed) : Reply::Empty(204);
    }
    return Reply::Json(405, PgError("PGRST117", "Unsupported HTTP method: " + method));
}

// Picks the implementation by function name. A scripted reply wins over everything, even the
// method check, so one can stand in for any function or add one that is not built in.
Reply BackendModel::HandleFunction(const RecordedRequest& request, const std::string& name) {
    auto scripted = functionReplies.find(name);
    if (scripted != functionReplies.end()) return scripted->second;
    if (request.method != "POST") return Reply::Json(405, Json{{"error", "Method not allowed"}});
    if (name == "server-match") {
        Json body = ParseJson(request.body);
        if (!body.is_object()) return Reply::Json(400, Json{{"error", "Invalid JSON body"}});
        return HandleServerMatch(body);
    }
    if (name == "join-queue") return HandleJoinQueue(request);
    if (name == "bind-guest") return HandleBindGuest(request);
    if (name == "get-testing-keys") return HandleTestingKeys();
    if (name == "shop") return HandleShop(request);
    if (name == "shop-purchase") return HandleShopPurchase(request);
    if (name == "tutorial") return HandleTutorial(request);
    return Reply::Json(
        404, Json{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
}

// The match servers' side of the room registry, chosen by the body's action. Rooms are a JSON
// object keyed by gameID, and HandleJoinQueue seats players in the same entries, so the slots read
// and written here are the ones the queue fills.
Reply BackendModel::HandleServerMatch(const Json& body) {
    SeatFallbackBots();
    std::string action = body.contains("action") ? TextOf(body["action"]) : "";
    auto text = [&](const char* key) {
        return body.contains(key) ? TextOf(body[key]) : std::string();
    };
    if (action == "get_open_room_count") {
        int open = 0;
        // A room is open when both seats are null; one waiting player is enough to take it out of
        // the count.
        for (auto& [id, row] : rooms.items())
            if (row["PLAYER1"].is_null() && row["PLAYER2"].is_null()) ++open;
        return Reply::Json(200, Json{{"openRooms", open}});
    }
    if (action == "register_batch") {
        if (!body.contains("rooms") || !body["rooms"].is_array())
            return Reply::Json(400, Json{{"error", "rooms must be an array"}});
        int count = 0;
        for (const auto& room : body["rooms"]) {
            if (!room.is_object() || !room.contains("gameID") || !room["gameID"].is_string())
                return Reply::Json(400, Json{{"error", "each room needs a gameID"}});
            // A known gameID is overwritten whole, so its seats and last heartbeat are lost unless
            // sent again. Fields left out default to null, the state to "0".
            rooms[room["gameID"].get<std::string>()] =
                Json{{"IP_ADDRESS", room.contains("IP_ADDRESS") ? room["IP_ADDRESS"] : Json()},
                     {"STATE", room.contains("STATE") ? room["STATE"] : Json("0")},
                     {"PLAYER1", room.contains("PLAYER1") ? room["PLAYER1"] : Json()},
                     {"PLAYER2", room.contains("PLAYER2") ? room["PLAYER2"] : Json()}};
            ++count;
        }
        return Reply::Json(200, Json{{"success", true}, {"count", count}});
    }
    if (action == "get_room_status") {
        std::string id = text("gameID");
        // Checked first because indexing a missing key would add an empty room.
        if (!rooms.contains(id)) return Reply::Json(404, Json{{"error", "Room not found"}});
        const Json& row = rooms[id];
        return Reply::Json(200, Json{{"PLAYER1", row["PLAYER1"]},
                                     {"PLAYER2", row["PLAYER2"]},
                                     {"STATE", row["STATE"]}});
    }
    if (action == "update_room_slots") {
        std::string id = text("gameID");
        if (!rooms.contains(id)) return Reply::Json(404, Json{{"error", "Room not found"}});
        Json& row = rooms[id];
        // Both seats are set on each call: leaving player2 out empties that seat rather than
        // keeping it.
        row["PLAYER1"] = body.contains("player1") ? body["player1"] : Json();
        row["PLAYER2"] = body.contains("player2") ? body["player2"] : Json();
        // Stored as text whatever was sent, so a state of 2 and "2" read back the same.
        row["STATE"] = body.contains("state") ? Json(TextOf(body["state"])) : Json("0");
        return Reply::Json(200, Json{{"success", true}});
    }
    if (action == "verify_player_match") {
        std::string user = text("userId");
        // Gives the first room where the user holds either seat. A missing userId becomes empty
        // text and is skipped, and finding none is an empty object with status 200, not an error.
        for (auto& [id, row] : rooms.items())
            if (!user.empty() && (row["PLAYER1"] == user || row["PLAYER2"] == user))
                return Reply::Json(200, Json{{"gameID", id}});
        return Reply::Json(200, Json::object());
    }
    if (action == "heartbeat") {
        if (!body.contains("gameIDs") || !body["gameIDs"].is_array())
            return Reply::Json(400, Json{{"error", "gameIDs must be an array"}});
        std::string now = NowText();
        int refreshed = 0;
        for (const auto& id : body["gameIDs"]) {
            std::string key = TextOf(id);
            // Unknown ids are passed over and not counted, so a server can tell from refreshed
            // that some of its rooms are gone: three sent and two known gives 2.
            if (rooms.contains(key)) {
                rooms[key]["lastHeartbeat"] = now;
                ++refreshed;
            }
        }
        return Reply::Json(200, Json{{"success", true}, {"refreshed", refreshed}});
    }
    if (action == "end_match") {
        std::string id = text("gameID");
        // Removing an unknown room also succeeds, so ending a match twice does no harm.
        rooms.erase(id);
        return Reply::Json(200, Json{{"success", true}});
    }
    return Reply::Json(400, Json{{"error", "Unknown action: " + action}});
}

// Seats the signed-in player and returns where to connect. The three searches go from the
// strongest claim to the weakest: a room the player already has, a room with someone waiting, an
// empty room. Changing that order could seat one player in two rooms.
Reply BackendModel::HandleJoinQueue(const RecordedRequest& request) {
    auto user = BearerUser(request);
    if (!user) return Reply::Json(401, Json{{"error", "Unauthorized"}});
    SeatFallbackBots();
    // The reconnect flag is sent as the text "true" or "false", not as a JSON boolean.
    auto answer = [](const std::string& id, const Json& row, bool reconnect) {
        return Reply::Json(200, Json{{"matchId", id},
                                     {"ip", row["IP_ADDRESS"]},
                                     {"reconnect", reconnect ? "true" : "false"}});
    };
    for (auto& [id, row] : rooms.items())
        if (row["PLAYER1"] == *user || row["PLAYER2"] == *user) return answer(id, row, true);
    // Seat beside a waiting human first, else open a room.
    for (auto& [id, row] : rooms.items()) {
        // Requires a text in the first seat and null in the second; filling the second seat
        // completes the pair and takes the room out of this search.
        if (row["PLAYER1"].is_string() && row["PLAYER2"].is_null()) {
            row["PLAYER2"] = *user;
            return answer(id, row, false);
        }
    }
    for (auto& [id, row] : rooms.items()) {
        if (row["PLAYER1"].is_null() && row["PLAYER2"].is_null()) {
            row["PLAYER1"] = *user;
            // With a bot configured the second seat is filled at once, so the search for waiting
            // players passes over this room and the next player gets another.
            if (!joinQueueBot.empty()) row["PLAYER2"] = joinQueueBot;
            // Uses the steady clock, so waiting time measured from it is not upset by changes to
            // the system time.
            waitingSince[id] = std::chrono::steady_clock::now();
            return answer(id, row, false);
        }
    }
    // Sent with status 200, so a client has to look for the error field instead of relying on the
    // status.
    return Reply::Json(200, Json{{"error", "No available match servers. Please try again later."}});
}

// Turns the signed-in account into one with an address and password of its own. The id stays the
// same, so the profile and emote rows remain attached. Errors are plain text here, not JSON.
Reply BackendModel::HandleBindGuest(const RecordedRequest& request) {
    auto id = BearerUser(request);
    User* user = id ? FindUserById(*id) : nullptr;
    if (!user) return Reply::Text(401, "Not signed in");
    Json body = ParseJson(request.body);
    std::string email = body.is_object() && body.contains("email") ? TextOf(body["email"]) : "";
    std::string password =
        body.is_object() && body.contains("password") ? TextOf(body["password"]) : "";
    if (email.empty() || password.size() < 6)
        return Reply::Text(400,
                           "A valid email and a password of at least 6 characters are required.");
    User* other = FindUserByEmail(email);
    // The user's own current address is allowed, so repeating the call is not refused as a
    // duplicate.
    if (other && other != user) return Reply::Text(400, "Email address is already registered.");
    user->email = email;
    user->password = password;
    user->metadata["is_guest"] = false;
    return Reply::Json(200, Json{{"success", true}});
}

// Hands out sessions for two fixed accounts, creating them on the first call and reusing them
// later, so their rows persist while the tokens are new each time.
Reply BackendModel::HandleTestingKeys() {
    Json keys = Json::array();
    for (const char* email : {"tester1@standin.local", "tester2@standin.local"}) {
        User* user = FindUserByEmail(email);
        if (!user) user = &CreateUser(email, NewId(), Json::object());
        IssuedSession session = Issue(*user);
        keys.push_back(
            Json{{"access_token", session.accessToken}, {"refresh_token", session.refreshToken}});
    }
    return Reply::Json(200, keys);
}

// Routes bucket and object requests by the path after the prefix. The specific forms, such as
// object/list/ and object/public/, are tested before the general object/, which would take "list"
// or "public" for a bucket name. A combination of path and method that no branch takes reaches the
// 404 at the end.
Reply BackendModel::HandleStorage(const RecordedRequest& request, const std::string& rest) {
    const std::string& method = request.method;
    std::string now = NowText();
    // An upload's body is usually not JSON; parsing it yields a discarded value without throwing,
    // and the upload branch reads the raw body instead.
    Json body = ParseJson(request.body);
    auto bucketJson = [](const Bucket& bucket) {
        return Json{{"id", bucket.id},
                    {"name", bucket.id},
                    {"public", bucket.isPublic},
                    {"created_at", bucket.createdAt},
                    {"updated_at", bucket.updatedAt}};
    };
    auto objectJson = [](const std::string& name, const StoredObject& object) {
        return Json{{"name", name},
                    {"id", name},
                    {"updated_at", object.updatedAt},
                    {"created_at", object.createdAt},
                    {"last_accessed_at", object.updatedAt},
                    {"metadata", Json{{"size", object.bytes.size()},
                                      {"mimetype", object.contentType},
                                      {"cacheControl", "max-age=3600"}}}};
    };
    auto noBucket = [] {
        return Reply::Json(400, StorageError("404", "Bucket not found", "Bucket not found"));
    };
    auto noObject = [] {
        return Reply::Json(400, StorageError("404", "not_found", "Object not found"));
    };
    // Splits "b/some/path" into bucket and object path.
    auto split = [](const std::string& text) {
        // Cuts at the first slash only: "art/a/b.png" gives bucket art and path a/b.png. Without a
        // slash the path is empty, which the bulk delete uses as its sign.
        size_t slash = text.find('/');
        if (slash == std::string::npos) return std::make_pair(text, std::string());
        return std::make_pair(text.substr(0, slash), text.substr(slash + 1));
    };

    if (rest == "bucket") {
        if (method == "GET") {
            Json list = Json::array();
            for (auto& [id, bucket] : buckets) list.push_back(bucketJson(bucket));
            return Reply::Json(200, list);
        }
        if (method == "POST") {
            std::string id = body.is_object() && body.contains("id") ? TextOf(body["id"]) : "";
            if (id.empty())
                return Reply::Json(400, StorageError("400", "Invalid request", "id is required"));
            if (buckets.count(id))
                return Reply::Json(409,
                                   StorageError("409", "Duplicate", "The resource already exists"));
            bool isPublic = body.contains("public") && body["public"].is_boolean() &&
                            body["public"].get<bool>();
            buckets[id] = Bucket{id, isPublic, now, now, {}};
            return Reply::Json(200, Json{{"name", id}});
        }
    }
    if (StartsWith(rest, "bucket/")) {
        std::string id = rest.substr(7);
        bool empty = false;
        // The length test demands at least one character before the suffix, so "bucket/art/empty"
        // means emptying art.
        if (id.size() > 6 && id.compare(id.size() - 6, 6, "/empty") == 0) {
            id = id.substr(0, id.size() - 6);
            empty = true;
        }
        auto it = buckets.find(id);
        if (it == buckets.end())
            return Reply::Json(404, StorageError("404", "Bucket not found", "Bucket not found"));
        if (empty && method == "POST") {
            it->second.objects.clear();
            return Reply::Json(200, Json{{"message", "Successfully emptied"}});
        }
        // Guards the branches below: without it a DELETE on the empty route would go on to delete
        // the bucket itself.
        if (empty) return Reply::Json(405, StorageError("405", "Method not allowed", method));
        if (method == "GET") return Reply::Json(200, bucketJson(it->second));
        if (method == "PUT") {
            if (body.is_object() && body.contains("public") && body["public"].is_boolean())
                it->second.isPublic = body["public"].get<bool>();
            it->second.updatedAt = now;
            return Reply::Json(200, Json{{"message", "Successfully updated"}});
        }
        if (method == "DELETE") {
            // A bucket has to be emptied before it can be deleted.
            if (!it->second.objects.empty())
                return Reply::Json(409,
                                   StorageError("409", "Bucket not empty",
                                                "The bucket you tried to delete is not empty"));
            buckets.erase(it);
            return Reply::Json(200, Json{{"message", "Successfully deleted"}});
        }
    }
    if (StartsWith(rest, "object/sign/") && method == "POST") {
        auto [bucketId, path] = split(rest.substr(12));
        auto it = buckets.find(bucketId);
        if (it == buckets.end()) return noBucket();
        if (!it->second.objects.count(path)) return noObject();
        char token[33];
        // Two random numbers of 16 hex digits each, plus the terminator, fill the 33 bytes.
        std::snprintf(token, sizeof token, "%016llx%016llx",
                      static_cast<unsigned long long>(random_()),
                      static_cast<unsigned long long>(random_()));
        return Reply::Json(
            200, Json{{"signedURL", "/object/sign/" + bucketId + "/" + path + "?token=" + token}});
    }
    if (StartsWith(rest, "object/list/") && method == "POST") {
        auto it = buckets.find(rest.substr(12));
        if (it == buckets.end()) return noBucket();
        std::string prefix =
            body.is_object() && body.contains("prefix") ? TextOf(body["prefix"]) : "";
        long limit = body.is_object() && body.contains("limit") && body["limit"].is_number()
                         ? body["limit"].get<long>()
                         : 100;
        long offset = body.is_object() && body.contains("offset") && body["offset"].is_number()
                          ? body["offset"].get<long>()
                          : 0;
        bool descending = body.is_object() && body.contains("sortBy") &&
                          body["sortBy"].is_object() && body["sortBy"].contains("order") &&
                          TextOf(body["sortBy"]["order"]) == "desc";
        // The prefix is treated as a folder: "art" becomes "art/", so "artist.png" is not listed.
        // Names in the reply are relative to it, and objects in deeper folders appear with the
        // rest of their path.
        std::string folder = prefix.empty() || prefix.back() == '/' ? prefix : prefix + "/";
        std::vector<Json> found;
        for (auto& [path, object] : it->second.objects)
            if (StartsWith(path, folder))
                found.push_back(objectJson(path.substr(folder.size()), object));
        // Reversal comes before paging, so the first descending page starts with the last object.
        if (descending) std::reverse(found.begin(), found.end());
        Json list = Json::array();
        for (long i = offset;
             i < static_cast<long>(found.size()) && static_cast<long>(list.size()) < limit; ++i)
            list.push_back(found[i]);
        return Reply::Json(200, list);
    }
    if ((rest == "object/move" || rest == "object/copy") && method == "POST") {
        if (!body.is_object())
            return Reply::Json(400, StorageError("400", "Invalid request", "body required"));
        auto it = buckets.find(body.contains("bucketId") ? TextOf(body["bucketId"]) : "");
        if (it == buckets.end()) return noBucket();
        std::string from = body.contains("sourceKey") ? TextOf(body["sourceKey"]) : "";
        std::string to = body.contains("destinationKey") ? TextOf(body["destinationKey"]) : "";
        auto object = it->second.objects.find(from);
        if (object == it->second.objects.end()) return noObject();
        // Besides protecting other objects, this refuses a move onto itself, where the erase below
        // would remove the only copy.
        if (it->second.objects.count(to))
            return Reply::Json(400,
                               StorageError("409", "Duplicate", "The resource already exists"));
        // The stored entry is copied whole, so content type and both timestamps carry over to the
        // new path.
        it->second.objects[to] = object->second;
        if (rest == "object/move") {
            it->second.objects.erase(from);
            return Reply::Json(200, Json{{"message", "Successfully moved"}});
        }
        return Reply::Json(200, Json{{"Key", it->first + "/" + to}});
    }
    if (StartsWith(rest, "object/public/") && method == "GET") {
        auto [bucketId, path] = split(rest.substr(14));
        auto it = buckets.find(bucketId);
        // A private bucket is answered like a missing one.
        if (it == buckets.end() || !it->second.isPublic) return noBucket();
        auto object = it->second.objects.find(path);
        if (object == it->second.objects.end()) return noObject();
        return Reply::Text(200, object->second.bytes, object->second.contentType);
    }
    if (StartsWith(rest, "object/")) {
        auto [bucketId, path] = split(rest.substr(7));
        auto it = buckets.find(bucketId);
        // A DELETE on the bare bucket path removes the objects named in the body. Despite the
        // field name, entries are matched as full paths, not as prefixes.
        if (method == "DELETE" && path.empty()) {
            if (it == buckets.end()) return noBucket();
            if (!body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array())
                return Reply::Json(400,
                                   StorageError("400", "Invalid request", "prefixes is required"));
            Json removed = Json::array();
            for (const auto& prefix : body["prefixes"]) {
                auto object = it->second.objects.find(TextOf(prefix));
                // Names that do not exist are skipped; the reply lists just what was removed.
                if (object == it->second.objects.end()) continue;
                // Described before the erase, which ends the life of the entry the iterator refers
                // to.
                removed.push_back(objectJson(object->first, object->second));
                it->second.objects.erase(object);
            }
            return Reply::Json(200, removed);
        }
        if (it == buckets.end()) return noBucket();
        if (path.empty()) return noObject();
        if (method == "GET") {
            auto object = it->second.objects.find(path);
            if (object == it->second.objects.end()) return noObject();
            return Reply::Text(200, object->second.bytes, object->second.contentType);
        }
        if (method == "PUT" || method == "POST") {
            // As the hosted service: POST creates (and with "x-upsert" replaces), PUT only
            // replaces an object that exists.
            bool upsert = Lower(request.Header("x-upsert").value_or("false")) == "true";
            auto object = it->second.objects.find(path);
            bool exists = object != it->second.objects.end();
            if (method == "PUT" && !exists) return noObject();
            if (method == "POST" && exists && !upsert)
                return Reply::Json(400,
                                   StorageError("409", "Duplicate", "The resource already exists"));
            // Replacing an object keeps its creation time and moves only the update time. It is
            // copied out first because the entry is about to be overwritten.
            std::string created = exists ? object->second.createdAt : now;
            it->second.objects[path] = StoredObject{
                request.body, request.Header("Content-Type").value_or("application/octet-stream"),
                created, now};
            return Reply::Json(200, Json{{"Key", bucketId + "/" + path}});
        }
    }
    return Reply::Json(404, StorageError("404", "not_found", "Route not found"));
}

// Returns the requested number of user names, 50 by default; a count that is not a number is
// ignored in favour of that default.
Reply BackendModel::HandleGeneratedNames(const RecordedRequest& request) {
    long count = 50;
    if (auto results = QueryValue(request, "results"))
        if (auto number = AsNumber(*results)) count = static_cast<long>(*number);
    Json list = Json::array();
    // Repeats the list when more are asked for: with five names, seven results end with the first
    // two again. The emptiness test also prevents a modulo by zero.
    for (long i = 0; i < count && !generatedNames.empty(); ++i)
        list.push_back(
            Json{{"login", Json{{"username", generatedNames[i % generatedNames.size()]}}}});
    return Reply::Json(200, Json{{"results", list}});
}

}  // namespace zoo::standin
