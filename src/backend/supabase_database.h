#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/supabase_functions.h"
#include "engine/task.h"
#include "platform/http_client.h"
#include "platform/json_util.h"

namespace zoo::backend {

/// Text form of a filter value: text as it is, numbers in decimal, booleans as true/false.
template <class V>
std::string QueryValueText(const V& value) {
    if constexpr (std::is_same_v<V, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_arithmetic_v<V>) {
        return platform::ToJsonText(platform::Json(value));
    } else {
        return std::string(value);
    }
}

/// Reads a record type from JSON: `T::FromJson(json)` of an object (anything else throws), or
/// the JSON itself.
template <class T>
T ReadRecord(platform::Json&& json) {
    if constexpr (std::is_same_v<T, platform::Json>) {
        return std::move(json);
    } else {
        if (!json.is_object())
            throw std::runtime_error("Failed to parse response: a record is not a JSON object");
        return T::FromJson(json);
    }
}

/// The database REST query builder. Filters and modifiers only collect text (names and values
/// percent-encoded); the sending operations go through the retrying sender. A builder is used
/// by one caller for one chain; sending does not change it.
class SupabaseDatabase {
  public:
    SupabaseDatabase() = default;
    explicit SupabaseDatabase(std::string tableName) : _tableName(std::move(tableName)) {}

    SupabaseDatabase& Filter(const std::string& column, const std::string& op,
                             const std::string& value);
    template <class V>
    SupabaseDatabase& Eq(const std::string& column, const V& value) {
        return Filter(column, "eq", QueryValueText(value));
    }
    template <class V>
    SupabaseDatabase& Neq(const std::string& column, const V& value) {
        return Filter(column, "neq", QueryValueText(value));
    }
    template <class V>
    SupabaseDatabase& Gt(const std::string& column, const V& value) {
        return Filter(column, "gt", QueryValueText(value));
    }
    template <class V>
    SupabaseDatabase& Gte(const std::string& column, const V& value) {
        return Filter(column, "gte", QueryValueText(value));
    }
    template <class V>
    SupabaseDatabase& Lt(const std::string& column, const V& value) {
        return Filter(column, "lt", QueryValueText(value));
    }
    template <class V>
    SupabaseDatabase& Lte(const std::string& column, const V& value) {
        return Filter(column, "lte", QueryValueText(value));
    }
    SupabaseDatabase& Like(const std::string& column, const std::string& pattern);
    SupabaseDatabase& ILike(const std::string& column, const std::string& pattern);
    SupabaseDatabase& Is(const std::string& column, const std::string& value);
    template <class V>
    SupabaseDatabase& In(const std::string& column, const std::vector<V>& values) {
        std::vector<std::string> texts;
        for (const auto& value : values) texts.push_back(QueryValueText(value));
        return InTexts(column, texts);
    }
    template <class V>
    SupabaseDatabase& Contains(const std::string& column, const V& value) {
        return Filter(column, "cs", QueryValueText(value));
    }
    template <class V>
    SupabaseDatabase& ContainedBy(const std::string& column, const V& value) {
        return Filter(column, "cd", QueryValueText(value));
    }
    template <class V>
    SupabaseDatabase& Overlap(const std::string& column, const V& value) {
        return Filter(column, "ov", QueryValueText(value));
    }
    SupabaseDatabase& Not(const std::string& column, const std::string& op,
                          const std::string& value);
    SupabaseDatabase& Or(const std::string& conditions);
    /// One "key=eq.value" item per entry, in the map's order.
    SupabaseDatabase& Match(const platform::TextMap& query);
    SupabaseDatabase& Select(const std::string& columns = "*");
    SupabaseDatabase& Order(const std::string& column, bool ascending = true,
                            bool nullsFirst = false);
    SupabaseDatabase& Limit(int count);
    SupabaseDatabase& Range(int from, int to);
    SupabaseDatabase& Single();
    SupabaseDatabase& MaybeSingle();
    SupabaseDatabase& Csv();

    /// The reply text, or nothing (a single-row read that matched zero or several rows gives
    /// nothing without a log). Every sending operation logs its failures, and a successful reply
    /// that is not what the operation asked for (a JSON array of rows, one JSON object for a
    /// single-row read, any JSON for an rpc) fails it too.
    engine::Task<std::optional<std::string>> Execute() const;
    engine::Task<std::optional<std::string>> Insert(const platform::Json& data,
                                                    bool upsert = false) const;
    /// The insert as a response record, logging nothing: for a caller that must tell a
    /// duplicate key (409) from other failures. An unreadable successful reply gives its
    /// status with `Error` saying why.
    engine::Task<SupabaseResponse<>> InsertResponse(const platform::Json& data,
                                                    bool upsert = false) const;
    engine::Task<std::optional<std::string>> Upsert(const platform::Json& data) const;
    engine::Task<std::optional<std::string>> Update(const platform::Json& data) const;
    engine::Task<bool> Delete() const;
    engine::Task<std::optional<std::string>> Rpc(
        const std::string& functionName, std::optional<platform::Json> parameters = {}) const;

    // Typed forms. A successful reply that is not JSON, not a list where one is expected, or a
    // record that is not an object fails the task.
    template <class T>
    engine::Task<std::optional<T>> Execute() const {
        return ReadOne<T>(Unchecked().Execute());
    }
    template <class T>
    engine::Task<std::vector<T>> ExecuteList() const {
        return ReadList<T>(Unchecked().Execute());
    }
    template <class T>
    engine::Task<std::vector<T>> Insert(const platform::Json& data, bool upsert = false) const {
        return ReadList<T>(Unchecked().Insert(data, upsert));
    }
    template <class T>
    engine::Task<std::vector<T>> Update(const platform::Json& data) const {
        return ReadList<T>(Unchecked().Update(data));
    }
    template <class T>
    engine::Task<std::optional<T>> Rpc(const std::string& functionName,
                                       std::optional<platform::Json> parameters = {}) const {
        return ReadOne<T>(Unchecked().Rpc(functionName, std::move(parameters)));
    }

    const std::string& TableName() const { return _tableName; }
    const std::vector<std::string>& Queries() const { return _queries; }
    /// The URL of a read or write of this builder: table path plus "?" and the items, if any.
    std::string QueryUrl() const;

  private:
    /// A copy whose text operations hand on any successful reply: the typed forms read it
    /// themselves and fail the task with what they cannot read.
    SupabaseDatabase Unchecked() const {
        SupabaseDatabase copy = *this;
        copy._checkReplies = false;
        return copy;
    }
    SupabaseDatabase& InTexts(const std::string& column, const std::vector<std::string>& values);

    template <class T>
    static engine::Task<std::optional<T>> ReadOne(engine::Task<std::optional<std::string>> text) {
        std::optional<std::string> reply = co_await text;
        if (!reply || reply->empty()) co_return std::nullopt;
        co_return ReadRecord<T>(ParseOrThrow(*reply));
    }
    // Rows are objects: [1,2,3] is no list of three empty rows.
    template <class T>
    static engine::Task<std::vector<T>> ReadList(engine::Task<std::optional<std::string>> text) {
        std::optional<std::string> reply = co_await text;
        std::vector<T> list;
        if (!reply || reply->empty()) co_return list;
        platform::Json json = ParseOrThrow(*reply);
        if (!json.is_array())
            throw std::runtime_error("Failed to parse response: expected a JSON array");
        for (auto& item : json) {
            if (!item.is_object())
                throw std::runtime_error("Failed to parse response: a row is not a JSON object");
            list.push_back(ReadRecord<T>(std::move(item)));
        }
        co_return list;
    }
    static platform::Json ParseOrThrow(const std::string& text);

    std::string _tableName;
    std::vector<std::string> _queries;
    std::vector<std::pair<std::string, std::string>> _headers;
    bool _checkReplies = true;
};

}  // namespace zoo::backend
