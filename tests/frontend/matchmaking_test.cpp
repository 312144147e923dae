// Matchmaking from the home screen: "join-queue", cancel, the address and the hand-over.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/guid.h"
#include "match/match_manager.h"
#include "menu_fixture.h"

namespace zoo::frontend::testing {
namespace {

// Drives matchmaking for a player at home: the tests choose what "join-queue" answers, press play
// and check the overlay, the network client, the log and the room that receives the match id. A
// non-empty _currentMatchmakingRequestId marks an attempt as pending; it is emptied when the
// attempt fails, is canceled or gets its connection. Local sockets play the match server: a
// listening one keeps the client connecting without an answer, a closed one makes the connection
// fail. The match id goes to a MatchManager at once if one is loaded, otherwise when a scene
// loads.
const char* const kRoomA = "6f1c2a7e-0d3b-4c55-9a41-3e2f8d9b1a01";
const char* const kRoomB = "6f1c2a7e-0d3b-4c55-9a41-3e2f8d9b1a02";

/// A loopback port that takes connections and never answers (a server still starting), or,
/// once closed, one nothing listens on.
class SilentListener {
  public:
    // Never calls accept: the system completes TCP handshakes for a listening socket by itself, so
    // a client gets through and then waits for bytes that don't come.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so sin_port stays 0 and bind picks a free port; tests running side by side don't
        // compete for a fixed one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd_, 8);
        // getsockname reads this as the size of the buffer, so it has to be set before the call
        // that fetches the chosen port.
        socklen_t size = sizeof(address);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        // The port arrives in network byte order: 7777 is the bytes 1E 61, which a little-endian
        // machine would read as 24862 without ntohs.
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second Close do nothing, so the destructor can follow an explicit Close without
        // closing a descriptor number that has been given out again.
        fd_ = -1;
    }
    int port() const { return port_; }
    std::string ip() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    // Kept after Close, so port() and ip() still name the port that has just stopped listening.
    int port_ = 0;
};

/// A loopback address nothing listens on.
std::string ClosedAddress() {
    SilentListener listener;
    // The text is built before the destructor closes the socket, so the caller receives an address
    // whose listener is already gone.
    return listener.ip();
}

class MatchmakingTest : public MenuTest {
  protected:
    void SetUp() override {
        // The session has to be stored before LoadMenu so that the start-up step finds it, and the
        // user has to exist before SetProfile, which changes existing rows only.
        auto session = StoreSession("ida@example.com", "secret123");
        SetProfile(session.userId, {{"tutorial_stage", "completed"}});
        Network::IsReturningFromGame = true;
        MainMenuManager::hasShownBetaWarning = true;  // no greeting in the way
        LoadMenu();
        // Waits for the overlay to go as well, because the tests take a visible overlay as a sign
        // of matchmaking.
        ASSERT_TRUE(Until([&] { return HomeShown() && !OverlayShown(); }));
        network = engine::FindObjectOfType<Network>();
        ASSERT_NE(network, nullptr);
    }

    /// Answers "join-queue" with this JSON (after `delayMs`, for the next `times` calls).
    void JoinReply(const Json& reply, int delayMs = 0, int times = -1) {
        // An ordinary 200 reply is registered as a fault too, which lets a test delay it or limit
        // how many calls it answers.
        Fault fault = Fault::JsonReply(200, reply);
        fault.delayMs = delayMs;
        standIn.AddFault({"POST", "/functions/v1/join-queue"}, fault, times);
    }
    Json Room(const char* id, const std::string& ip) {
        // The reconnect value is the text "false", not a JSON boolean; another test sends "TRUE"
        // and expects it to count as true.
        return {{"matchId", id}, {"ip", ip}, {"reconnect", "false"}};
    }
    size_t JoinRequests() { return standIn.RequestsTo("/functions/v1/join-queue").size(); }
    void Press() { menu->StartMatchMaking(); }

    Network* network = nullptr;
};

TEST_F(MatchmakingTest, APressShowsFindingAMatchAndConnectsToTheRepliedServer) {
    SilentListener closed;
    closed.Close();
    // Read after Close: the number stays valid for comparison although nobody listens there any
    // more.
    const int port = closed.port();
    // Held a little, so the overlay is seen before the reply (loopback can answer within the
    // press).
    JoinReply({{"matchId", kRoomA}, {"ip", closed.ip()}, {"reconnect", "TRUE"}}, 100);
    LogCapture log;
    Press();
    EXPECT_TRUE(OverlayShown());
    auto* overlay = presentation::LoadingScreen::instance();
    EXPECT_EQ(overlay->loadingText->text(), "Finding a match...");
    EXPECT_TRUE(overlay->cancelButton->gameObject().activeSelf());
    // The connection may fail before a poll sees the client active, so a hidden overlay also ends
    // the wait.
    ASSERT_TRUE(Until([&] { return network->client().isActive() || !OverlayShown(); }));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[Matchmaking] Reconnecting to existing match..."));
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[Matchmaking] Joining server at 127.0.0.1 (match ID: " + std::string(kRoomA) + ")"));
    // The replied address has the form host:port; the host ends up here and the port in the
    // transport.
    EXPECT_EQ(network->networkAddress, "127.0.0.1");
    EXPECT_EQ(network->transport.port, port);
    EXPECT_FALSE(network->transport.secure);
    // Nobody listens there: the connection closes unexpectedly and the player is told.
    ASSERT_TRUE(UntilPopup("warning"));
    EXPECT_NE(PopupText().find("Disconnected from match."), std::string::npos);
    EXPECT_TRUE(menu->_currentMatchmakingRequestId.empty());
    EXPECT_FALSE(OverlayShown());
    // The lost connection is reported to the player and does not trigger another request.
    EXPECT_EQ(JoinRequests(), 1u);
}

TEST_F(MatchmakingTest, ASecondPressWhileMatchmakingIsIgnored) {
    // The 300 ms delay keeps the first request pending while the second press arrives.
    JoinReply(Room(kRoomA, ClosedAddress()), 300);
    LogCapture log;
    Press();
    Press();
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "[Matchmaking] Already matchmaking, ignoring request."));
    Run(1.0);
    EXPECT_EQ(JoinRequests(), 1u);
}

TEST_F(MatchmakingTest, CancelThenPressAgainUsesOnlyTheSecondReply) {
    SilentListener first, second;
    // The two replies are used up in the order they were added: the first press gets the slow one
    // for room A, the second the immediate one for room B.
    JoinReply(Room(kRoomA, first.ip()), 400, 1);
    JoinReply(Room(kRoomB, second.ip()), 0, 1);
    LogCapture log;
    Press();
    // One frame between press and cancel, so that the cancel meets a request already under way.
    Frame();
    presentation::LoadingScreen::instance()->cancelButton->onClick.Invoke();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[Matchmaking] Matchmaking canceled by user."));
    EXPECT_TRUE(menu->_currentMatchmakingRequestId.empty());
    EXPECT_FALSE(OverlayShown());
    // The client never started, so no disconnect is waiting to be expected.
    EXPECT_FALSE(Network::IsExpectingDisconnect);
    // The cancel's return home reads the profile again (the first reply is still on its way).
    ASSERT_TRUE(
        Until([&] { return log.ContainsSubstring(LogLevel::Info, "[MainMenu] Profile loaded"); }));
    Run(0.2);
    Press();
    ASSERT_TRUE(Until([&] {
        return log.Contains(LogLevel::Info,
                            "[Matchmaking] Request was canceled or superseded during join-queue. "
                            "Aborting.");
    }));
    EXPECT_TRUE(log.Contains(
        LogLevel::Info,
        "[Matchmaking] Joining server at 127.0.0.1 (match ID: " + std::string(kRoomB) + ")"));
    // Room A's id in an Info line would mean that the late first reply had been acted on.
    EXPECT_FALSE(log.ContainsSubstring(LogLevel::Info, kRoomA));
    // Both listeners are open on different ports, so the port tells which reply was used.
    EXPECT_EQ(network->transport.port, second.port());
    // The request stays until the connection is established or closes.
    EXPECT_FALSE(menu->_currentMatchmakingRequestId.empty());
    // The listener never answers, so the attempt stays between connecting and connected while
    // these checks run.
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(JoinRequests(), 2u);
}

TEST_F(MatchmakingTest, AReplyWithAnErrorIsShownAndThePlayerMayTryAgain) {
    // The status is still 200; the error is reported in the body alone.
    JoinReply({{"error", "No available match servers."}}, 0, 1);
    LogCapture log;
    Press();
    ASSERT_TRUE(UntilPopup("warning"));
    EXPECT_NE(PopupText().find("No available match servers."), std::string::npos);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[Matchmaking] No available match servers."));
    EXPECT_FALSE(OverlayShown());
    EXPECT_TRUE(menu->_currentMatchmakingRequestId.empty());
    EXPECT_FALSE(network->client().isActive());
    // A request id left over from the failed attempt would make this press be ignored, and the
    // count below would stay at 1.
    Press();
    Run(0.5);
    EXPECT_EQ(JoinRequests(), 2u);
}

TEST_F(MatchmakingTest, AFailedCallShowsItsErrorText) {
    // Here the call itself fails, and its plain-text body becomes the message in the popup.
    standIn.AddFault({"POST", "/functions/v1/join-queue"},
                     Fault::Status(503, "queue is down", "text/plain"), 1);
    Press();
    ASSERT_TRUE(UntilPopup("warning"));
    EXPECT_NE(PopupText().find("queue is down"), std::string::npos) << PopupText();
    EXPECT_FALSE(OverlayShown());
    EXPECT_TRUE(menu->_currentMatchmakingRequestId.empty());
}

TEST_F(MatchmakingTest, AnUnusableReplyEndsMatchmakingWithoutConnecting) {
    struct Case {
        const char* name;
        Json reply;
    };
    // Each reply breaks one requirement: an ip, a matchId, a matchId that parses as a room id, and
    // an object at the top level.
    const Case cases[] = {
        {"no ip", {{"matchId", kRoomA}}},
        {"no matchId", {{"ip", "h:7777"}}},
        {"matchId not a room id", {{"matchId", "room-1"}, {"ip", "h:7777"}}},
        {"not an object", Json::array({"a"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps a reply left from one case from answering the next.
        standIn.ClearFaults();
        JoinReply(c.reply, 0, 1);
        // A new capture for each case, so an error logged by an earlier one can't satisfy the
        // check below.
        LogCapture log;
        Press();
        ASSERT_TRUE(Until([&] { return menu->_currentMatchmakingRequestId.empty(); }));
        EXPECT_FALSE(OverlayShown());
        EXPECT_FALSE(network->client().isActive());
        EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "[Matchmaking] "));
        // An unusable reply is logged without a popup, whereas a reply with an error text shows a
        // warning.
        EXPECT_FALSE(openPopup());
    }
}

TEST_F(MatchmakingTest, TheEstablishedConnectionClearsTheRequest) {
    SilentListener server;
    JoinReply(Room(kRoomA, server.ip()), 0, 1);
    Press();
    ASSERT_TRUE(Until([&] { return network->client().isActive(); }));
    EXPECT_FALSE(menu->_currentMatchmakingRequestId.empty());
    // Raised by hand, because the silent server never completes the connection.
    Network::OnClientConnected().Invoke();
    EXPECT_TRUE(menu->_currentMatchmakingRequestId.empty());
}

TEST_F(MatchmakingTest, TheRoomIdReachesTheNewestRequestsRoom) {
    // Both connections fail on purpose: a match id waiting for its room has to outlast the failed
    // connection.
    const std::string nobody = ClosedAddress();
    // No room is loaded yet: each hand-over waits for the game scene, the newer replacing the
    // older.
    JoinReply(Room(kRoomA, nobody), 0, 1);
    Press();
    ASSERT_TRUE(UntilPopup("warning"));  // the connection failed
    Click("OK");
    JoinReply(Room(kRoomB, nobody), 0, 1);
    Press();
    ASSERT_TRUE(Until([&] { return menu->_currentMatchmakingRequestId.empty(); }));
    // Created after both requests, so neither could be handed over earlier; raising sceneLoaded by
    // hand then stands for the game scene's arrival.
    auto* room = engine::GameObject::Create("Room")->AddComponent<match::MatchManager>();
    engine::SceneManager::sceneLoaded().Invoke(*room->gameObject().scene(),
                                               engine::LoadSceneMode::Single);
    EXPECT_EQ(room->GetMatchGUID(), *engine::Guid::TryParse(kRoomB));
    // Only the newest hand-over ran (each one adds the id to the room's name).
    EXPECT_EQ(room->gameObject().name(), "Room" + engine::Guid::TryParse(kRoomB)->ToString());
    // Handed over once: a later load changes nothing.
    room->SetMatchGUID(*engine::Guid::TryParse(kRoomA));
    engine::SceneManager::sceneLoaded().Invoke(*room->gameObject().scene(),
                                               engine::LoadSceneMode::Single);
    // If the hand-over were still subscribed, this second load would set room B again.
    EXPECT_EQ(room->GetMatchGUID(), *engine::Guid::TryParse(kRoomA));
}

TEST_F(MatchmakingTest, ALoadedRoomGetsTheIdAtOnce) {
    // The room exists before the press, so no sceneLoaded event is needed for it to get the id.
    auto* room = engine::GameObject::Create("Room")->AddComponent<match::MatchManager>();
    SilentListener server;
    JoinReply(Room(kRoomA, server.ip()), 0, 1);
    Press();
    ASSERT_TRUE(Until([&] { return network->client().isActive(); }));
    EXPECT_EQ(room->GetMatchGUID(), *engine::Guid::TryParse(kRoomA));
}

TEST_F(MatchmakingTest, CancelWithARunningClientExpectsItsDisconnect) {
    SilentListener server;
    JoinReply(Room(kRoomA, server.ip()), 0, 1);
    Press();
    ASSERT_TRUE(Until([&] { return network->client().isActive(); }));
    std::vector<bool> disconnects;
    // Records for each disconnect whether it was reported as expected.
    auto token = Network::OnClientDisconnectedEvent().Subscribe(
        [&](bool expected) { disconnects.push_back(expected); });
    menu->CancelMatchmaking();
    Run(0.5);
    // The handler refers to a local vector, so it has to be removed before the test ends and the
    // fixture stops the client.
    Network::OnClientDisconnectedEvent().Unsubscribe(token);
    EXPECT_FALSE(network->client().isActive());
    EXPECT_FALSE(OverlayShown());
    EXPECT_FALSE(openPopup());  // no "Disconnected from match."
    EXPECT_FALSE(Network::WasUnexpectedDisconnect);
    // Accepts any number of reports, including none, as long as each one is marked expected.
    for (bool expected : disconnects) EXPECT_TRUE(expected);
}

TEST_F(MatchmakingTest, LocalTestModeConnectsToTheLocalRoomWithoutTheBackend) {
    // Signed out, the access token is the public key, whose prefix a backend key shares.
    for (bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        // The signed-in round has to come first, since nothing signs the player in again.
        if (!signedIn) auth().SignOut();
        // Compares two booleans: signed in, the token differs from the key and both sides are
        // false; signed out, both are true.
        ASSERT_EQ(auth().GetAccessToken() == root().supabaseAnonKey, !signedIn);
        network->localTestMode = true;
        SilentListener local;
        // Local mode gets no reply with an address, so the port has to be set on the transport
        // beforehand.
        network->transport.port = static_cast<uint16_t>(local.port());
        // Follows the sign-out, so that a request made by it is not counted below.
        standIn.ClearRequests();
        auto* room = engine::GameObject::Create("Room")->AddComponent<match::MatchManager>();
        Press();
        EXPECT_EQ(room->GetMatchGUID(),
                  *engine::Guid::TryParse("00000000-0000-0000-0000-000000000001"));
        EXPECT_TRUE(network->client().isActive());
        EXPECT_FALSE(network->server().isActive()) << "a player's Play starts no server";
        EXPECT_EQ(network->networkAddress, Network::kLoopbackHost);
        EXPECT_FALSE(OverlayShown());
        // Nothing is pending right after the press, unlike a queued attempt, which keeps its id
        // and overlay until it connects or closes.
        EXPECT_TRUE(menu->_currentMatchmakingRequestId.empty());
        Run(0.2);
        EXPECT_EQ(standIn.RequestCount(), 0u) << "no join-queue, no rooms registered";
        // Stops the client and removes the room, so that the second round starts without either.
        network->StopClient();
        engine::Destroy(&room->gameObject());
        Run(0.2);
        network->localTestMode = false;
    }
}

TEST_F(MatchmakingTest, SignedOutPlayAsksTheQueueAndStartsNoServer) {
    auth().SignOut();
    standIn.ClearRequests();
    Press();
    Run(0.5);
    // Being signed out does not stop the press: the queue is still asked, once.
    EXPECT_EQ(JoinRequests(), 1u);
    EXPECT_FALSE(network->server().isActive());
    EXPECT_TRUE(standIn.RequestsTo("/functions/v1/server-match").empty());
}

}  // namespace
}  // namespace zoo::frontend::testing
