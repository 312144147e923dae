// The stand-in's room store answers the "server-match" protocol as the match server speaks it,
// so cross-layer flows can run against it.
#include "backend/supabase_functions.h"
#include "backend_fixture.h"

namespace zoo::backend::testing {
namespace {

TEST_F(BackendTest, RoomStoreAnswersEveryAction) {
    supabase->Auth().SetAccessToken(standIn.Options().serviceKey);
    auto call = [&](Json body) {
        SupabaseResponse response = Await(supabase->Functions().Invoke("server-match", body));
        EXPECT_TRUE(response.Success()) << body.dump() << " -> " << response.Error;
        return platform::ParseJson(response.Result).value_or(Json());
    };
    auto room = [](const std::string& id) {
        Json row;
        row["IP_ADDRESS"] = "10.0.0.5:7777";
        row["gameID"] = id;
        row["STATE"] = "0";
        row["PLAYER1"] = nullptr;
        row["PLAYER2"] = nullptr;
        return row;
    };
    call(Json{{"action", "register_batch"}, {"rooms", Json::array({room("g1"), room("g2")})}});
    EXPECT_EQ(call(Json{{"action", "get_open_room_count"}})["openRooms"], 2);

    // A player queues through "join-queue" with its own session.
    auto player = standIn.CreateUser("p@example.com", "secret123");
    supabase->Auth().SetAccessToken(player.accessToken);
    SupabaseResponse joined = Await(supabase->Functions().Invoke("join-queue"));
    auto reply = platform::ReadTextMap(joined.Result);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["ip"], "10.0.0.5:7777");
    EXPECT_EQ((*reply)["reconnect"], "false");
    const std::string gameId = (*reply)["matchId"];

    supabase->Auth().SetAccessToken(standIn.Options().serviceKey);
    EXPECT_EQ(call(Json{{"action", "verify_player_match"}, {"userId", player.userId}})["gameID"],
              gameId);
    EXPECT_EQ(call(Json{{"action", "verify_player_match"}, {"userId", "nobody"}}), Json::object());
    EXPECT_EQ(call(Json{{"action", "get_open_room_count"}})["openRooms"], 1);
    Json status = call(Json{{"action", "get_room_status"}, {"gameID", gameId}});
    EXPECT_EQ(status["PLAYER1"], player.userId);
    EXPECT_TRUE(status["PLAYER2"].is_null());

    call(Json{{"action", "update_room_slots"},
              {"gameID", gameId},
              {"player1", nullptr},
              {"player2", nullptr},
              {"state", 0}});
    EXPECT_EQ(call(Json{{"action", "get_open_room_count"}})["openRooms"], 2);
    call(Json{{"action", "heartbeat"}, {"gameIDs", Json::array({"g1", "g2"})}});
    call(Json{{"action", "end_match"}, {"gameID", "g1"}});
    EXPECT_FALSE(standIn.Rooms().contains("g1"));
    EXPECT_TRUE(standIn.Rooms()["g2"].contains("lastHeartbeat"));

    SupabaseResponse missing = Await(supabase->Functions().Invoke(
        "server-match", Json{{"action", "get_room_status"}, {"gameID", "g1"}}));
    EXPECT_EQ(missing.Status, 404);
}

TEST_F(BackendTest, StandInCanRefuseANonJwtBearerOnFunctionsAsTheHostedGatewayDoes) {
    struct Case {
        std::string name;
        std::string token;  // empty: a player's session token
        std::vector<std::string> withoutJwtCheck;
        int64_t status;
    };
    const std::vector<Case> cases = {
        {"secret key", "sb_secret_match_server", {}, 401},
        {"secret key, deployed without the check", "sb_secret_match_server", {"server-match"}, 200},
        {"legacy key", "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoic2VydmljZSJ9.c2lnbmF0dXJl", {}, 200},
        {"session token", "", {}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::StandInOptions options;
        options.verifyFunctionJwt = true;
        options.functionsWithoutJwtCheck = c.withoutJwtCheck;
        standin::StandIn gateway(options);
        supabase->supabaseUrl = gateway.BaseUrl();
        supabase->Auth().SetAccessToken(
            c.token.empty() ? gateway.CreateUser("p@example.com", "secret123").accessToken
                            : c.token);
        LogCapture log;
        SupabaseResponse reply = Await(
            supabase->Functions().Invoke("server-match", Json{{"action", "get_open_room_count"}}));
        EXPECT_EQ(reply.Status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(reply.Error, R"({"code":401,"message":"Invalid JWT"})");
            EXPECT_TRUE(log.Contains(LogLevel::Error,
                                     "[SupabaseFunctions: server-match] Error: status 401: "
                                     "message \"Invalid JWT\""));
        }
    }
}

}  // namespace
}  // namespace zoo::backend::testing
