/*
 * Builds PostgREST requests from chained calls and reads their replies. Builder methods append
 * query items to _queries or set the Accept header in _headers; a sending operation packs these
 * with method, path and body into a Call. SendForReply sends the Call with retries and checks the
 * reply against a ReplyForm, and SendForText and SendForFlag reduce the outcome to an optional
 * text or a bool, logging failures. The typed forms switch the check off through _checkReplies and
 * parse the text themselves, throwing on what they cannot read.
 */
#include "backend/supabase_database.h"

#include <stdexcept>

#include "backend/supabase_request.h"
#include "engine/log.h"
#include "platform/percent_encoding.h"

namespace zoo::backend {

using engine::Log;
using platform::PercentEncode;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

/// Everything one send needs, copied out of the builder so the builder may go away.
struct Call {
    HttpMethod method;
    std::string path;  // after the base URL
    // Unset for reads and deletes, which are then sent without a body.
    std::optional<std::string> body;
    Headers headers;  // the builder's own, then the operation's extra ones
};

HttpRequest BuildRequest(const Call& call) {
    // The builder's headers go before the key headers, which therefore always win.
    Supabase& root = RequireRoot();
    HttpRequest request(call.method, root.supabaseUrl + call.path);
    if (call.body) request.SetBody(*call.body);
    request.SetHeader("Content-Type", "application/json");
    for (const auto& [name, value] : call.headers) request.SetHeader(name, value);
    root.ApplyKeyHeaders(request, RequestKind::DatabaseOrFunction);
    return request;
}

/// A finished database request as the operations read it.
struct Reply {
    SupabaseResponse<> response;  // `Error` the reply text, or the details of an unreadable one
    std::string logDetails;       // for an error line: the failure, then the reply's start
};

engine::Task<Reply> SendForReply(Call call, ReplyForm form) {
    // Holds its own copy of the Call, since the request may have to be built more than once; base
    // URL and keys are read from the root on each build.
    std::function<HttpRequest()> creator = [call] { return BuildRequest(call); };
    auto sending = Supabase::SendRequestWithRetry(creator);
    auto operation = co_await sending;
    Reply reply{ResponseOf(*operation), ""};
    // Details come back for a failed request and also for a successful one whose text does not fit
    // the form, which is why success is tested again inside.
    if (auto details = FailureDetails(*operation, form)) {
        // An unreadable success is a failure whose error says why.
        if (operation->Succeeded()) {
            // Status is left alone: an insert answered with 201 and broken JSON gives Status 201,
            // an empty Result and the reason in Error.
            reply.response.Result.clear();
            reply.response.Error = *details;
        }
        // Moved only after the copy into Error above; the other way round Error would receive an
        // emptied string.
        reply.logDetails = std::move(*details);
    }
    co_return reply;
}

/// The form to check a reply against; anything goes for a caller that reads the reply itself.
ReplyForm Expect(bool checkReplies, ReplyForm form) {
    return checkReplies ? form : ReplyForm::Text;
}

engine::Task<std::optional<std::string>> SendForText(Call call, std::string errorPrefix,
                                                     ReplyForm form, bool singleRead = false) {
    auto sending = SendForReply(std::move(call), form);
    Reply reply = co_await sending;
    if (reply.response.Success()) co_return std::move(reply.response.Result);
    // A single-row read that matched no row or several: an ordinary "no row", not an error.
    if (singleRead && reply.response.Status == 406) co_return std::nullopt;
    Log::Error(errorPrefix + reply.logDetails);
    co_return std::nullopt;
}

// An empty reply still counts as success, because the optional then holds an empty string and
// has_value() is true. A delete that returns no rows depends on this.
engine::Task<bool> SendForFlag(Call call, std::string errorPrefix) {
    auto sending = SendForText(std::move(call), std::move(errorPrefix), ReplyForm::JsonOrEmpty);
    co_return (co_await sending).has_value();
}

}  // namespace

// Adds one "column=op.value" item: Filter("age", "gte", "18") gives age=gte.18. Encoding keeps a
// value such as "a&b" in one item, as a%26b. The operator goes in as it is, so it must be a valid
// PostgREST operator.
SupabaseDatabase& SupabaseDatabase::Filter(const std::string& column, const std::string& op,
                                           const std::string& value) {
    _queries.push_back(PercentEncode(column) + "=" + op + "." + PercentEncode(value));
    return *this;
}

// The pattern is encoded like any value, so a wildcard "%" travels as "%25" and must not be
// encoded by the caller.
SupabaseDatabase& SupabaseDatabase::Like(const std::string& column, const std::string& pattern) {
    return Filter(column, "like", pattern);
}

SupabaseDatabase& SupabaseDatabase::ILike(const std::string& column, const std::string& pattern) {
    return Filter(column, "ilike", pattern);
}

SupabaseDatabase& SupabaseDatabase::Is(const std::string& column, const std::string& value) {
    return Filter(column, "is", value);
}

// In converts its values to text and ends here: column "id" with 1, 2 and 3 gives id=in.(1,2,3).
// The separating commas and the parentheses are added unencoded, and an empty list gives id=in.().
SupabaseDatabase& SupabaseDatabase::InTexts(const std::string& column,
                                            const std::vector<std::string>& values) {
    std::string list = "(";
    for (size_t i = 0; i < values.size(); ++i) list += (i ? "," : "") + PercentEncode(values[i]);
    _queries.push_back(PercentEncode(column) + "=in." + list + ")");
    return *this;
}

// The negation is a prefix to the operator: Not("age", "eq", "5") gives age=not.eq.5.
SupabaseDatabase& SupabaseDatabase::Not(const std::string& column, const std::string& op,
                                        const std::string& value) {
    return Filter(column, "not." + op, value);
}

// Takes the conditions already written in PostgREST syntax. The outer parentheses are added here,
// so the caller leaves them out.
SupabaseDatabase& SupabaseDatabase::Or(const std::string& conditions) {
    _queries.push_back("or=(" + PercentEncode(conditions) + ")");
    return *this;
}

SupabaseDatabase& SupabaseDatabase::Match(const platform::TextMap& query) {
    for (const auto& [key, value] : query) Filter(key, "eq", value);
    return *this;
}

SupabaseDatabase& SupabaseDatabase::Select(const std::string& columns) {
    _queries.push_back("select=" + PercentEncode(columns));
    return *this;
}

// With the defaults, Order("name") gives order=name.asc.nullslast; the position of nulls is always
// spelled out rather than left to the server.
SupabaseDatabase& SupabaseDatabase::Order(const std::string& column, bool ascending,
                                          bool nullsFirst) {
    _queries.push_back("order=" + PercentEncode(column) + "." + (ascending ? "asc" : "desc") + "." +
                       (nullsFirst ? "nullsfirst" : "nullslast"));
    return *this;
}

SupabaseDatabase& SupabaseDatabase::Limit(int count) {
    _queries.push_back("limit=" + std::to_string(count));
    return *this;
}

// Both ends are included, hence the + 1: Range(20, 29) gives offset=20 and limit=10, and Range(5,
// 5) asks for one row. It adds its own limit item, so it is not meant to be combined with Limit.
SupabaseDatabase& SupabaseDatabase::Range(int from, int to) {
    _queries.push_back("offset=" + std::to_string(from));
    _queries.push_back("limit=" + std::to_string(to - from + 1));
    return *this;
}

namespace {
// Replaces an existing Accept entry so that there is at most one and the last call wins: Csv()
// followed by Single() asks for an object. Execute derives the expected reply form from this
// entry.
void SetAccept(std::vector<std::pair<std::string, std::string>>& headers,
               const std::string& value) {
    for (auto& header : headers) {
        if (header.first == "Accept") {
            header.second = value;
            return;
        }
    }
    headers.emplace_back("Accept", value);
}
}  // namespace

SupabaseDatabase& SupabaseDatabase::Single() {
    SetAccept(_headers, "application/vnd.pgrst.object+json");
    return *this;
}

// The same request as Single. The "maybe" needs nothing extra, because SendForText already turns a
// 406 on a single-row read into an empty result without a log line.
SupabaseDatabase& SupabaseDatabase::MaybeSingle() {
    return Single();
}

SupabaseDatabase& SupabaseDatabase::Csv() {
    SetAccept(_headers, "text/csv");
    return *this;
}

namespace {
std::string TablePath(const std::string& tableName) {
    return "/rest/v1/" + PercentEncode(tableName);
}

// Puts "&" between items only: "a=eq.1" and "limit=5" become a=eq.1&limit=5, and no items give an
// empty string.
std::string JoinedQueries(const std::vector<std::string>& queries) {
    std::string joined;
    for (size_t i = 0; i < queries.size(); ++i) joined += (i ? "&" : "") + queries[i];
    return joined;
}

/// Updates and deletes keep the "?" even with no filter.
std::string FilteredWritePath(const std::string& tableName,
                              const std::vector<std::string>& queries) {
    return TablePath(tableName) + "?" + JoinedQueries(queries);
}
}  // namespace

std::string SupabaseDatabase::QueryUrl() const {
    std::string path = TablePath(_tableName);
    if (_queries.empty()) return path;
    return path + "?" + JoinedQueries(_queries);
}

Json SupabaseDatabase::ParseOrThrow(const std::string& text) {
    std::string error;
    auto json = platform::ParseJson(text, &error);
    if (!json) throw std::runtime_error("Failed to parse response: " + error);
    return std::move(*json);
}

// The Accept header decides what counts as a readable reply: an array of rows without one, a
// single object after Single, any text after Csv.
engine::Task<std::optional<std::string>> SupabaseDatabase::Execute() const {
    ReplyForm form = ReplyForm::Array;
    bool singleRead = false;
    for (const auto& [name, value] : _headers) {
        if (name != "Accept") continue;
        singleRead = value.find("object") != std::string::npos;
        if (singleRead) form = ReplyForm::Object;
        if (value == "text/csv") form = ReplyForm::Text;
    }
    // Not a coroutine: path and headers are copied into the Call before the task is returned, so
    // the builder may be a temporary.
    return SendForText(Call{HttpMethod::Get, QueryUrl(), std::nullopt, _headers},
                       "[SupabaseDatabase] Error: ", Expect(_checkReplies, form), singleRead);
}

namespace {
Call InsertCall(const std::string& tableName, const Headers& builderHeaders, const Json& data,
                bool upsert) {
    Headers headers = builderHeaders;
    // Asks the server to send the written rows back, since the callers expect a JSON array. For an
    // upsert, merge-duplicates makes a row with an existing key an update instead of a conflict.
    headers.emplace_back("Prefer", upsert ? "return=representation,resolution=merge-duplicates"
                                          : "return=representation");
    // Filters, Select and the other query items are not part of this path, so they have no effect
    // on an insert.
    return Call{HttpMethod::Post, TablePath(tableName), platform::ToJsonText(data), headers};
}
}  // namespace

engine::Task<std::optional<std::string>> SupabaseDatabase::Insert(const Json& data,
                                                                  bool upsert) const {
    return SendForText(InsertCall(_tableName, _headers, data, upsert),
                       "[SupabaseDatabase] Insert Error on table '" + _tableName + "': ",
                       Expect(_checkReplies, ReplyForm::Array));
}

// Checks for an array whatever _checkReplies says, and drops logDetails, leaving the judgement and
// any logging to the caller.
engine::Task<SupabaseResponse<>> SupabaseDatabase::InsertResponse(const Json& data,
                                                                  bool upsert) const {
    auto sending = SendForReply(InsertCall(_tableName, _headers, data, upsert), ReplyForm::Array);
    co_return (co_await sending).response;
}

engine::Task<std::optional<std::string>> SupabaseDatabase::Upsert(const Json& data) const {
    return Insert(data, true);
}

// The collected filters alone decide which rows change, and the changed rows come back as an
// array; when none matched, that is an empty array and not a failure.
engine::Task<std::optional<std::string>> SupabaseDatabase::Update(const Json& data) const {
    Headers headers = _headers;
    headers.emplace_back("Prefer", "return=representation");
    std::string path = FilteredWritePath(_tableName, _queries);
    return SendForText(Call{HttpMethod::Patch, path, platform::ToJsonText(data), headers},
                       "[SupabaseDatabase] Update Error on table '" + _tableName + "': ",
                       Expect(_checkReplies, ReplyForm::Array));
}

// Sends no Prefer header because the deleted rows are not wanted. True means the request
// succeeded, not that a row was removed.
engine::Task<bool> SupabaseDatabase::Delete() const {
    std::string path = FilteredWritePath(_tableName, _queries);
    return SendForFlag(Call{HttpMethod::Delete, path, std::nullopt, _headers},
                       "[SupabaseDatabase] Delete Error on table '" + _tableName + "': ");
}

engine::Task<std::optional<std::string>> SupabaseDatabase::Rpc(
    const std::string& functionName, std::optional<Json> parameters) const {
    // Without parameters an empty JSON object is sent, so the body is valid JSON in either case.
    // Query items are left out of the path, and an empty reply is accepted because a function may
    // return nothing.
    std::string body = parameters ? platform::ToJsonText(*parameters) : "{}";
    return SendForText(
        Call{HttpMethod::Post, "/rest/v1/rpc/" + PercentEncode(functionName), body, _headers},
        "[SupabaseDatabase] Rpc Error on function '" + functionName + "': ",
        Expect(_checkReplies, ReplyForm::JsonOrEmpty));
}

}  // namespace zoo::backend
