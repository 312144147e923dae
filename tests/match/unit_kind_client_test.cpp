#include <array>
#include <deque>

#include "engine/scene_manager.h"
#include "match/animal_network_transform.h"
#include "match/bull_entity.h"
#include "match/capybara_entity.h"
#include "match/cow_entity.h"
#include "match/hatchable_entity.h"
#include "match/hatched_entity.h"
#include "match/milk.h"
#include "match/motion_sender.h"
#include "match/player_controller.h"
#include "net/network_client.h"
#include "net/network_connection.h"
#include "unit_kind_fixture.h"

namespace zoo::match::testing {
namespace {

using engine::Vec2;
using engine::Vec3;

/// One client connected to the room over the in-memory transport, with its own copy of the
/// game scene: what the drawing side of each kind receives.
class UnitKindClientTest : public UnitKindTest {
  protected:
    void SetUp() override {
        UnitKindTest::SetUp();
        // The controller gets the room's scene and match before the connection receives it. A
        // second client runs this too and gets the same playerUuid.
        server->onAddPlayer = [this](net::NetworkConnectionToClient& conn) {
            engine::GameObject* go = engine::Instantiate(kPlayerControllerTemplate, Vec3{}, 0.0f,
                                                         room->gameObject().scene());
            room->AssignNetworkMatch(*go);
            go->GetComponent<PlayerController>()->playerUuid = "alice";
            server->AddPlayerForConnection(conn, *go);
        };
        Join(client);
        ASSERT_TRUE(Until([&] { return client.localPlayer() != nullptr; }));
    }
    void TearDown() override {
        // A test's sound hook captures one of its local variables by reference, so it must be gone
        // before anything plays later.
        presentation.playSfxKey = nullptr;
        client.Disconnect();
    }

    // The callback keeps a reference, so the client has to outlive the connection. The scene load
    // is handed over before Ready and AddPlayer, and may still be running when they are called.
    void Join(net::NetworkClient& joining) {
        joining.onConnected = [&joining] {
            engine::AsyncOperation load = engine::SceneManager::LoadSceneAsync(
                kGameSceneName, engine::LoadSceneMode::Additive,
                engine::LocalPhysicsMode::Physics2D);
            joining.SetLoadingScene(load, kGameSceneName);
            joining.Ready();
            joining.AddPlayer();
        };
        joining.Connect(std::make_unique<net::MemoryClientTransport>(), "127.0.0.1", server->port(),
                        false);
    }

    // Tests the condition before each frame and once more after the last, so it must be free of
    // side effects. A condition that is already true runs no frame.
    bool Until(const std::function<bool()>& done, int maxFrames = 200) {
        for (int i = 0; i < maxFrames && !done(); ++i) Frame();
        return done();
    }
    template <class T>
    T* CopyOf(const engine::Component& serverSide) const {
        return CopyOn<T>(client, serverSide);
    }
    // Returns null both while the object has not reached that client and when it lacks the
    // component, so it can be polled directly.
    template <class T>
    static T* CopyOn(const net::NetworkClient& on, const engine::Component& serverSide) {
        const uint32_t id = serverSide.gameObject().GetComponent<net::NetworkIdentity>()->netId();
        net::NetworkIdentity* copy = on.FindSpawned(id);
        return copy != nullptr ? copy->gameObject().GetComponent<T>() : nullptr;
    }
    static float Fill(const engine::Ref<engine::GameObject>& pivot) {
        return pivot->transform().localScale().x;
    }

    /// The server's positions of a unit over its last frames, newest last, and whether it was
    /// moved in them by more than its own walk (a push aside, a lane's end).
    struct Trail {
        std::deque<std::pair<Vec2, bool>> frames;
        Vec2 lastVelocity{};
        void Add(const AnimalEntity& unit, double dt) {
            const Vec2 p = unit.transform().position().xy();
            const bool jumped =
                !frames.empty() && Vec2::Distance(frames.back().first + lastVelocity * dt, p) >
                                       MotionSender::kTolerance;
            frames.emplace_back(p, jumped);
            lastVelocity = unit.velocity();
            // A send interval of 1/120 s frames, and the frame the client receives it in.
            if (frames.size() > 7) frames.pop_front();
        }
        /// Whether a client runs the unit along its track: within the tolerance of one of
        /// these positions, or anywhere while a jump waits for its send.
        bool Follows(Vec2 run) const {
            for (const auto& [p, jumped] : frames)
                if (jumped || Vec2::Distance(p, run) <= MotionSender::kTolerance + 1e-4f)
                    return true;
            return false;
        }
    };

    net::NetworkClient client;
};

TEST_F(UnitKindClientTest, TheClientDrawsBarsBadgesAndAnimationsFromTheKindsCalls) {
    auto* cow = PlaceOn<CowEntity>("CowUnit", {0, 0}, ids::kCow, 3, 0, 0.0f);
    auto* holder = PlaceOn("AnimalUnit", {4, 0}, ids::kChicEgg, 1, 0, 0.0f);
    Milk* milk = PlaceMilk(*holder, *field, "MilkPickup", {2, 3}, 2);
    auto* chick = PlaceOn<HatchedEntity>("HatchedChicUnit", {4, 2}, ids::kChic, 4, 0, 1.4f);
    ASSERT_TRUE(Until([&] { return CopyOf<CowEntity>(*cow) && CopyOf<Milk>(*milk); }));
    Seconds(1.0);
    CowEntity* cowCopy = CopyOf<CowEntity>(*cow);
    ASSERT_TRUE(cowCopy->loadingBarParent && cowCopy->loadingBarPivot);
    EXPECT_TRUE(cowCopy->loadingBarParent->activeSelf());
    // The cow's interval is 5 s, so the tolerance of 0.03 allows the client about 0.15 s of lag.
    EXPECT_NEAR(cowCopy->loadingBarPivot->transform().localScale().x, cow->timer / 5.0f, 0.03f);

    Milk* milkCopy = CopyOf<Milk>(*milk);
    EXPECT_EQ(milkCopy->multiplierText->text(), "X2");
    EXPECT_TRUE(milkCopy->multiplierParent->activeSelf());
    EXPECT_EQ(milkCopy->powerText->text(), "1");
    PlaceOn("AnimalUnit", {2, 3}, ids::kCapybara, 5, 0, 0.0f);
    // The capybara stands on the pickup's cell and takes one of its two uses; the badge is hidden
    // for a single use.
    ASSERT_TRUE(Until([&] { return milkCopy->multiplierText->text() == "X1"; }));
    EXPECT_FALSE(milkCopy->multiplierParent->activeSelf());

    HatchedEntity* chickCopy = CopyOf<HatchedEntity>(*chick);
    ASSERT_NE(chickCopy, nullptr);
    ASSERT_TRUE(chickCopy->skeletonAnimation);
    ASSERT_TRUE(Until([&] { return chickCopy->skeletonAnimation->CurrentAnimation(0) == "walk"; }));
    EXPECT_TRUE(chickCopy->skeletonAnimation->CurrentLoops(0));

    auto* capybara = PlaceOn<CapybaraEntity>("CapybaraUnit", {1, 0}, ids::kCapybara, 2, 0, 0.0f);
    PlaceOn("DragonUnitOrdinary", {3, 4}, ids::kDrake, 10, 0, 0.0f);
    ASSERT_TRUE(Until([&] { return CopyOf<CapybaraEntity>(*capybara) != nullptr; }));
    CapybaraEntity* capyCopy = CopyOf<CapybaraEntity>(*capybara);
    ASSERT_TRUE(Until([&] { return capyCopy->loadingBarParent->activeSelf(); }));
    Seconds(0.5);
    EXPECT_NEAR(capyCopy->loadingBarPivot->transform().localScale().x,
                capybara->currTimer / capybara->healInterval, 0.05f);
    // Fed: the bar stops with the queue, and the client hides it.
    ASSERT_TRUE(Until([&] { return capybara->dragonPending.empty(); }));
    EXPECT_EQ(capybara->power.get(), 2 + 2);
    EXPECT_TRUE(Until([&] { return !capyCopy->loadingBarParent->activeSelf(); }));
}

TEST_F(UnitKindClientTest, TheClientsCowBarFollowsTheServersTimerThroughItsRestarts) {
    constexpr double kFrame = 1.0 / 120.0;
    // A frame's fill and a little more: the client runs the fill itself between starts.
    constexpr float kTolerance = 0.003f;
    // The client may lag the server by a send interval and the frames around it.
    constexpr size_t kLagFrames = 12;
    auto* cow = PlaceOn<CowEntity>("CowUnit", {0, 0}, ids::kCow, 3, 0, 0.0f);
    ASSERT_TRUE(Until([&] { return CopyOf<CowEntity>(*cow) != nullptr; }));
    CowEntity* copy = CopyOf<CowEntity>(*cow);
    std::vector<float> server;
    int restarts = 0;
    // Eleven seconds at 120 frames a second, long enough for a 5 s interval to end and restart.
    // One frame adds 1/600 to the fill, about 0.0017, which is under the tolerance of 0.003.
    for (int frame = 0; frame < 120 * 11; ++frame) {
        const double before = cow->timer;
        Frame(kFrame);
        if (cow->timer < before) ++restarts;
        server.push_back(static_cast<float>(cow->timer / cow->spawnInterval));
        const float shown = Fill(copy->loadingBarPivot);
        bool matches = false;
        // Looks back from the newest server value, k = 0, to the one twelve frames (0.1 s)
        // earlier, stopping sooner while the history is short. Matching one of these 13 accepts
        // lag but still rejects a fill the server did not have lately.
        for (size_t k = 0; k <= kLagFrames && k < server.size() && !matches; ++k) {
            matches = std::abs(shown - server[server.size() - 1 - k]) <= kTolerance;
        }
        ASSERT_TRUE(matches) << "frame " << frame << ": the client shows " << shown
                             << ", the server " << server.back();
        // An empty bar must be hidden, which covers the stretch after a drop when the timer rests
        // at 0 for want of a free cell.
        EXPECT_EQ(copy->loadingBarParent->activeSelf(), shown > 0.0f) << "frame " << frame;
    }
    EXPECT_GE(restarts, 1);
}

TEST_F(UnitKindClientTest, AClientThatJoinsLaterSeesTheRunningBarsAndTheHatchedWalkAtOnce) {
    auto* cow = PlaceOn<CowEntity>("CowUnit", {0, 0}, ids::kCow, 3, 0, 0.0f);
    auto* egg = PlaceOn<HatchableEntity>("ChicEggUnit", {4, 0}, ids::kChicEgg, 1, 0, 0.0f);
    auto* chick = PlaceOn<HatchedEntity>("HatchedChicUnit", {2, 2}, ids::kChic, 4, 0, 0.0f);
    ASSERT_TRUE(Until([&] { return CopyOf<CowEntity>(*cow) && CopyOf<HatchableEntity>(*egg); }));
    // Both timers must be well under way, the cow's near 2 of 5 s, so that a late client showing a
    // bar from its start would fail.
    Seconds(2.0);
    // Confirms that the walk began before the second client exists, so that client cannot have
    // seen the change itself.
    ASSERT_EQ(CopyOf<HatchedEntity>(*chick)->skeletonAnimation->CurrentAnimation(0), "walk");
    net::NetworkClient late;
    Join(late);
    ASSERT_TRUE(Until([&] {
        return CopyOn<CowEntity>(late, *cow) && CopyOn<HatchableEntity>(late, *egg) &&
               CopyOn<HatchedEntity>(late, *chick);
    }));
    Frame();
    EXPECT_NEAR(Fill(CopyOn<CowEntity>(late, *cow)->loadingBarPivot),
                cow->timer / cow->spawnInterval, 0.03);
    EXPECT_NEAR(Fill(CopyOn<HatchableEntity>(late, *egg)->loadingBarPivot),
                egg->timer / egg->hatchDuration, 0.03);
    EXPECT_EQ(CopyOn<HatchedEntity>(late, *chick)->skeletonAnimation->CurrentAnimation(0), "walk");
    // TearDown disconnects only the fixture's own client.
    late.Disconnect();
}

TEST_F(UnitKindClientTest, AWalkingUnitIsToldItsStartAndThenOnlyWhatTheClientCannotRunItself) {
    constexpr double kFrame = 1.0 / 120.0;
    engine::Ref<AnimalEntity> sheep(PlaceOn("SheepUnit", {2, 0}, ids::kSheep, 3, 0, 1.2f));
    AnimalNetworkTransform* copy = nullptr;
    for (int i = 0; i < 24 && copy == nullptr; ++i) {
        Frame(kFrame);
        copy = CopyOf<AnimalNetworkTransform>(*sheep);
    }
    ASSERT_NE(copy, nullptr);
    // The spawn and the start of the walk came in one send.
    EXPECT_EQ(copy->syncVelocity.get(), (Vec2{0.0f, 1.2f}));
    Vec2 heldPosition = copy->syncPosition;
    Vec2 heldVelocity = copy->syncVelocity;
    int told = 0;
    Trail trail;
    auto walk = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 120.0 + 0.5) && sheep; ++i) {
            Frame(kFrame);
            trail.Add(*sheep, kFrame);
            if (!(copy->syncPosition.get() == heldPosition) ||
                !(copy->syncVelocity.get() == heldVelocity)) {
                ++told;
                heldPosition = copy->syncPosition;
                heldVelocity = copy->syncVelocity;
            }
            ASSERT_TRUE(trail.Follows(copy->GetTargetPosition().xy()))
                << "frame " << i << " of this stretch";
        }
    };
    walk(2.0);
    EXPECT_EQ(told, 0);
    EXPECT_GT(sheep->transform().position().y, field->GetWorldPosition({2, 2}).y);

    // A holy cow of its team makes it faster: one word.
    PlaceOn("HolyCowUnit", {0, 1}, ids::kHolyCow, 10, 0, 0.0f);
    walk(0.5);
    EXPECT_EQ(told, 1);
    EXPECT_FLOAT_EQ(copy->syncVelocity->y, 1.2f * (1.0f + AnimalEntity::kHolyCowSpeedBonus));

    // An enemy bulldozer's arrival pushes it a lane aside: one word, with the jump.
    const float laneBefore = sheep->transform().position().x;
    PlaceOn<BullEntity>("BullUnitPrime", {4, 9}, ids::kBulldozer, 16, 1, 1.1f);
    walk(0.5);
    ASSERT_TRUE(sheep);
    EXPECT_NEAR(std::abs(sheep->transform().position().x - laneBefore), field->cellSize, 1e-4f);
    EXPECT_EQ(told, 2);
    walk(1.0);
    EXPECT_EQ(told, 2);
}

TEST_F(UnitKindClientTest, AClientThatJoinsLaterRunsAWalkingUnitFromWhereItIsNow) {
    constexpr double kFrame = 1.0 / 120.0;
    // Connections in the interval's other send frames: a newcomer then shares the room's frame,
    // and its spawn waits there for up to an interval.
    std::array<net::NetworkClient, 5> bystanders;
    for (auto& bystander : bystanders)
        bystander.Connect(std::make_unique<net::MemoryClientTransport>(), "127.0.0.1",
                          server->port(), false);
    engine::Ref<AnimalEntity> chick(PlaceOn("ChicUnit", {1, 0}, ids::kChic, 4, 0, 1.4f));
    Seconds(1.0);
    AnimalNetworkTransform* seen = CopyOf<AnimalNetworkTransform>(*chick);
    ASSERT_NE(seen, nullptr);
    // Joins in each frame of an interval.
    for (int phase = 0; phase < 6; ++phase) {
        SCOPED_TRACE("joined in frame " + std::to_string(phase) + " of an interval");
        for (int i = 0; i < phase; ++i) Frame(kFrame);
        net::NetworkClient late;
        Join(late);
        AnimalNetworkTransform* copy = nullptr;
        for (int i = 0; i < 120 && copy == nullptr; ++i) {
            Frame(kFrame);
            copy = CopyOn<AnimalNetworkTransform>(late, *chick);
        }
        ASSERT_NE(copy, nullptr);
        // Placed at once where the server had it, not where its walk began.
        const Vec2 now = chick->transform().position().xy();
        EXPECT_LE(Vec2::Distance(copy->transform().position().xy(), now), 1.4f * 7 * kFrame);
        // From the room's next send on, it runs the unit exactly as the client there before.
        for (int i = 0; i < 12; ++i) {
            Frame(kFrame);
            if (i < 6) continue;
            EXPECT_LE(
                Vec2::Distance(copy->GetTargetPosition().xy(), seen->GetTargetPosition().xy()),
                1e-4f)
                << "frame " << i;
        }
        late.Disconnect();
        Frame(kFrame);
    }
    for (auto& bystander : bystanders) bystander.Disconnect();
}

TEST_F(UnitKindClientTest, AMatchupPlaysNoFightSoundWhileAPlainFightDoes) {
    int fights = 0;
    presentation.playSfxKey = [&fights](const std::string& key) {
        if (key.rfind("Fight", 0) == 0) ++fights;
    };
    // Both survive the matchup, so each side's handling runs: neither plays a sound.
    engine::Ref<AnimalEntity> dragon(
        Place("DragonUnitOrdinary", {0.0f, -1.0f, 0.0f}, ids::kDrake, 13, 0, 0.0f));
    engine::Ref<AnimalEntity> capybara(
        Place("CapybaraUnit", {0.0f, -0.5f, 0.0f}, ids::kCapybara, 10, 1, 0.0f));
    Seconds(0.5);
    // A Ref turns false once its unit is destroyed, so the powers are read only if both still
    // live. They lose 12 and 9 and end at 1 each.
    ASSERT_TRUE(dragon && capybara);
    EXPECT_EQ(dragon->power.get(), 13 - 12);
    EXPECT_EQ(capybara->power.get(), 10 - 9);
    EXPECT_EQ(fights, 0);
    // Placed at x = 2, away from the two survivors at x = 0. Both are capybaras, so no matchup
    // applies, and the fight must sound once, not once per side.
    Place("AnimalUnit", {2.0f, -1.0f, 0.0f}, ids::kCapybara, 5, 0, 0.0f);
    Place("CapybaraUnit", {2.0f, -0.5f, 0.0f}, ids::kCapybara, 2, 1, 0.0f);
    EXPECT_TRUE(Until([&] { return fights == 1; }));
    Seconds(0.5);
    EXPECT_EQ(fights, 1);
}

}  // namespace
}  // namespace zoo::match::testing
