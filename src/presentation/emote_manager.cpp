/*
 * Fills the in-match emote bar and shows relayed emotes in one of two bubbles, chosen by comparing
 * the sender's team with the local player's. Incoming emotes enter through Deliver, which passes
 * them straight on or queues them until Update finds the manager ready. ReceiveEmote then replaces
 * that side's running coroutine, and ReceiveEmo animates the bubble. Ids become template names
 * through the EmoteCollection hooks, which RegisterEmoteTemplates fills when they are unset.
 */
#include "presentation/emote_manager.h"

#include <deque>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/resources.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "presentation/merge_ui_manager.h"
#include "presentation/tween.h"
#include "ui/button.h"
#include "ui/canvas_group.h"
#include "ui/image.h"
#include "ui/rect_transform.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::presentation {

namespace {

struct PendingEmote {
    int32_t team;
    std::string emote;
    double at;
};

// The queue belongs to the process, not to a manager, so emotes that arrive while no manager
// exists are still there when one starts.
std::deque<PendingEmote>& Pending() {
    static std::deque<PendingEmote> pending;
    return pending;
}

/// An emote that waited longer than a bubble shows one is stale.
constexpr double kPendingLife = EmoteManager::kPopSeconds + EmoteManager::kHoldSeconds;
constexpr size_t kPendingLimit = 16;

// An empty id, an unset hook and an id unknown to the collection all give an empty name, so
// callers need a single test.
std::string TemplateOf(const std::string& id) {
    if (id.empty() || !EmoteCollection::emoteTemplate) return {};
    return EmoteCollection::emoteTemplate(id);
}

// Entries are appended in time order, so the front is the oldest and checking it alone is enough.
// An emote queued at 10.0 s is dropped once the time passes about 13.0 s (0.2 + 2.8 later), and a
// 17th entry pushes out the oldest whatever its age.
void DropStale() {
    auto& pending = Pending();
    while (!pending.empty() && (engine::Time::time() - pending.front().at > kPendingLife ||
                                pending.size() > kPendingLimit)) {
        engine::Log::Warning("[EmoteManager] Emote {} dropped: no emote manager to show it",
                             pending.front().emote);
        pending.pop_front();
    }
}

}  // namespace

void Emote::SetSelected(bool value) {
    selected_ = value;
    if (engine::GameObject* t = tick.get()) {
        t->SetActive(value);
        t->transform().SetAsLastSibling();
    }
}

void EmoteManager::Deliver(int32_t team, const std::string& emote) {
    EmoteManager* manager = Instance.get();
    // A ready manager still has to queue behind emotes that are already waiting, otherwise a new
    // one would overtake them; the next Update drains them in order.
    if (manager != nullptr && manager->IsReady() && Pending().empty()) {
        manager->ReceiveEmote(team, emote);
        return;
    }
    Pending().push_back({team, emote, engine::Time::time()});
    DropStale();
}

bool EmoteManager::IsReady() const {
    return mergeUIManager && mergeUIManager->LocalAPI() != nullptr;
}

void EmoteManager::Start() {
    Instance = this;
    FillBar();
}

// Stale entries go first, so a manager that has just become ready does not show old emotes. Only
// the manager stored in Instance drains the shared queue.
void EmoteManager::Update() {
    DropStale();
    if (!Instance.SameTarget(this) || !IsReady()) return;
    auto& pending = Pending();
    while (!pending.empty()) {
        // Copied before the pop, which destroys the front element. When several queued emotes
        // belong to one side, each showable one replaces the one before it, so the last stays
        // visible.
        const PendingEmote next = pending.front();
        pending.pop_front();
        ReceiveEmote(next.team, next.emote);
    }
}

void EmoteManager::OnDestroy() {
    // Clears the reference only if it still points here; a newer manager may have stored itself in
    // the meantime.
    if (Instance.SameTarget(this)) Instance.Reset();
}

void EmoteManager::FillBar() {
    engine::Transform* bar = emotes_list.get();
    if (bar == nullptr || !EmoteCollection::selectedEmotes) return;
    const std::optional<std::vector<std::string>> selected = EmoteCollection::selectedEmotes();
    if (!selected) return;
    // Counts filled slots, not ids read. Skipped ids leave no gap: "happy", an empty id and "gg"
    // fill slots 0 and 1. Ids beyond the bar's child count are ignored.
    int counter = 0;
    for (const std::string& id : *selected) {
        const std::string name = TemplateOf(id);
        if (name.empty()) continue;
        if (counter >= bar->childCount()) break;
        engine::GameObject* copy = engine::Instantiate(name, bar->GetChild(counter));
        if (copy == nullptr) continue;
        ++counter;
        auto* button = copy->GetComponent<ui::Button>();
        if (button == nullptr) continue;
        engine::Ref<EmoteManager> self(this);
        // The handler holds a reference and checks it, rather than capturing the raw manager
        // pointer. The id is captured by value because the selection list is local to FillBar. A
        // click flips the bar's visibility before sending the emote.
        button->onClick.Subscribe([self, id] {
            if (EmoteManager* m = self.get()) m->ToggleEmotesTabActive();
            if (match::PlayerController* local = match::PlayerController::Instance())
                local->Emote(id);
        });
    }
}

void EmoteManager::ToggleEmotesTabActive() {
    emotesTabActive = !emotesTabActive;
    if (emotes_list) emotes_list->gameObject().SetActive(emotesTabActive);
}

void EmoteManager::ReceiveEmote(int32_t team, const std::string& emote) {
    if (!engine::ClientOnlyGuard::Check("void EmoteManager::ReceiveEmote(int, string)")) return;
    // Without the grid there is no local state to tell the sides apart.
    const match::PlayerAPI* local = mergeUIManager ? mergeUIManager->LocalAPI() : nullptr;
    if (local == nullptr) return;
    // Checked before the running bubble is touched: another client's emote list may hold ids
    // this one cannot show, and they must not cut the shown emote short or leave it up.
    if (TemplateOf(emote).empty()) return;
    // With a local team of 1, an emote from team 1 goes to the ally bubble and one from team 0 to
    // the enemy bubble. Each side has its own coroutine, so one side's emote does not interrupt
    // the other's.
    const bool isAlly = team == local->team.get();
    engine::Coroutine& running = isAlly ? allyCoroutine : enemyCoroutine;
    StopCoroutine(running);
    running = StartCoroutine(ReceiveEmo(team, emote, isAlly));
}

engine::Routine EmoteManager::ReceiveEmo(int32_t team, std::string emote, bool isAlly) {
    (void)team;
    const std::string name = TemplateOf(emote);
    engine::Ref<engine::GameObject> bubble = isAlly ? ally_emote : enemy_emote;
    if (name.empty() || !bubble) co_return;
    // The previous emote's picture is removed here, not when its bubble hides, since an
    // interrupted coroutine never reaches its own ending.
    for (engine::Transform* child : bubble->transform().children())
        engine::Destroy(&child->gameObject());
    engine::Ref<ui::CanvasGroup> group(bubble->GetComponent<ui::CanvasGroup>());
    if (!group) group = bubble->AddComponent<ui::CanvasGroup>();
    // A bubble only shows; its copy's button must not take clicks.
    group->blocksRaycasts = false;
    // Scale and alpha restart from their initial values because a replaced bubble may have been
    // stopped at any point of its animation.
    bubble->transform().SetLocalScale({0.5f, 0.5f, 1.0f});
    group->alpha = 0.0f;
    bubble->SetActive(true);
    engine::Instantiate(name, &bubble->transform());

    // Named first: g++ 12 mishandles a lambda written inside a co_await expression.
    std::function<void(float)> pop = [bubble, group](float t) {
        // Scale runs from 0.5 to 1 while alpha runs from 0 to 1: at t = 0.5 the scale is 0.75 and
        // the alpha 0.5. Both targets are checked on each call because the scene may go away
        // during the tween.
        if (bubble) bubble->transform().SetLocalScale({0.5f + 0.5f * t, 0.5f + 0.5f * t, 1.0f});
        if (group) group->alpha = t;
    };
    co_await Tween(kPopSeconds, pop);
    co_await engine::WaitForSeconds(kHoldSeconds);
    if (bubble) bubble->SetActive(false);
    // Must pick the same field as ReceiveEmote, so that the finished handle is cleared on the side
    // that started it.
    engine::Coroutine& running = isAlly ? allyCoroutine : enemyCoroutine;
    running = {};
}

namespace {

// The emote catalog's ids, each drawn by the emote art of the same name ("Emotes/<id>").
constexpr const char* kEmoteIds[] = {"angry", "cool", "gg",  "happy",
                                     "laugh", "love", "sad", "sleepy"};
// Each id here must also be in kEmoteIds; otherwise the default lookup returns an empty name and
// FillBar skips it.
constexpr const char* kDefaultSelection[] = {"happy", "laugh", "angry"};

}  // namespace

std::string EmoteTemplate(const std::string& id) {
    return "Emote_" + id;
}

void RegisterEmoteTemplates() {
    for (const char* id : kEmoteIds) {
        // An owned string for the builder to capture by value, as the builder is stored and runs
        // after this loop has ended.
        const std::string name = id;
        engine::Templates::Register(EmoteTemplate(name), [name](engine::GameObject& root) {
            auto* rt = root.AddComponent<ui::RectTransform>();
            // Full-range anchors with zero offsets stretch the picture over whichever parent
            // receives the copy, a bar slot or a bubble.
            rt->SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
            rt->SetOffsetMin({0.0f, 0.0f});
            rt->SetOffsetMax({0.0f, 0.0f});
            auto* picture = root.AddComponent<ui::Image>();
            picture->SetSprite(engine::Resources::Load<gfx::Sprite>("Emotes/" + name));
            picture->preserveAspect = true;
            root.AddComponent<ui::Button>();
            auto* component = root.AddComponent<Emote>();
            auto* tick = ui::CreateUiObject("Tick", &root.transform());
            tick->SetAnchors({0.68f, 0.0f}, {1.0f, 0.32f});
            auto* mark = tick->gameObject().AddComponent<ui::Text>();
            mark->SetText("✓");
            mark->SetFontSize(32);
            mark->SetFontStyle(ui::FontStyle::Bold);
            mark->color = {0.3f, 0.9f, 0.4f, 1.0f};
            mark->alignment = gfx::TextAnchor::MiddleCenter;
            // The tick lies over the button's picture and must not catch the clicks meant for it.
            mark->raycastTarget = false;
            tick->gameObject().SetActive(false);
            component->tick = &tick->gameObject();
        });
    }
    // Each hook is filled only when unset, so functions the front end registered earlier stay in
    // place, and either one can be supplied alone.
    if (!EmoteCollection::emoteTemplate) {
        EmoteCollection::emoteTemplate = [](const std::string& id) -> std::string {
            for (const char* known : kEmoteIds)
                if (id == known) return EmoteTemplate(id);
            return {};
        };
    }
    if (!EmoteCollection::selectedEmotes) {
        EmoteCollection::selectedEmotes = [] {
            return std::optional<std::vector<std::string>>(std::vector<std::string>(
                std::begin(kDefaultSelection), std::end(kDefaultSelection)));
        };
    }
}

}  // namespace zoo::presentation
