/*
 * Runs a bot player on the server: it picks one of two strategies from the player id and drives it
 * from a coroutine. Seat leads to Setup, which builds the strategy and its analyzer and wires the
 * analyzer's events to the strategy; Start then launches the loop, which waits until Setup has
 * finished. Each round waits for the strategy's interval, refreshes the analyzer so that its
 * events come first, and then lets the strategy act.
 */
#include "bots/bot_controller.h"

#include <execinfo.h>

#include <algorithm>
#include <cctype>
#include <exception>

#include "bots/bot_behavior.h"
#include "bots/bot_event_analyzer.h"
#include "bots/cow_chic_bot_behavior.h"
#include "bots/sheep_capybara_bot_behavior.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "match/game_manager.h"
#include "match/player_api.h"

namespace zoo::bots {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative char values other than
// EOF.
bool ContainsIgnoringCase(const std::string& text, const std::string& word) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    return lower(text).find(lower(word)) != std::string::npos;
}

/// The frames of the catch site; C++ keeps no trace of the throw site.
std::string StackTrace() {
    void* frames[32];
    const int n = ::backtrace(frames, 32);
    std::string out;
    // backtrace_symbols returns one allocated block for the array and its strings, so a single
    // free releases all of it; on failure it returns null and the trace stays empty.
    if (char** names = ::backtrace_symbols(frames, n)) {
        for (int i = 0; i < n; ++i) {
            if (i > 0) out += '\n';
            out += names[i];
        }
        std::free(names);
    }
    return out;
}

}  // namespace

// Defined here, where the strategy and analyzer types are complete, because the unique_ptr members
// need full types to be destroyed.
BotController::BotController() = default;
BotController::~BotController() = default;

BotController* BotController::Seat(match::PlayerAPI& api, const std::string& uuid) {
    auto* controller = api.gameObject().AddComponent<BotController>();
    controller->Setup(api, uuid);
    return controller;
}

void BotController::Setup(match::PlayerAPI& api, const std::string& uuid) {
    playerAPI = &api;
    botId = uuid;
    bool priorityList;
    // The first match wins, so an id that contains both names gets the sheepCapybara strategy. An
    // id such as bot_COWCHIC_1 gives CowChic, and one with neither name is settled by a random
    // draw.
    if (ContainsIgnoringCase(uuid, "sheepCapybara")) {
        priorityList = true;
    } else if (ContainsIgnoringCase(uuid, "cowChic")) {
        priorityList = false;
    } else {
        priorityList = engine::Random::Value() < 0.5f;
    }
    if (priorityList) {
        behavior = std::make_unique<SheepCapybaraBotBehavior>();
    } else {
        behavior = std::make_unique<CowChicBotBehavior>();
    }
    api.username = std::string(priorityList ? "SheepCapybara" : "CowChic") + " Bot";
    analyzer = std::make_unique<BotEventAnalyzer>(api);
    behavior->Initialize(api, this);
    // Through the controller, so the events always reach the strategy it holds now.
    analyzer->OnEnemyEnteredField.Subscribe([this](int col, match::AnimalEntity* e) {
        if (behavior) behavior->OnEnemyEnteredField(col, e);
    });
    analyzer->OnEnemySpawnerDeployed.Subscribe([this](int col, match::AnimalEntity* e) {
        if (behavior) behavior->OnEnemySpawnerDeployed(col, e);
    });
    analyzer->OnInventoryChanged.Subscribe(
        [this](const std::vector<std::optional<match::Animal>>& hand) {
            if (behavior) behavior->OnInventoryChanged(hand);
        });
    analyzer->OnHighThreatColumnDetected.Subscribe([this](int col, float threat) {
        if (behavior) behavior->OnHighThreatColumnDetected(col, threat);
    });
    // Set last, because the loop uses behavior and analyzer without null checks once this is true.
    isInitialized = true;
}

match::GameManager* BotController::GetGameManager() const {
    match::GameManager* rules = match::GameManager::GetInstance(gameObject().scene(), rulesLink_);
    return rules != nullptr && !rules->IsDestroying() ? rules : nullptr;
}

bool BotController::MatchLive(const engine::Ref<match::GameManager>& rules) const {
    const match::GameManager* gm = rules.get();
    return gm != nullptr && gm->GetIsMatchActive() && !gm->isMatchEnded.get();
}

void BotController::Start() {
    if (!engine::NetRoles::IsServerActive()) {
        engine::Destroy(this);
        return;
    }
    StartCoroutine(BotLoopRoutine());
}

engine::Routine BotController::BotLoopRoutine() {
    while (!isInitialized) co_await engine::NextFrame{};
    match::GameManager* found = GetGameManager();
    // The lookup is not repeated: the routine ends here and this bot does no thinking.
    if (found == nullptr) {
        const engine::Scene* scene = gameObject().scene();
        engine::Log::Error("[BotController] GameManager not found in scene " +
                           (scene != nullptr ? scene->name() : std::string()));
        co_return;
    }
    const engine::Ref<match::GameManager> rules(found);
    while (true) {
        while (!MatchLive(rules)) co_await engine::NextFrame{};
        co_await engine::WaitForSeconds(behavior->GetThinkInterval());
        // The match can end or the rules object can vanish during the wait, so the test is
        // repeated before rules is dereferenced.
        if (!MatchLive(rules)) continue;
        // The board is read when the bot thinks: no strategy acts between thinks.
        analyzer->Tick();
        behavior->OnTick();
        // A std::exception costs the bot this one think; it is logged and the loop goes on.
        try {
            behavior->ThinkAndAct(*rules.get());
        } catch (const std::exception& ex) {
            engine::Log::Error(std::string("[BotController] Exception in ThinkAndAct: ") +
                               ex.what() + "\n" + StackTrace());
        }
    }
}

void BotController::OnDestroy() {
    if (behavior) behavior->Cleanup();
}

}  // namespace zoo::bots
