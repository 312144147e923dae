#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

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
        for (int i = 0; i < 400 && !operation->IsDone(); ++i) client.WaitForActivity(50);
        EXPECT_TRUE(operation->IsDone());
        return operation;
    }

    StandIn standIn;
    HttpClient client;
};

TEST_F(HttpClientTest, SendsMethodHeadersAndExactBodyBytes) {
    const std::string bytes("{\"a\":1}\0\xff tail", 14);
    struct Case {
        HttpMethod method;
        bool withBody;
    };
    for (Case c : {Case{HttpMethod::Get, false}, Case{HttpMethod::Post, true},
                   Case{HttpMethod::Put, true}, Case{HttpMethod::Patch, true},
                   Case{HttpMethod::Delete, true}, Case{HttpMethod::Delete, false}}) {
        standIn.ClearRequests();
        HttpRequest request(c.method, standIn.BaseUrl() + "/storage/v1/object/b/p?x=1");
        request.SetHeader("Content-Type", "application/json");
        request.SetHeader("apikey", "first");
        request.SetHeader("APIKEY", "second");  // replaces by name, keeps the place
        request.SetHeader("X-Empty", "");
        if (c.withBody) request.SetBody(bytes);
        Run(request);

        auto recorded = standIn.Requests();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, HttpMethodName(c.method));
        EXPECT_EQ(recorded[0].target, "/storage/v1/object/b/p?x=1");
        EXPECT_EQ(recorded[0].body, c.withBody ? bytes : "");
        EXPECT_EQ(recorded[0].Header("apikey"), "second");
        EXPECT_EQ(recorded[0].Header("X-Empty"), "");
        EXPECT_FALSE(recorded[0].HasHeader("Expect"));
        int apikeys = 0;
        for (const auto& [name, value] : recorded[0].headers)
            apikeys += name == "APIKEY" || name == "apikey";
        EXPECT_EQ(apikeys, 1);
    }
}

TEST_F(HttpClientTest, ReceivesRawBytes) {
    const std::string bytes("\x1f\x8b\0\x01zz", 6);
    standIn.PutObject("metadata", "blob", bytes);
    auto operation =
        Run(HttpRequest(HttpMethod::Get, standIn.BaseUrl() + "/storage/v1/object/metadata/blob"));
    EXPECT_EQ(operation->Outcome(), HttpOutcome::Success);
    EXPECT_EQ(operation->Bytes(), bytes);
}

TEST_F(HttpClientTest, ClassifiesOutcomes) {
    // A port nobody listens on: bind one, then close it.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor closed(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    unsigned short deadPort = closed.local_endpoint().port();
    closed.close();

    standIn.AddFault({"", "/status404"}, Fault::Status(404, "{\"message\":\"nope\"}"));
    standIn.AddFault({"", "/redirect"}, [] {
        Fault fault = Fault::Status(302, "");
        fault.reply.headers.emplace_back("Location", "/elsewhere");
        return fault;
    }());
    standIn.AddFault({"", "/drop"}, Fault::DropConnection());
    standIn.AddFault({"", "/truncated"}, Fault::Truncated());
    standIn.AddFault({"", "/stall"}, Fault::Stalled());

    struct Case {
        std::string url;
        double timeout;
        HttpOutcome outcome;
        long status;
        std::string error;
        std::string body;
    };
    const std::string base = standIn.BaseUrl();
    const std::vector<Case> cases = {
        {base + "/status404", 0, HttpOutcome::ProtocolError, 404, "HTTP/1.1 404 Not Found",
         "{\"message\":\"nope\"}"},
        {base + "/redirect", 0, HttpOutcome::Success, 302, "", ""},
        {base + "/drop", 0, HttpOutcome::ConnectionError, 0,
         "Server returned nothing (no headers, no data)", ""},
        {base + "/truncated", 0, HttpOutcome::DataProcessingError, 200,
         "Transferred a partial file", "{\"partial\":"},
        {base + "/stall", 0.3, HttpOutcome::ConnectionError, 0, "Timeout was reached", ""},
        {"http://127.0.0.1:" + std::to_string(deadPort) + "/", 0, HttpOutcome::ConnectionError, 0,
         "Couldn't connect to server", ""},
        {"ftp://127.0.0.1/file", 0, HttpOutcome::DataProcessingError, 0,
         "Unsupported or malformed URL", ""},
        {"/functions/v1/server-match", 0, HttpOutcome::DataProcessingError, 0,
         "Unsupported or malformed URL", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpRequest request(HttpMethod::Get, c.url);
        request.timeoutSeconds = c.timeout;
        auto operation = Run(request);
        EXPECT_EQ(operation->Outcome(), c.outcome);
        EXPECT_EQ(operation->Status(), c.status);
        EXPECT_EQ(operation->Error(), c.error);
        EXPECT_EQ(operation->Text(), c.body);
    }
    EXPECT_TRUE(standIn.RequestsTo("/elsewhere").empty());
}

TEST_F(HttpClientTest, RefusesHeaderValuesThatCouldAddHeaders) {
    for (std::string value :
         {std::string("token\r\nX-Admin: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
        HttpRequest request(HttpMethod::Get, standIn.BaseUrl() + "/auth/v1/user");
        request.SetHeader("Authorization", "Bearer " + value);
        auto operation = Run(request);
        EXPECT_EQ(operation->Outcome(), HttpOutcome::DataProcessingError);
        EXPECT_EQ(operation->Error(), "Invalid header value");
    }
    EXPECT_EQ(standIn.RequestCount(), 0u);
}

}  // namespace
}  // namespace zoo::platform
