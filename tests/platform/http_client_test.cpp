#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include "engine/log.h"
#include "platform/json_util.h"
#include "real_wait.h"
#include "standin/stand_in.h"

namespace zoo::platform {
namespace {

using standin::Fault;
using standin::Route;
using standin::StandIn;

class HttpClientTest : public ::testing::Test {
  protected:
    // Waits on socket activity, never on a timer; the bound only stops a broken test.
    std::shared_ptr<HttpOperation> Run(const HttpRequest& request) {
        auto operation = client.Send(request);
        PollUntil([&] { return operation->IsDone(); }, [&] { client.WaitForActivity(50); });
        // An operation that outlasts the bound fails here but is still returned, so the caller's
        // own expectations run on it as well.
        EXPECT_TRUE(operation->IsDone());
        return operation;
    }

    // Members are destroyed in reverse order, so the client goes first, while the server it may
    // still be connected to exists.
    StandIn standIn;
    HttpClient client;
};

TEST_F(HttpClientTest, SendsMethodHeadersAndExactBodyBytes) {
    // The length is given because the text holds a NUL: 7 bytes of JSON, the NUL, 0xff and the 5
    // bytes of " tail" make 14. Built from the pointer alone, the string would end after the JSON
    // and the test would no longer cover binary bodies.
    const std::string bytes("{\"a\":1}\0\xff tail", 14);
    struct Case {
        HttpMethod method;
        bool withBody;
    };
    // Delete is sent both with and without a body, since the method alone does not decide whether
    // there is one.
    for (Case c : {Case{HttpMethod::Get, false}, Case{HttpMethod::Post, true},
                   Case{HttpMethod::Put, true}, Case{HttpMethod::Patch, true},
                   Case{HttpMethod::Delete, true}, Case{HttpMethod::Delete, false}}) {
        // Each case starts from an empty record, so the single entry expected below can only be
        // its own request.
        standIn.ClearRequests();
        HttpRequest request(c.method, standIn.BaseUrl() + "/storage/v1/object/b/p?x=1");
        request.SetHeader("Content-Type", "application/json");
        request.SetHeader("apikey", "first");
        request.SetHeader("APIKEY", "second");  // replaces by name, keeps the place
        request.SetHeader("X-Empty", "");
        if (c.withBody) request.SetBody(bytes);
        Run(request);

        auto recorded = standIn.Requests();
        // Must be an ASSERT: the lines below index the first element, which an empty record does
        // not have.
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, HttpMethodName(c.method));
        EXPECT_EQ(recorded[0].target, "/storage/v1/object/b/p?x=1");
        EXPECT_EQ(recorded[0].body, c.withBody ? bytes : "");
        EXPECT_EQ(recorded[0].Header("apikey"), "second");
        EXPECT_EQ(recorded[0].Header("X-Empty"), "");
        EXPECT_FALSE(recorded[0].HasHeader("Expect"));
        // Both spellings are counted because the lookup by name above would not reveal a
        // duplicate. Two headers sent side by side would give 2 here.
        int apikeys = 0;
        for (const auto& [name, value] : recorded[0].headers)
            apikeys += name == "APIKEY" || name == "apikey";
        EXPECT_EQ(apikeys, 1);
    }
}

TEST_F(HttpClientTest, ReceivesRawBytes) {
    // The third byte is a NUL, so the length 6 is needed here too; without it only two bytes would
    // be stored and compared.
    const std::string bytes("\x1f\x8b\0\x01zz", 6);
    standIn.PutObject("metadata", "blob", bytes);
    auto operation =
        Run(HttpRequest(HttpMethod::Get, standIn.BaseUrl() + "/storage/v1/object/metadata/blob"));
    EXPECT_EQ(operation->Outcome(), HttpOutcome::Success);
    EXPECT_EQ(operation->Bytes(), bytes);
}

TEST_F(HttpClientTest, ClassifiesOutcomes) {
    // A port bound but never listened on refuses connections; holding it keeps other tests
    // that run at the same time from taking it.
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port, so the two sockets bound to this endpoint get
    // different ones.
    const boost::asio::ip::tcp::endpoint loopback(boost::asio::ip::make_address("127.0.0.1"), 0);
    boost::asio::ip::tcp::socket refusing(io, loopback.protocol());
    refusing.bind(loopback);
    // The port number is known only after the bind, so it has to be read back from the socket.
    const unsigned short deadPort = refusing.local_endpoint().port();

    standIn.AddFault({"", "/status404"}, Fault::Status(404, "{\"message\":\"nope\"}"));
    // Built in a lambda that is called on the spot, because the Location header has to be added to
    // the reply after Status has made it. The last expectation of this test relies on that header:
    // its target must never be requested.
    standIn.AddFault({"", "/redirect"}, [] {
        Fault fault = Fault::Status(302, "");
        fault.reply.headers.emplace_back("Location", "/elsewhere");
        return fault;
    }());
    standIn.AddFault({"", "/drop"}, Fault::DropConnection());
    standIn.AddFault({"", "/truncated"}, Fault::Truncated());
    standIn.AddFault({"", "/stall"}, Fault::Stalled());
    standIn.AddFault({"", "/stall-body"}, Fault::StalledBody());
    // Accepts TCP connections (the kernel does) and never speaks: a TLS handshake never ends.
    boost::asio::ip::tcp::acceptor silent(io, loopback);
    // The kernel completes the TCP connection from the listen queue, so only the TLS handshake is
    // left hanging. This case has no limit on the whole request, which shows that the connect
    // time-out covers the handshake as well.
    const std::string silentHttps =
        "https://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/";

    // Only the cases about time-outs get short ones; the others are given time enough to fail
    // for their own reason on a busy machine.
    constexpr double kShort = 0.3;
    constexpr double kAmple = 10;
    // Status and body hold whatever arrived before the failure, independently of the outcome. A
    // truncated reply keeps its 200 and its partial body although it fails, and a status of 0
    // means that no status line was received.
    struct Case {
        std::string url;
        double timeout;  // whole request, 0 for none
        double connectTimeout;
        HttpOutcome outcome;
        long status;
        std::string error;
        std::string body;
    };
    // The TLS case below reuses this address: substr(4) drops the leading "http", and "https" is
    // put in front of the rest, so host and port stay the same and only the scheme changes.
    const std::string base = standIn.BaseUrl();
    const std::vector<Case> cases = {
        {base + "/status404", 0, kAmple, HttpOutcome::ProtocolError, 404, "HTTP/1.1 404 Not Found",
         "{\"message\":\"nope\"}"},
        {base + "/redirect", 0, kAmple, HttpOutcome::Success, 302, "", ""},
        {base + "/drop", 0, kAmple, HttpOutcome::ConnectionError, 0,
         "Server returned nothing (no headers, no data)", ""},
        {base + "/truncated", 0, kAmple, HttpOutcome::DataProcessingError, 200,
         "Transferred a partial file", "{\"partial\":"},
        {base + "/stall", kShort, kAmple, HttpOutcome::ConnectionError, 0, "Timeout was reached",
         ""},
        // A time-out is a lost connection even after the status line, which must come first.
        {base + "/stall-body", 2, kAmple, HttpOutcome::ConnectionError, 200, "Timeout was reached",
         "{\"partial\":"},
        {silentHttps, 0, kShort, HttpOutcome::ConnectionError, 0, "Timeout was reached", ""},
        // TLS spoken to a plain HTTP server fails in the handshake.
        {"https" + base.substr(4) + "/tls", 0, kAmple, HttpOutcome::ConnectionError, 0,
         "SSL connect error", ""},
        {"http://127.0.0.1:" + std::to_string(deadPort) + "/", 0, kAmple,
         HttpOutcome::ConnectionError, 0, "Couldn't connect to server", ""},
        {"ftp://127.0.0.1/file", 0, kAmple, HttpOutcome::DataProcessingError, 0,
         "Unsupported or malformed URL", ""},
        {"/functions/v1/server-match", 0, kAmple, HttpOutcome::DataProcessingError, 0,
         "Unsupported or malformed URL", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpRequest request(HttpMethod::Get, c.url);
        request.timeoutSeconds = c.timeout;
        request.connectTimeoutSeconds = c.connectTimeout;
        auto operation = Run(request);
        EXPECT_EQ(operation->Outcome(), c.outcome);
        EXPECT_EQ(operation->Status(), c.status);
        EXPECT_EQ(operation->Error(), c.error);
        EXPECT_EQ(operation->Text(), c.body);
    }
    // Checked after the loop, when the redirect case has run: a 302 is handed to the caller as a
    // success and is not followed.
    EXPECT_TRUE(standIn.RequestsTo("/elsewhere").empty());
}

TEST_F(HttpClientTest, RepliesLongerThanTheLimitFailWithALogLine) {
    // The limit set below is 1024 bytes and is inclusive: 1024 passes and 1025 fails, whether the
    // length is announced or found out chunk by chunk.
    struct Case {
        size_t bodyBytes;
        bool chunked;  // the size is learnt while reading, not from the announced length
        HttpOutcome outcome;
    };
    const std::vector<Case> cases = {
        {1024, false, HttpOutcome::Success},
        {1025, false, HttpOutcome::DataProcessingError},
        {1024, true, HttpOutcome::Success},
        {1025, true, HttpOutcome::DataProcessingError},
        {64 * 1024, true, HttpOutcome::DataProcessingError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bodyBytes) + (c.chunked ? " chunked" : ""));
        // Every case answers on the same path, so the previous case's reply has to go before the
        // next one is added.
        standIn.ClearFaults();
        Fault fault = Fault::Status(200, std::string(c.bodyBytes, 'x'), "text/plain");
        fault.reply.chunked = c.chunked;
        standIn.AddFault({"", "/rest/v1/profiles"}, fault);
        // Created anew in each pass, so the line count below covers this case alone.
        engine::LogCapture log;
        // The query carries a marker that must stay out of the log: the line expected below ends
        // the URL at the path.
        HttpRequest request(HttpMethod::Get, standIn.BaseUrl() + "/rest/v1/profiles?id=eq.secret");
        request.maxReplyBytes = 1024;
        auto operation = Run(request);
        EXPECT_EQ(operation->Outcome(), c.outcome);
        if (c.outcome == HttpOutcome::Success) {
            EXPECT_EQ(operation->Text().size(), c.bodyBytes);
            EXPECT_TRUE(log.lines().empty());
            continue;
        }
        EXPECT_EQ(operation->Error(), "Reply body larger than 1024 bytes");
        // An oversized reply gives up its whole body, unlike a truncated one, which keeps the part
        // that came.
        EXPECT_TRUE(operation->Text().empty());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
        EXPECT_EQ(log.lines()[0].text, "[HttpClient] GET " + standIn.BaseUrl() +
                                           "/rest/v1/profiles: Reply body larger than 1024 "
                                           "bytes; the request failed");
    }
}

TEST(ReplyForLogTest, TellsTheStatusAndOnlyTheErrorAndMessageOfAJsonReply) {
    // The two-byte character starts after 119 bytes, so a cut at byte 120 would split it. The
    // expected text stops before the character, which keeps the log line valid UTF-8.
    const std::string longMessage = std::string(119, 'm') + "\xc3\xa9" + std::string(50, 'n');
    // Here error is an object and message a number. Neither may be quoted, as the object holds a
    // password, so the result falls back to the size of the reply.
    const std::string noText = R"({"error":{"password":"pw1"},"message":7})";
    const std::string echo = "POST /auth/v1/token\r\n\r\n{\"password\":\"pw1\"}";
    auto Size = [](const std::string& text) { return std::to_string(text.size()); };
    struct Case {
        const char* name;
        int64_t status;
        std::string body;
        std::string expected;
    };
    // Error is told before message, msg stands in for message, and other fields such as password
    // or echo never appear. A reply that is not JSON, or has no usable text, is told by its size
    // only. In the line break case the JSON escape is expected to come out escaped again, as a
    // backslash and an n.
    const std::vector<Case> cases = {
        {"both fields", 400,
         R"({"error":"invalid_grant","message":"Invalid login credentials","password":"pw1"})",
         R"(status 400: error "invalid_grant", message "Invalid login credentials")"},
        {"the auth service's names", 400,
         R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})",
         R"(status 400: msg "Invalid login credentials")"},
        {"error only", 500, R"({"error":"down","echo":"Bearer tok"})",
         R"(status 500: error "down")"},
        {"cut at a character", 422, R"({"message":")" + longMessage + "\"}",
         "status 422: message \"" + std::string(119, 'm') + "...\""},
        {"a line break cannot start a line", 400, "{\"message\":\"a\\n[info] forged\"}",
         R"(status 400: message "a\n[info] forged")"},
        {"fields that are no text", 400, noText,
         "status 400, a reply of " + Size(noText) + " bytes"},
        {"an echo as text", 502, echo, "status 502, a reply of " + Size(echo) + " bytes"},
        {"empty", 503, "", "status 503, an empty reply"},
        {"no status", 0, "", "no status, an empty reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplyForLog(c.status, c.body), c.expected);
    }
}

TEST_F(HttpClientTest, FailureForLogLeavesOutWhatAnEchoingServerRepeats) {
    const std::string secret = "sekrit-token-0123";
    for (bool asJson : {false, true}) {
        SCOPED_TRACE(asJson ? "echo as JSON" : "echo as text");
        standIn.ClearFaults();
        standIn.AddFault({"", "/echo"}, Fault::Echo(401, asJson));
        HttpRequest request(HttpMethod::Post, standIn.BaseUrl() + "/echo");
        request.SetHeader("Authorization", "Bearer " + secret);
        request.SetBody("{\"password\":\"" + secret + "\"}");
        auto operation = Run(request);
        // These are ASSERTs because the search for the secret below proves nothing unless the
        // server really sent it back.
        ASSERT_EQ(operation->Outcome(), HttpOutcome::ProtocolError);
        // The echo is real: the status text and the body both carry the secret.
        ASSERT_NE(operation->Error().find(secret), std::string::npos);
        ASSERT_NE(operation->Text().find(secret), std::string::npos);
        const std::string line = FailureForLog(*operation);
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
        // The exact line is compared too, so that an empty or unrelated text cannot pass merely by
        // lacking the secret.
        EXPECT_EQ(line, asJson ? std::string(R"(status 401: error "echo")")
                               : "status 401, a reply of " +
                                     std::to_string(operation->Text().size()) + " bytes");
    }
    // A failure of the transport is told in its own words, with what came of the reply.
    standIn.AddFault({"", "/truncated"}, Fault::Truncated());
    // The body received before the cut is {"partial": and that makes the 11 bytes expected in the
    // line.
    auto cut = Run(HttpRequest(HttpMethod::Get, standIn.BaseUrl() + "/truncated"));
    EXPECT_EQ(FailureForLog(*cut), "Transferred a partial file (status 200, 11 bytes received)");
}

TEST_F(HttpClientTest, RefusesHeaderValuesThatCouldAddHeaders) {
    // A line break, bare or after a carriage return, would end the header and start another. The
    // NUL value needs its length of 3, or it would shrink to a harmless "a".
    for (std::string value :
         {std::string("token\r\nX-Admin: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
        HttpRequest request(HttpMethod::Get, standIn.BaseUrl() + "/auth/v1/user");
        request.SetHeader("Authorization", "Bearer " + value);
        auto operation = Run(request);
        EXPECT_EQ(operation->Outcome(), HttpOutcome::DataProcessingError);
        EXPECT_EQ(operation->Error(), "Invalid header value");
    }
    // The record is not cleared between the values, so 0 shows that each of the three was refused
    // before anything was sent.
    EXPECT_EQ(standIn.RequestCount(), 0u);
}

}  // namespace
}  // namespace zoo::platform
