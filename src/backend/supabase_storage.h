#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/task.h"
#include "platform/http_client.h"
#include "platform/json_util.h"

namespace zoo::backend {

struct Bucket {
    std::string id;
    std::string name;
    bool isPublic = false;  // "public" on the wire
    std::string created_at;
    std::string updated_at;

    static Bucket FromJson(const platform::Json& json);
};

struct Metadata {
    int64_t size = 0;
    std::string mimetype;
    std::string cacheControl;

    static Metadata FromJson(const platform::Json& json);
};

struct FileObject {
    std::string name;
    std::string id;
    std::string updated_at;
    std::string created_at;
    std::string last_accessed_at;
    Metadata metadata;

    static FileObject FromJson(const platform::Json& json);
};

struct SortBy {
    std::string column = "name";
    std::string order = "asc";
};

struct SearchOptions {
    int32_t limit = 100;
    int32_t offset = 0;
    std::string prefix;
    SortBy sortBy;

    platform::Json ToJson() const;
};

class SupabaseStorageBucket;

/// Bucket administration of the backend's object storage. Every request is sent once (no
/// retry, no prompt) and polled once per frame.
class SupabaseStorage {
  public:
    engine::Task<std::vector<zoo::backend::Bucket>> ListBuckets();
    engine::Task<std::optional<zoo::backend::Bucket>> GetBucket(std::string id);
    engine::Task<bool> CreateBucket(std::string id, bool isPublic = false);
    engine::Task<bool> UpdateBucket(std::string id, bool isPublic);
    engine::Task<bool> EmptyBucket(std::string id);
    engine::Task<bool> DeleteBucket(std::string id);
    SupabaseStorageBucket From(const std::string& id);
    SupabaseStorageBucket Bucket(const std::string& id);

    /// A bucket-administration request: the body when `jsonBody` is given and not empty,
    /// "Content-Type" "application/json" always.
    static platform::HttpRequest CreateRequest(const std::string& url, platform::HttpMethod method,
                                               const std::optional<std::string>& jsonBody);
    static void SetHeaders(platform::HttpRequest& request);
};

/// Object operations on one bucket. Paths go into the URL as they are. A bucket client may be a
/// temporary (`Storage().From("metadata").Download(...)`): every operation reads the bucket id
/// before it first waits.
class SupabaseStorageBucket {
  public:
    explicit SupabaseStorageBucket(std::string bucketId) : _bucketId(std::move(bucketId)) {}

    std::string GetPublicUrl(const std::string& path) const;
    /// The reply's "signedURL" unchanged; nothing when the request fails or the key is missing.
    engine::Task<std::optional<std::string>> CreateSignedUrl(std::string path,
                                                             int expiresInSeconds) const;
    engine::Task<std::vector<FileObject>> List(std::string path = "",
                                               std::optional<SearchOptions> options = {}) const;
    /// The body bytes, or nothing (logged) when the request fails.
    engine::Task<std::optional<std::string>> Download(std::string path) const;
    engine::Task<bool> Upload(std::string path, std::string data,
                              std::string contentType = "application/octet-stream",
                              bool upsert = false) const;
    engine::Task<bool> Update(std::string path, std::string data,
                              std::string contentType = "application/octet-stream") const;
    engine::Task<bool> Move(std::string fromPath, std::string toPath) const;
    engine::Task<bool> Copy(std::string fromPath, std::string toPath) const;
    engine::Task<bool> Remove(std::vector<std::string> paths) const;

    const std::string& BucketId() const { return _bucketId; }
    static void SetHeaders(platform::HttpRequest& request);

  private:
    platform::HttpRequest CreateRequest(const std::string& url, platform::HttpMethod method,
                                        const std::optional<std::string>& jsonBody) const;

    std::string _bucketId;
};

}  // namespace zoo::backend
