/*
 * Runs a NetworkManager as a server and one NetworkClient in the same engine, joined in memory and
 * stepped by hand. The client asks for a player as soon as it connects, the manager builds that
 * player from the named template, and the test follows the object on both sides until the
 * disconnect.
 */
#include <gtest/gtest.h>

#include "engine/scene_manager.h"
#include "net/memory_transport.h"
#include "net/network_manager.h"
#include "net/network_start_position.h"
#include "net_test_support.h"

namespace zoo::net {
namespace {

using testing::TestPlayer;

/// The manager's defaults over the in-memory transport: the player appears at the first start
/// position as the connection's player, goes away with the connection, and a second manager
/// gives way to the first.
TEST(NetworkManagerDefaults, PlayerAtStartPositionLivesAsLongAsItsConnection) {
    engine::LogCapture logs;
    testing::SteppedEngine world;
    auto* spot = engine::GameObject::Create("Spot");
    spot->transform().SetPosition(engine::Vec3{4, 5, 0});
    spot->AddComponent<NetworkStartPosition>();

    auto* holder = engine::GameObject::Create("Manager");
    auto* manager = holder->AddComponent<NetworkManager>();
    manager->playerTemplate = "TestPlayer";
    manager->transport.kind = TransportSettings::Kind::Memory;
    manager->transport.port = 0;
    ASSERT_EQ(NetworkManager::singleton, manager);
    ASSERT_TRUE(manager->StartServer());
    EXPECT_EQ(manager->mode(), NetworkManagerMode::ServerOnly);

    // Held by a Ref because the step below is expected to destroy the copy; the Ref then tests
    // false, where a raw pointer would dangle.
    engine::Ref<engine::GameObject> copyHolder(engine::GameObject::Create("Manager copy"));
    copyHolder->AddComponent<NetworkManager>();
    world.Step();
    EXPECT_EQ(NetworkManager::singleton, manager);
    EXPECT_FALSE(copyHolder);

    NetworkClient client;
    client.onConnected = [&] {
        client.Ready();
        client.AddPlayer();
    };
    // The port is read back from the running server, since the settings asked for port 0.
    client.Connect(std::make_unique<MemoryClientTransport>(), "memory", manager->server().port(),
                   false);
    ASSERT_TRUE(world.StepUntil([&] { return client.localPlayer() != nullptr; }, 20));
    EXPECT_EQ(client.localPlayer()->gameObject().transform().position(), (engine::Vec3{4, 5, 0}));
    EXPECT_TRUE(client.localPlayer()->isLocalPlayer());
    ASSERT_EQ(manager->server().connections().size(), 1u);
    NetworkIdentity* onServer = manager->server().connections().begin()->second->identity;
    ASSERT_NE(onServer, nullptr);
    // Taken before the disconnect, so that the wait below can watch the server's object go without
    // touching a destroyed one.
    engine::Ref<engine::GameObject> serverPlayer(&onServer->gameObject());

    client.Disconnect();
    ASSERT_TRUE(world.StepUntil([&] { return !serverPlayer; }, 20));
    EXPECT_TRUE(manager->server().connections().empty());
}

}  // namespace
}  // namespace zoo::net
