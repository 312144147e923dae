#include "backend/supabase_realtime.h"

#include "backend_fixture.h"
#include "standin/realtime_endpoint.h"

namespace zoo::backend::testing {
namespace {

TEST(RealtimeSocketUrl, MapsOnlyTheScheme) {
    struct Case {
        std::string base;
        std::string socket;
    };
    const std::string tail = "/realtime/v1/websocket?apikey=key&vsn=1.0.0";
    const std::vector<Case> cases = {
        {"https://abc.supabase.co", "wss://abc.supabase.co" + tail},
        {"http://127.0.0.1:54321", "ws://127.0.0.1:54321" + tail},
        {"HTTPS://Shouty.example", "wss://Shouty.example" + tail},
        {"https://httpbin.example/http/api", "wss://httpbin.example/http/api" + tail},
        {"http://my-http-host:8080", "ws://my-http-host:8080" + tail},
        {"ftp://files.example", "ftp://files.example" + tail},
    };
    for (const auto& c : cases) EXPECT_EQ(RealtimeSocketUrl(c.base, "key"), c.socket) << c.base;
}

TEST(RealtimeMessageJson, WritesAllFourKeysAndReadsLeniently) {
    // Payload and ref are left unset here and must still be written, as null, so that the text has
    // its four keys in a fixed order.
    RealtimeMessage message;
    message.topic = "room:1";
    message.event = "phx_join";
    EXPECT_EQ(platform::ToJsonText(message.ToJson()),
              R"({"topic":"room:1","event":"phx_join","payload":null,"ref":null})");

    // The numeric ref 7 is read as the text "7", the missing topic stays unset and the unknown key
    // "extra" is ignored.
    auto read = RealtimeMessage::FromJson(R"({"event":"x","ref":7,"extra":1,"payload":{"a":1}})");
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->topic);
    EXPECT_EQ(read->ref, "7");
    EXPECT_EQ(read->payload, (Json{{"a", 1}}));
    // An array is valid JSON but not an object, so it gives no message, just like text that does
    // not parse.
    EXPECT_FALSE(RealtimeMessage::FromJson("[1,2]"));
    EXPECT_FALSE(RealtimeMessage::FromJson("{broken"));
}

class RealtimeTest : public BackendTest {
  protected:
    SupabaseRealtime& realtime() { return supabase->Realtime(); }
    standin::RealtimeEndpoint& endpoint() { return standIn.Realtime(); }

    /// One frame, then up to 2 ms of waiting on the socket.
    void SocketFrame(double seconds = 0.016) {
        engine->Step(seconds);
        realtime().WaitForActivity(2);
    }

    /// Zero-length frames until the condition holds: however long the network takes, no
    /// heartbeat falls due meanwhile.
    bool FramesUntil(const std::function<bool()>& done) {
        return Until(done, [this] { SocketFrame(0.0); });
    }

    void AwaitTask(const engine::Task<void>& task) {
        // A fatal assertion leaves only this helper, so Result() is not reached for an unfinished
        // task, but the calling test goes on.
        ASSERT_TRUE(FramesUntil([&] { return task.IsCompleted(); })) << "task did not finish";
        task.Result();
    }

    std::vector<Json> FramesAsJson() {
        std::vector<Json> out;
        // Keeps the order in which the endpoint recorded the frames. Json::parse throws on broken
        // text, so this suits tests where each frame is expected to be whole.
        for (const auto& frame : endpoint().Frames()) out.push_back(Json::parse(frame.text));
        return out;
    }

    // A finished send task says nothing about what the endpoint has read yet. Wait here before
    // indexing into its frames.
    bool FramesAtLeast(size_t count) {
        return FramesUntil([&] { return endpoint().Frames().size() >= count; });
    }

    /// Subscribes, then waits for the stand-in to count the connection open: its side of the
    /// handshake may finish after the client's, and what it pushes before goes nowhere.
    void SubscribeAndAwaitTheStandIn(RealtimeChannel& channel) {
        AwaitTask(channel.Subscribe());
        // The count must be exactly one, so this helper fits a test whose endpoint has no other
        // open connection.
        ASSERT_TRUE(FramesUntil([&] { return endpoint().OpenConnectionCount() == 1; }));
    }
};

TEST_F(RealtimeTest, ChannelIsMadeOnceUnderItsOwnName) {
    RealtimeChannel& first = realtime().Channel("realtime:lobby");
    // Asking again for the same topic returns the same object. The topic is used exactly as given,
    // with no prefix added or stripped, so "lobby" and "realtime:lobby" are two channels. Making
    // them opens no connection.
    EXPECT_EQ(&realtime().Channel("realtime:lobby"), &first);
    EXPECT_EQ(first.Topic(), "realtime:lobby");
    EXPECT_NE(&realtime().Channel("lobby"), &first);
    EXPECT_FALSE(realtime().IsConnected());
    EXPECT_EQ(endpoint().ConnectionCount(), 0);
}

TEST_F(RealtimeTest, RefsCountAcrossChannelsAndHeartbeats) {
    LogCapture log;
    // Nothing calls Connect() first: the subscribe opens the connection itself and then sends its
    // join with ref 1.
    AwaitTask(realtime().Channel("room:a").Subscribe());
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[SupabaseRealtime] Connected to WebSocket"));
    // Room b never subscribed, yet its broadcast goes out over the connection that room a opened.
    AwaitTask(realtime().Channel("room:b").Broadcast("move", Json{{"x", 1}}));
    AwaitTask(realtime().Channel("room:a").Track(Json{{"user", "u1"}}));
    AwaitTask(realtime().Channel("room:b").Unsubscribe());
    // The waits so far used zero-length frames, so no heartbeat has slipped in between. This
    // single 30 second step makes exactly one due, and it takes ref 5 after the four sends.
    SocketFrame(30.0);  // the heartbeat falls due
    ASSERT_TRUE(FramesAtLeast(5));

    auto frames = FramesAsJson();
    EXPECT_EQ(frames[0],
              Json::parse(R"({"topic":"room:a","event":"phx_join","payload":{},"ref":"1"})"));
    EXPECT_EQ(frames[1], Json::parse(R"({"topic":"room:b","event":"broadcast",
                                         "payload":{"event":"move","payload":{"x":1}},"ref":"2"})"));
    EXPECT_EQ(frames[2], Json::parse(R"({"topic":"room:a","event":"presence",
                                         "payload":{"type":"track","payload":{"user":"u1"}},"ref":"3"})"));
    EXPECT_EQ(frames[3],
              Json::parse(R"({"topic":"room:b","event":"phx_leave","payload":{},"ref":"4"})"));
    EXPECT_EQ(frames[4],
              Json::parse(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"5"})"));
    EXPECT_EQ(endpoint().ConnectionCount(), 1);

    auto upgrades = standIn.RequestsTo("/realtime/v1/websocket");
    ASSERT_EQ(upgrades.size(), 1u);
    // Compared as an ordered list of pairs, so the key must come before the version and nothing
    // else may be in the query.
    std::vector<std::pair<std::string, std::string>> query = {{"apikey", standIn.Options().anonKey},
                                                              {"vsn", "1.0.0"}};
    EXPECT_EQ(upgrades[0].queryItems, query);
}

TEST_F(RealtimeTest, RoutesByTopicAndEventAndDropsWhatItCannotRead) {
    std::vector<std::string> calls;
    // On() returns the channel, which allows the chain. Two listeners for one event are both kept
    // and run in the order they were added.
    realtime()
        .Channel("room:a")
        .On("broadcast", [&](const RealtimeMessage& m) { calls.push_back("first " + *m.ref); })
        .On("broadcast", [&](const RealtimeMessage& m) { calls.push_back("second " + *m.ref); })
        .OnPostgresChange("public", "profiles", "id=eq.1",
                          [&](const RealtimeMessage& m) { calls.push_back("db " + *m.ref); });
    SubscribeAndAwaitTheStandIn(realtime().Channel("room:a"));

    LogCapture log;
    auto push = [&](const std::string& topic, const std::string& event, const std::string& ref,
                    const std::string& filler = "") {
        endpoint().Push(platform::ToJsonText(
            Json{{"topic", topic}, {"event", event}, {"payload", {{"f", filler}}}, {"ref", ref}}));
    };
    push("room:a", "broadcast", "1");
    push("room:zzz", "broadcast", "2");  // no such channel
    push("room:a", "presence", "3");     // no listener
    endpoint().Push("this is not json");
    // The filler alone fills the limit and the JSON around it adds 67 bytes more, so this message
    // is too large and is dropped with a warning, without closing the connection.
    push("room:a", "broadcast", "4", std::string(SupabaseRealtime::kMaxMessageBytes, 'x'));
    // The payload names no schema, table or row, and the listener is still expected to run: the
    // event name is enough to route it.
    push("room:a", "postgres_changes", "5");
    // Exactly at the limit: {"topic":"room:a","event":"broadcast","payload":{"f":"…"},"ref":"6"}
    push("room:a", "broadcast", "6", std::string(SupabaseRealtime::kMaxMessageBytes - 67, 'y'));
    // Message 6 was pushed last on the same connection, so its calls show that the unreadable,
    // oversized and unrouted ones before it have been dealt with.
    ASSERT_TRUE(FramesUntil([&] { return calls.size() >= 4; }));

    EXPECT_EQ(calls,
              (std::vector<std::string>{"first 1", "second 1", "db 5", "first 6", "second 6"}));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[SupabaseRealtime] Dropped a message that is not a JSON object"));
    EXPECT_TRUE(
        log.ContainsSubstring(LogLevel::Warning, "[SupabaseRealtime] Dropped a message of 41"));
    EXPECT_TRUE(realtime().IsConnected());
}

TEST_F(RealtimeTest, ServerCloseClearsTheFlagAndTheNextSendReconnects) {
    SubscribeAndAwaitTheStandIn(realtime().Channel("room:a"));
    ASSERT_TRUE(realtime().IsConnected());

    LogCapture log;
    endpoint().CloseConnections();
    // The client learns of the close only while frames run, so the flag has to be polled.
    ASSERT_TRUE(FramesUntil([&] { return !realtime().IsConnected(); }));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[SupabaseRealtime] WebSocket closed"));

    AwaitTask(realtime().Channel("room:a").Broadcast("again", Json::object()));
    EXPECT_TRUE(realtime().IsConnected());
    ASSERT_TRUE(FramesAtLeast(2));
    auto frames = endpoint().Frames();
    // The endpoint numbers its connections from 1, so 2 proves a new one was opened. The ref
    // counter goes on from the join's 1 and does not restart with the connection.
    EXPECT_EQ(frames[1].connection, 2);
    EXPECT_EQ(Json::parse(frames[1].text)["ref"], "2");
}

TEST_F(RealtimeTest, DisposeClearsTheFlagAndKeepsChannelsAndRefs) {
    RealtimeChannel& channel = realtime().Channel("room:a");
    AwaitTask(channel.Subscribe());
    realtime().Dispose();
    // The flag falls inside Dispose() itself, with no frame in between. The endpoint needs frames
    // before it sees the connection end.
    EXPECT_FALSE(realtime().IsConnected());
    ASSERT_TRUE(FramesUntil([&] { return endpoint().OpenConnectionCount() == 0; }));

    AwaitTask(channel.Broadcast("back", Json::object()));
    // Dispose() keeps the channel objects, so a reference held from before stays valid and its
    // next send reconnects.
    EXPECT_EQ(&realtime().Channel("room:a"), &channel);
    ASSERT_TRUE(FramesAtLeast(2));
    EXPECT_EQ(endpoint().Frames()[1].connection, 2);
    EXPECT_EQ(Json::parse(endpoint().Frames()[1].text)["ref"], "2");
}

TEST_F(RealtimeTest, ConcurrentSendsAndHeartbeatGoOutAsWholeFrames) {
    AwaitTask(realtime().Channel("room:a").Subscribe());
    std::string big(200 * 1024, 'b');  // takes several writes on the socket
    // Neither task is awaited yet, so the sends overlap. They take refs 2 and 3, the heartbeat 4
    // and the third broadcast 5, and the frames must arrive in that order, none mixed into
    // another.
    auto first = realtime().Channel("room:a").Broadcast("big", Json{{"blob", big}});
    auto second = realtime().Channel("room:b").Broadcast("small", Json{{"n", 1}});
    SocketFrame(30.0);  // the heartbeat is sent while both broadcasts are in flight
    auto third = realtime().Channel("room:a").Broadcast("big", Json{{"blob", big}});
    AwaitTask(first);
    AwaitTask(second);
    AwaitTask(third);
    ASSERT_TRUE(FramesAtLeast(5));

    std::vector<std::string> refs;
    for (const auto& frame : endpoint().Frames()) {
        // With exceptions turned off, broken text gives a discarded value, so a torn frame fails
        // the assertion and shows its first 80 characters instead of throwing.
        auto json = Json::parse(frame.text, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << frame.text.substr(0, 80);
        refs.push_back(json["ref"]);
        // The join and the heartbeat have an empty payload and the small broadcast has no blob, so
        // both levels are checked before the comparison.
        if (json["payload"].contains("payload") && json["payload"]["payload"].contains("blob")) {
            EXPECT_EQ(json["payload"]["payload"]["blob"], big);
        }
    }
    EXPECT_EQ(refs, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(RealtimeTest, AFailedConnectIsLoggedAndTheSendGivesUp) {
    supabase->supabaseUrl = "http://127.0.0.1:1";
    LogCapture log;
    // The task still finishes when connecting fails. The error is logged and the frame is not
    // sent.
    AwaitTask(realtime().Channel("room:a").Subscribe());
    EXPECT_FALSE(realtime().IsConnected());
    EXPECT_TRUE(
        log.Contains(LogLevel::Error, "[SupabaseRealtime] Connection error: Connection refused"));

    // RealtimeSocketUrl leaves ftp as it is, so the connect step is what refuses the address.
    supabase->supabaseUrl = "ftp://127.0.0.1";
    AwaitTask(realtime().Connect());
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[SupabaseRealtime] Connection error: Not a websocket address"));

    // The address is read at each attempt, so correcting it is enough for the same client and
    // channel to connect.
    supabase->supabaseUrl = standIn.BaseUrl();
    AwaitTask(realtime().Channel("room:a").Subscribe());
    EXPECT_TRUE(realtime().IsConnected());
}

}  // namespace
}  // namespace zoo::backend::testing
