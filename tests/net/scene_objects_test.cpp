/*
 * Checks how networked objects that are authored in a scene, and not built from a template, are
 * matched between server and client. The server loads the scene twice, puts each copy in its own
 * room and spawns the objects; the client loads a third copy and must attach the spawns of its
 * room to the objects already there. The scene id pairs an object with its counterpart in another
 * copy, while the net id names one spawned object. Three copies of two units make six units, so a
 * seventh would mean that a duplicate was built.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/scene_manager.h"
#include "net_test_support.h"

namespace zoo::net {
namespace {

using engine::Guid;
using testing::TestPlayer;
using testing::TestUnit;

const Guid kRoomA = *Guid::TryParse("aaaaaaaa-0000-0000-0000-000000000001");
const Guid kRoomB = *Guid::TryParse("bbbbbbbb-0000-0000-0000-000000000002");

// The room scene: two authored networked objects, the second under a parent.
void BuildArena(engine::Scene& scene) {
    auto* left = scene.CreateGameObject("Left");
    left->AddComponent<NetworkIdentity>();
    left->AddComponent<NetworkMatch>();
    left->AddComponent<TestUnit>();
    auto* holder = scene.CreateGameObject("Holder");
    auto* right = engine::GameObject::Create("Right", &holder->transform());
    right->AddComponent<NetworkIdentity>();
    right->AddComponent<NetworkMatch>();
    right->AddComponent<TestUnit>();
}

// The test pairs objects of different copies by index, so it relies on each copy listing its
// objects in the same order.
std::vector<NetworkIdentity*> Identities(engine::Scene* scene) {
    return scene->FindObjectsOfType<NetworkIdentity>(true);
}

TEST(SceneObjects, AdditiveCopiesGetFreshNetIdsAndMapOntoTheClientsCopy) {
    engine::LogCapture logs;
    testing::SteppedEngine world;
    engine::SceneManager::RegisterScene("Arena", &BuildArena);
    NetworkServer server;
    server.onAddPlayer = [&](NetworkConnectionToClient& conn) {
        auto* player = engine::Templates::Instantiate("TestPlayer", engine::Vec3{});
        player->GetComponent<NetworkMatch>()->matchId = kRoomA;
        server.AddPlayerForConnection(conn, *player);
    };
    ASSERT_TRUE(server.Listen(std::make_unique<WebSocketServerTransport>("127.0.0.1"), 0));

    // The server holds two rooms, each an additive copy of the scene.
    engine::Scene* copies[2] = {
        engine::SceneManager::LoadScene("Arena", engine::LoadSceneMode::Additive),
        engine::SceneManager::LoadScene("Arena", engine::LoadSceneMode::Additive)};
    const Guid rooms[2] = {kRoomA, kRoomB};
    std::set<uint32_t> netIds;
    // Room A's units get health 10 and room B's 20. The client's copies are later expected to hold
    // 10, which neither room B nor the default of 100 would give.
    for (int i = 0; i < 2; ++i) {
        for (auto* identity : Identities(copies[i])) {
            identity->GetComponent<NetworkMatch>()->matchId = rooms[i];
            identity->GetComponent<TestUnit>()->health = 10 * (i + 1);
            ASSERT_TRUE(server.Spawn(identity->gameObject()));
            netIds.insert(identity->netId());
        }
    }
    EXPECT_EQ(netIds.size(), 4u);
    auto a = Identities(copies[0]), b = Identities(copies[1]);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NE(a[0]->sceneId, a[1]->sceneId);
    EXPECT_EQ(a[0]->sceneId, b[0]->sceneId);
    EXPECT_EQ(a[1]->sceneId, b[1]->sceneId);

    // The client's own copy of the scene, still "loading" while the spawns come in.
    engine::Scene* clientCopy =
        engine::SceneManager::LoadScene("Arena", engine::LoadSceneMode::Additive);
    // The operation is made by hand, so the test decides when the load counts as finished,
    // although the scene is in fact loaded already.
    auto loading = std::make_shared<engine::detail::AsyncOperationState>();
    loading->scene = engine::Ref<engine::Scene>(clientCopy);
    NetworkClient client;
    client.onConnected = [&] {
        // Set before Ready() and AddPlayer(), so that the client knows of the load before it asks
        // for anything that brings spawns.
        client.SetLoadingScene(engine::AsyncOperation(loading), "Arena");
        client.Ready();
        client.AddPlayer();
    };
    client.Connect(std::make_unique<WebSocketClientTransport>(), "127.0.0.1", server.port(), false);
    ASSERT_TRUE(world.StepUntil([&] {
        auto* conn =
            server.connections().empty() ? nullptr : server.connections().begin()->second.get();
        return conn != nullptr && conn->observing.size() == 3;  // two room objects + player
    }));
    // The server already counts three observed objects; these fifty frames (0.5 s) give their
    // spawns time to arrive and be wrongly applied.
    for (int i = 0; i < 50; ++i) world.Step();
    EXPECT_TRUE(client.spawned().empty());  // held while the scene loads

    loading->Complete();
    ASSERT_TRUE(world.StepUntil([&] { return client.spawned().size() == 3; }));
    auto mine = Identities(clientCopy);
    ASSERT_EQ(mine.size(), 2u);
    // Equal net ids show that the client's own scene objects were adopted, and that left and right
    // were not swapped.
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(mine[k]->netId(), a[k]->netId());
        EXPECT_TRUE(mine[k]->isClient());
        EXPECT_EQ(mine[k]->GetComponent<TestUnit>()->health.get(), 10);
    }
    EXPECT_NE(client.localPlayer(), nullptr);
    // Nothing was built from a template for the scene objects.
    EXPECT_EQ(engine::FindObjectsOfType<TestUnit>(true).size(), 6u);
}

}  // namespace
}  // namespace zoo::net
