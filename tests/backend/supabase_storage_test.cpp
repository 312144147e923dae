#include "backend/supabase_storage.h"

#include "backend_fixture.h"

namespace zoo::backend::testing {
namespace {

std::vector<std::string> HeaderNames(const standin::RecordedRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers)
        if (name == "apikey" || name == "Authorization" || name == "Content-Type" ||
            name == "x-upsert")
            names.push_back(name);
    return names;
}

TEST_F(BackendTest, UploadSendsRawBytesAndHonoursUpsert) {
    auto bucket = supabase->Storage().From("match-analytics");
    const std::string gz("\x1f\x8b\x08\0\xff", 5);
    EXPECT_TRUE(Await(supabase->Storage().CreateBucket("match-analytics", true)));
    EXPECT_FALSE(Await(supabase->Storage().CreateBucket("match-analytics", true)));  // exists
    EXPECT_TRUE(Await(bucket.Upload("room.json.gz", gz, "application/gzip", false)));
    EXPECT_FALSE(Await(bucket.Upload("room.json.gz", "again", "application/gzip", false)));
    EXPECT_TRUE(Await(bucket.Update("room.json.gz", gz + "2")));
    EXPECT_EQ(standIn.Object("match-analytics", "room.json.gz"), gz + "2");

    auto recorded = standIn.Requests();
    ASSERT_EQ(recorded.size(), 5u);
    EXPECT_EQ(recorded[0].target, "/storage/v1/bucket");
    EXPECT_EQ(recorded[0].body,
              R"({"id":"match-analytics","name":"match-analytics","public":true})");
    EXPECT_EQ(recorded[2].method, "PUT");
    EXPECT_EQ(recorded[2].target, "/storage/v1/object/match-analytics/room.json.gz");
    EXPECT_EQ(recorded[2].body, gz);
    EXPECT_EQ(recorded[2].Header("Content-Type"), "application/gzip");
    EXPECT_EQ(recorded[2].Header("x-upsert"), "false");
    EXPECT_EQ(HeaderNames(recorded[2]),
              (std::vector<std::string>{"apikey", "Authorization", "Content-Type", "x-upsert"}));
    EXPECT_EQ(recorded[4].Header("x-upsert"), "true");
    EXPECT_EQ(recorded[4].Header("Content-Type"), "application/octet-stream");
}

TEST_F(BackendTest, ObjectOperationsWriteTheirRequests) {
    standIn.PutObject("metadata", "a/one", "1");
    standIn.PutObject("metadata", "a/two", "2");
    auto bucket = supabase->Storage().From("metadata");

    auto listed = Await(bucket.List("a"));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "one");
    EXPECT_EQ(listed[0].metadata.size, 1);
    SearchOptions options;
    options.limit = 1;
    options.prefix = "overwritten";
    options.sortBy.order = "desc";
    auto limited = Await(bucket.List("a", options));
    ASSERT_EQ(limited.size(), 1u);
    EXPECT_EQ(limited[0].name, "two");
    EXPECT_TRUE(Await(bucket.Remove({"a/one", "a/two"})));
    EXPECT_FALSE(standIn.Object("metadata", "a/one"));
    EXPECT_EQ(Await(bucket.CreateSignedUrl("versiondata", 60))
                  .value_or("")
                  .rfind("/object/sign/metadata/versiondata?token=", 0),
              0u);
    EXPECT_EQ(bucket.GetPublicUrl("x/y"),
              standIn.BaseUrl() + "/storage/v1/object/public/metadata/x/y");

    auto recorded = standIn.Requests();
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[0].target, "/storage/v1/object/list/metadata");
    EXPECT_EQ(recorded[0].body,
              R"({"limit":100,"offset":0,"prefix":"a","sortBy":{"column":"name","order":"asc"}})");
    EXPECT_EQ(recorded[1].body,
              R"({"limit":1,"offset":0,"prefix":"a","sortBy":{"column":"name","order":"desc"}})");
    EXPECT_EQ(recorded[2].method, "DELETE");
    EXPECT_EQ(recorded[2].target, "/storage/v1/object/metadata");
    EXPECT_EQ(recorded[2].body, R"({"prefixes":["a/one","a/two"]})");
    EXPECT_EQ(recorded[3].body, R"({"expiresIn":60})");
}

TEST_F(BackendTest, StorageFailuresGiveEmptyResults) {
    LogCapture log;
    auto bucket = supabase->Storage().From("metadata");
    EXPECT_FALSE(Await(bucket.Download("missing")));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[SupabaseStorage] Download Error: HTTP/1.1 400 Bad Request"));
    EXPECT_FALSE(Await(bucket.CreateSignedUrl("missing", 60)));
    EXPECT_FALSE(Await(supabase->Storage().GetBucket("nope")));
    EXPECT_EQ(Await(supabase->Storage().GetBucket("metadata"))->id, "metadata");

    // A sign reply without the key is no error.
    standIn.AddFault({"POST", "/storage/v1/object/sign/*"},
                     standin::Fault::JsonReply(200, {{"other", "x"}}), 1);
    EXPECT_FALSE(Await(bucket.CreateSignedUrl("versiondata", 60)));
    auto version = Await(bucket.Download("versiondata"));
    ASSERT_TRUE(version);
    EXPECT_EQ(platform::ReadText(*platform::ParseJson(*version), "latestVersion"), "0.0.0");
    EXPECT_EQ(log.lines().size(), 1u);  // only the failed download logs
}

}  // namespace
}  // namespace zoo::backend::testing
