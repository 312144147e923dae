/*
 * Exercises bucket and object calls of the storage client against standIn, and checks standIn's
 * own rules for writing objects. The tests compare three things: the value a call returns, the
 * request as recorded, and the object left on the server. Refusals come back as false or an empty
 * value, and just some of them log a line, so the log checks are part of the contract. Tests that
 * compare requests by index depend on the exact order of the calls before them.
 */
#include "backend/supabase_storage.h"

#include "backend_fixture.h"
#include "platform/http_await.h"

namespace zoo::backend::testing {
namespace {

// Keeps the order of arrival, so a caller can check the sequence of these headers as well as their
// presence.
std::vector<std::string> HeaderNames(const standin::RecordedRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers)
        if (name == "apikey" || name == "Authorization" || name == "Content-Type" ||
            name == "x-upsert")
            names.push_back(name);
    return names;
}

TEST_F(BackendTest, UploadPostsRawBytesAndHonoursUpsert) {
    auto bucket = supabase->Storage().From("match-analytics");
    // The explicit length is needed because the bytes include a zero: without it the string would
    // stop after 3 of its 5 bytes.
    const std::string gz("\x1f\x8b\x08\0\xff", 5);
    LogCapture log;
    EXPECT_TRUE(Await(supabase->Storage().CreateBucket("match-analytics", true)));
    EXPECT_FALSE(Await(supabase->Storage().CreateBucket("match-analytics", true)));  // exists
    // A new object, as every match's analytics file is, with and without upsert.
    EXPECT_TRUE(Await(bucket.Upload("room.json.gz", gz, "application/gzip", false)));
    EXPECT_TRUE(Await(bucket.Upload("other.json.gz", gz, "application/gzip", true)));
    // This also covers the refused second CreateBucket, which returns false without logging.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(Await(bucket.Upload("room.json.gz", "again", "application/gzip", false)));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[SupabaseStorage] Upload Error: status 400: error \"Duplicate\", "
                             "message \"The resource already exists\""));
    // Update is sent as a POST with x-upsert true, so it may replace the object that the upload
    // before it could not. With no type given, it goes out as application/octet-stream.
    EXPECT_TRUE(Await(bucket.Update("room.json.gz", gz + "2")));
    EXPECT_EQ(standIn.Object("match-analytics", "room.json.gz"), gz + "2");
    EXPECT_EQ(standIn.Object("match-analytics", "other.json.gz"), gz);

    auto recorded = standIn.Requests();
    // Indexes 0 and 1 are the bucket calls, 2 and 3 the accepted uploads, 4 the refused one and 5
    // the update.
    ASSERT_EQ(recorded.size(), 6u);
    EXPECT_EQ(recorded[0].target, "/storage/v1/bucket");
    EXPECT_EQ(recorded[0].body,
              R"({"id":"match-analytics","name":"match-analytics","public":true})");
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(recorded[i].method, "POST");
    EXPECT_EQ(recorded[2].target, "/storage/v1/object/match-analytics/room.json.gz");
    EXPECT_EQ(recorded[2].body, gz);
    EXPECT_EQ(recorded[2].Header("Content-Type"), "application/gzip");
    EXPECT_EQ(recorded[2].Header("x-upsert"), "false");
    EXPECT_EQ(HeaderNames(recorded[2]),
              (std::vector<std::string>{"apikey", "Authorization", "Content-Type", "x-upsert"}));
    EXPECT_EQ(recorded[3].Header("x-upsert"), "true");
    EXPECT_EQ(recorded[5].Header("x-upsert"), "true");
    EXPECT_EQ(recorded[5].Header("Content-Type"), "application/octet-stream");
}

// Checks the server object itself, since the other tests rely on its answers. A POST creates a
// missing object and needs upsert to replace one; a PUT replaces an existing object and refuses a
// missing one, whatever upsert says. The table holds all eight combinations.
TEST_F(BackendTest, StandInWritesObjectsAsTheHostedServiceDoes) {
    struct Case {
        std::string method;
        bool exists;
        bool upsert;
        int status;
        std::string message;  // of the JSON error, when refused
    };
    const std::vector<Case> cases = {
        {"POST", false, false, 200, ""},
        {"POST", false, true, 200, ""},
        {"POST", true, false, 400, "The resource already exists"},
        {"POST", true, true, 200, ""},
        {"PUT", false, false, 400, "Object not found"},
        {"PUT", false, true, 400, "Object not found"},
        {"PUT", true, false, 200, ""},
        {"PUT", true, true, 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + (c.exists ? " existing" : " missing") +
                     (c.upsert ? " upsert" : ""));
        // Every case starts from a stored "old", removed again when the object should be missing,
        // so nothing carries over from the case before.
        standIn.PutObject("metadata", "file", "old");
        if (!c.exists) Await(supabase->Storage().From("metadata").Remove({"file"}));
        // Built by hand because the client's Upload and Update both send POST, which would leave
        // the PUT cases out of reach.
        platform::HttpRequest request(
            c.method == "PUT" ? platform::HttpMethod::Put : platform::HttpMethod::Post,
            standIn.BaseUrl() + "/storage/v1/object/metadata/file");
        request.SetBody("new");
        request.SetHeader("x-upsert", c.upsert ? "true" : "false");
        auto operation = Await(platform::SendAndAwait(request));
        EXPECT_EQ(operation->Status(), c.status);
        // A refused write must change nothing: a POST without upsert on an existing object gives
        // 400 and leaves "old", while a refused PUT on a missing object leaves nothing, read as an
        // empty string.
        std::string stored = c.status == 200 ? "new" : (c.exists ? "old" : "");
        EXPECT_EQ(standIn.Object("metadata", "file").value_or(""), stored);
        if (!c.message.empty()) {
            EXPECT_EQ(platform::ReadText(*platform::ParseJson(operation->Text()), "message"),
                      c.message);
        }
    }
}

TEST_F(BackendTest, WritesWithAnUnreadableSuccessReplyFail) {
    auto bucket = supabase->Storage().From("match-analytics");
    Await(supabase->Storage().CreateBucket("match-analytics", true));
    // Opened after the bucket is created, so the count of one line below belongs to the upload.
    LogCapture log;
    standIn.AddFault({"POST", "/storage/v1/object/*"},
                     Fault::Status(200, "<html>Welcome</html>", "text/html"), 1);
    EXPECT_FALSE(Await(bucket.Upload("room.json.gz", "gz", "application/gzip", true)));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text.rfind("[SupabaseStorage] Upload Error: Unreadable reply: the "
                                        "reply is not JSON (",
                                        0),
              0u)
        << log.lines()[0].text;
    // The count is the length of the body: 6 for the opening tag, 7 for the word and 7 for the
    // closing tag.
    EXPECT_TRUE(log.lines()[0].text.ends_with(") (status 200, a reply of 20 bytes)"))
        << log.lines()[0].text;
    standIn.AddFault({"DELETE", "/storage/v1/object/*"},
                     Fault::Status(200, "<html>Welcome</html>", "text/html"), 1);
    EXPECT_FALSE(Await(bucket.Remove({"room.json.gz"})));
}

TEST_F(BackendTest, ObjectOperationsWriteTheirRequests) {
    standIn.PutObject("metadata", "a/one", "1");
    standIn.PutObject("metadata", "a/two", "2");
    auto bucket = supabase->Storage().From("metadata");

    // Listed names are relative to the prefix, so "a/one" comes back as "one". Its size is 1 for
    // the single byte stored.
    auto listed = Await(bucket.List("a"));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "one");
    EXPECT_EQ(listed[0].metadata.size, 1);
    SearchOptions options;
    options.limit = 1;
    // The path passed to List wins over this field: the recorded body carries "a".
    options.prefix = "overwritten";
    options.sortBy.order = "desc";
    auto limited = Await(bucket.List("a", options));
    ASSERT_EQ(limited.size(), 1u);
    // Sorting comes before the limit: descending order puts "two" ahead of "one", and the limit of
    // 1 then keeps "two".
    EXPECT_EQ(limited[0].name, "two");
    EXPECT_TRUE(Await(bucket.Remove({"a/one", "a/two"})));
    EXPECT_FALSE(standIn.Object("metadata", "a/one"));
    // The token is left unchecked, and the result is a path without the server's base URL.
    EXPECT_EQ(Await(bucket.CreateSignedUrl("versiondata", 60))
                  .value_or("")
                  .rfind("/object/sign/metadata/versiondata?token=", 0),
              0u);
    // Built without a request, which is why four are recorded below and not five; the object x/y
    // need not exist.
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
    // Several paths go out in one DELETE on the bucket, listed in the body and not in the target.
    EXPECT_EQ(recorded[2].body, R"({"prefixes":["a/one","a/two"]})");
    EXPECT_EQ(recorded[3].body, R"({"expiresIn":60})");
}

TEST_F(BackendTest, StorageFailuresGiveEmptyResults) {
    LogCapture log;
    auto bucket = supabase->Storage().From("metadata");
    EXPECT_FALSE(Await(bucket.Download("missing")));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[SupabaseStorage] Download Error: status 400: error \"not_found\", "
                             "message \"Object not found\""));
    // This refusal and the unknown bucket after it give empty values without a log line, as the
    // final count confirms.
    EXPECT_FALSE(Await(bucket.CreateSignedUrl("missing", 60)));
    EXPECT_FALSE(Await(supabase->Storage().GetBucket("nope")));
    EXPECT_EQ(Await(supabase->Storage().GetBucket("metadata"))->id, "metadata");

    // A sign reply without the key is no error.
    standIn.AddFault({"POST", "/storage/v1/object/sign/*"},
                     standin::Fault::JsonReply(200, {{"other", "x"}}), 1);
    // The object exists and would be signed normally; the prepared reply lacks the signed URL, so
    // the result is empty.
    EXPECT_FALSE(Await(bucket.CreateSignedUrl("versiondata", 60)));
    auto version = Await(bucket.Download("versiondata"));
    ASSERT_TRUE(version);
    EXPECT_EQ(platform::ReadText(*platform::ParseJson(*version), "latestVersion"), "0.0.0");
    EXPECT_EQ(log.lines().size(), 1u);  // only the failed download logs
}

}  // namespace
}  // namespace zoo::backend::testing
