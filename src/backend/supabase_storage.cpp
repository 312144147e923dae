#include "backend/supabase_storage.h"

#include <stdexcept>

#include "backend/supabase_request.h"
#include "engine/log.h"

namespace zoo::backend {

namespace {

// The path is appended as given, with no escaping: "bucket" becomes the root's URL plus
// "/storage/v1/bucket".
std::string Url(const std::string& path) {
    return RequireRoot().supabaseUrl + "/storage/v1/" + path;
}

/// A body-less GET: no "Content-Type", only the key headers.
engine::Task<std::shared_ptr<HttpOperation>> SendGet(std::string url, RequestKind kind) {
    HttpRequest request(HttpMethod::Get, url);
    RequireRoot().ApplyKeyHeaders(request, kind);
    auto sending = SendOnce(std::move(request));
    co_return co_await sending;
}

/// True when the request succeeded with a reply of that form: the service answers every write
/// with JSON, so anything else (a proxy's HTML page) did not come from it.
engine::Task<bool> SendForFlag(HttpRequest request) {
    auto sending = SendOnce(std::move(request));
    auto operation = co_await sending;
    // FailureDetails gives nothing on success, hence the negation. Its text is dropped here, so
    // the caller learns that a write failed but not why.
    co_return !FailureDetails(*operation, ReplyForm::JsonOrEmpty);
}

// Not caught here: an unreadable reply fails the caller's task.
Json ParseOrThrow(const std::string& text, bool wantArray) {
    std::string error;
    auto json = platform::ParseJson(text, &error);
    if (!json) throw std::runtime_error("Storage reply is not valid JSON: " + error);
    if (wantArray ? !json->is_array() : !json->is_object())
        throw std::runtime_error(wantArray ? "Storage reply is not a JSON array"
                                           : "Storage reply is not a JSON object");
    return std::move(*json);
}

/// The records of a list reply; an entry that is not an object makes the reply unreadable.
template <class T>
std::vector<T> ReadObjects(const std::string& text) {
    std::vector<T> records;
    // The loop keeps the parsed temporary alive until it ends. One bad entry throws away the
    // records read before it, so a caller gets the whole list or none of it.
    for (const auto& item : ParseOrThrow(text, true)) {
        if (!item.is_object()) throw std::runtime_error("Storage reply lists a non-object");
        records.push_back(T::FromJson(item));
    }
    return records;
}

Json BodyOf(std::initializer_list<std::pair<const char*, Json>> fields) {
    // Starting from an object makes an empty field list serialize as {} and not as null. A key
    // given twice keeps its last value.
    Json body = Json::object();
    for (const auto& [key, value] : fields) body[key] = value;
    return body;
}

}  // namespace

Bucket Bucket::FromJson(const Json& json) {
    Bucket bucket;
    bucket.id = platform::ReadText(json, "id");
    bucket.name = platform::ReadText(json, "name");
    bucket.isPublic = platform::ReadBool(json, "public");
    bucket.created_at = platform::ReadText(json, "created_at");
    bucket.updated_at = platform::ReadText(json, "updated_at");
    return bucket;
}

Metadata Metadata::FromJson(const Json& json) {
    Metadata metadata;
    metadata.size = platform::ReadInt64(json, "size");
    metadata.mimetype = platform::ReadText(json, "mimetype");
    metadata.cacheControl = platform::ReadText(json, "cacheControl");
    return metadata;
}

FileObject FileObject::FromJson(const Json& json) {
    FileObject object;
    object.name = platform::ReadText(json, "name");
    object.id = platform::ReadText(json, "id");
    object.updated_at = platform::ReadText(json, "updated_at");
    object.created_at = platform::ReadText(json, "created_at");
    object.last_accessed_at = platform::ReadText(json, "last_accessed_at");
    object.metadata = Metadata::FromJson(platform::ReadObject(json, "metadata"));
    return object;
}

Json SearchOptions::ToJson() const {
    Json json;
    json["limit"] = limit;
    json["offset"] = offset;
    json["prefix"] = prefix;
    // Two pairs that each start with a string become a JSON object, by default
    // {"column":"name","order":"asc"}.
    json["sortBy"] = Json{{"column", sortBy.column}, {"order", sortBy.order}};
    return json;
}

HttpRequest SupabaseStorage::CreateRequest(const std::string& url, HttpMethod method,
                                           const std::optional<std::string>& jsonBody) {
    return JsonRequest(method, url, jsonBody.value_or(""), RequestKind::StorageBucket);
}

void SupabaseStorage::SetHeaders(HttpRequest& request) {
    RequireRoot().ApplyKeyHeaders(request, RequestKind::StorageBucket);
}

engine::Task<std::vector<zoo::backend::Bucket>> SupabaseStorage::ListBuckets() {
    auto sending = SendGet(Url("bucket"), RequestKind::StorageBucket);
    auto operation = co_await sending;
    // An empty list therefore means either no buckets or a failed request. The record type is
    // written with its namespace because inside this class the plain name Bucket is the method.
    if (!operation->Succeeded()) co_return std::vector<zoo::backend::Bucket>{};
    co_return ReadObjects<zoo::backend::Bucket>(operation->Text());
}

engine::Task<std::optional<zoo::backend::Bucket>> SupabaseStorage::GetBucket(std::string id) {
    auto sending = SendGet(Url("bucket/" + id), RequestKind::StorageBucket);
    auto operation = co_await sending;
    // Any failed request gives nothing, so a missing bucket and a lost connection look alike to
    // the caller.
    if (!operation->Succeeded()) co_return std::nullopt;
    co_return zoo::backend::Bucket::FromJson(ParseOrThrow(operation->Text(), false));
}

// The id doubles as the name. This is a plain function and not a coroutine: the request is built
// during the call, so a missing root throws straight at the caller and not through the task.
engine::Task<bool> SupabaseStorage::CreateBucket(std::string id, bool isPublic) {
    Json body = BodyOf({{"id", id}, {"name", id}, {"public", isPublic}});
    return SendForFlag(CreateRequest(Url("bucket"), HttpMethod::Post, platform::ToJsonText(body)));
}

engine::Task<bool> SupabaseStorage::UpdateBucket(std::string id, bool isPublic) {
    Json body = BodyOf({{"public", isPublic}});
    return SendForFlag(
        CreateRequest(Url("bucket/" + id), HttpMethod::Put, platform::ToJsonText(body)));
}

engine::Task<bool> SupabaseStorage::EmptyBucket(std::string id) {
    return SendForFlag(
        CreateRequest(Url("bucket/" + id + "/empty"), HttpMethod::Post, std::nullopt));
}

engine::Task<bool> SupabaseStorage::DeleteBucket(std::string id) {
    return SendForFlag(CreateRequest(Url("bucket/" + id), HttpMethod::Delete, std::nullopt));
}

// No request is sent here, so an id that does not exist shows up only in later operations.
SupabaseStorageBucket SupabaseStorage::From(const std::string& id) {
    return SupabaseStorageBucket(id);
}

SupabaseStorageBucket SupabaseStorage::Bucket(const std::string& id) {
    return From(id);
}

void SupabaseStorageBucket::SetHeaders(HttpRequest& request) {
    RequireRoot().ApplyKeyHeaders(request, RequestKind::StorageObject);
}

HttpRequest SupabaseStorageBucket::CreateRequest(const std::string& url, HttpMethod method,
                                                 const std::optional<std::string>& jsonBody) const {
    return JsonRequest(method, url, jsonBody.value_or(""), RequestKind::StorageObject);
}

// Nothing is sent, so neither the object's existence nor the bucket's public flag is checked.
// Bucket "metadata" and path "a/b.json" give a URL ending in "/object/public/metadata/a/b.json".
std::string SupabaseStorageBucket::GetPublicUrl(const std::string& path) const {
    return Url("object/public/" + _bucketId + "/" + path);
}

engine::Task<std::optional<std::string>> SupabaseStorageBucket::CreateSignedUrl(
    std::string path, int expiresInSeconds) const {
    Json body = BodyOf({{"expiresIn", expiresInSeconds}});
    HttpRequest request = CreateRequest(Url("object/sign/" + _bucketId + "/" + path),
                                        HttpMethod::Post, platform::ToJsonText(body));
    auto sending = SendOnce(std::move(request));
    auto operation = co_await sending;
    if (!operation->Succeeded()) co_return std::nullopt;
    Json reply = ParseOrThrow(operation->Text(), false);
    co_return platform::ReadOptionalText(reply, "signedURL");
}

engine::Task<std::vector<FileObject>> SupabaseStorageBucket::List(
    std::string path, std::optional<SearchOptions> options) const {
    SearchOptions search = options.value_or(SearchOptions{});
    // The path replaces a prefix given in the options, even when the path is empty: prefix "a"
    // with path "" searches with "". Limit, offset and sorting keep the caller's values.
    search.prefix = path;
    // One request fetches one page: with the defaults at most 100 entries from offset 0, so a
    // caller wanting more asks again with offset 100.
    HttpRequest request = CreateRequest(Url("object/list/" + _bucketId), HttpMethod::Post,
                                        platform::ToJsonText(search.ToJson()));
    auto sending = SendOnce(std::move(request));
    auto operation = co_await sending;
    if (!operation->Succeeded()) co_return std::vector<FileObject>{};
    co_return ReadObjects<FileObject>(operation->Text());
}

engine::Task<std::optional<std::string>> SupabaseStorageBucket::Download(std::string path) const {
    auto sending = SendGet(Url("object/" + _bucketId + "/" + path), RequestKind::StorageObject);
    auto operation = co_await sending;
    if (!operation->Succeeded()) {
        engine::Log::Error("[SupabaseStorage] Download Error: " +
                           platform::FailureForLog(*operation));
        co_return std::nullopt;
    }
    co_return operation->Bytes();
}

engine::Task<bool> SupabaseStorageBucket::Upload(std::string path, std::string data,
                                                 std::string contentType, bool upsert) const {
    // The service's POST creates an object (and with "x-upsert" replaces one); its PUT only
    // replaces an object that already exists.
    HttpRequest request(HttpMethod::Post, Url("object/" + _bucketId + "/" + path));
    // The request is not made with CreateRequest, which would label the body as JSON; here the
    // Content-Type is that of the object. Moving the data avoids copying a possibly large file.
    request.SetBody(std::move(data));
    SetHeaders(request);
    request.SetHeader("Content-Type", contentType);
    request.SetHeader("x-upsert", upsert ? "true" : "false");
    auto sending = SendOnce(std::move(request));
    auto operation = co_await sending;
    // Stricter than SendForFlag: an empty 2xx reply counts as a failed upload, because the reply
    // must be a JSON object.
    auto failure = FailureDetails(*operation, ReplyForm::Object);
    // The dedicated server's uploads are its only storage writes; without this line their
    // failures would carry no reason.
    if (failure) engine::Log::Error("[SupabaseStorage] Upload Error: " + *failure);
    co_return !failure;
}

engine::Task<bool> SupabaseStorageBucket::Update(std::string path, std::string data,
                                                 std::string contentType) const {
    // With upsert on, an absent object is created, so Update does not fail for want of one.
    return Upload(std::move(path), std::move(data), std::move(contentType), true);
}

engine::Task<bool> SupabaseStorageBucket::Move(std::string fromPath, std::string toPath) const {
    // Both paths lie in this client's bucket, as only one bucket id is sent. They travel in the
    // JSON body and not in the URL.
    Json body =
        BodyOf({{"bucketId", _bucketId}, {"sourceKey", fromPath}, {"destinationKey", toPath}});
    return SendForFlag(
        CreateRequest(Url("object/move"), HttpMethod::Post, platform::ToJsonText(body)));
}

engine::Task<bool> SupabaseStorageBucket::Copy(std::string fromPath, std::string toPath) const {
    // Same body as in Move; the endpoint alone tells the service to copy.
    Json body =
        BodyOf({{"bucketId", _bucketId}, {"sourceKey", fromPath}, {"destinationKey", toPath}});
    return SendForFlag(
        CreateRequest(Url("object/copy"), HttpMethod::Post, platform::ToJsonText(body)));
}

engine::Task<bool> SupabaseStorageBucket::Remove(std::vector<std::string> paths) const {
    // All paths go into one DELETE with a JSON body, and the URL names only the bucket. An empty
    // vector still sends the request, with "prefixes" as [], and a single bool answers for the
    // whole list.
    Json body = BodyOf({{"prefixes", Json(paths)}});
    return SendForFlag(
        CreateRequest(Url("object/" + _bucketId), HttpMethod::Delete, platform::ToJsonText(body)));
}

}  // namespace zoo::backend
