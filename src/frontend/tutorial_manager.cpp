/*
 * Keeps at most one tutorial stage on screen and lets the first story stage ask the backend which
 * one follows. A stage name is looked up in `tutorialPrefabs`, which `Awake` fills, and the copy
 * made from that template gets the manager through `Initialize`. The story element's `Start`
 * begins a coroutine whose reply leads back into `ShowStagePrefab`, which destroys the very
 * element that asked.
 */
#include "frontend/tutorial_manager.h"

#include "backend/supabase.h"
#include "backend/supabase_functions.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "frontend/tutorial_element.h"
#include "platform/http_client.h"
#include "platform/json_util.h"
#include "presentation/loading_screen.h"
#include "ui/canvas.h"

namespace zoo::frontend {

using engine::Log;

namespace {

constexpr const char* kCompleted = "completed";
constexpr double kStoryDelaySeconds = 0.5;

engine::Ref<TutorialManager>& TheInstance() {
    static engine::Ref<TutorialManager> instance;
    return instance;
}

}  // namespace

TutorialManager* TutorialManager::Instance() {
    return TheInstance().get();
}

void TutorialManager::Awake() {
    // A duplicate leaves before registering itself or its entries, so the first manager stays in
    // charge.
    if (TheInstance() && TheInstance().get() != this) {
        engine::Destroy(&gameObject());
        return;
    }
    TheInstance() = this;
    engine::SceneManager::DontDestroyOnLoad(&gameObject());
    for (const auto& entry : prefabEntries)
        if (!entry.empty()) tutorialPrefabs[entry] = entry;
}

void TutorialManager::OnDestroy() {
    // A duplicate being destroyed must not clear the first manager's registration.
    if (TheInstance().get() == this) TheInstance() = {};
}

void TutorialManager::StartTutorialFlow(const std::string& initialStage) {
    currentStage = initialStage;
    ShowStagePrefab(initialStage);
}

void TutorialManager::ShowStagePrefab(const std::string& stageName) {
    // The old copy goes before the name is checked, so an unknown stage leaves nothing shown.
    if (shown_) engine::Destroy(shown_.get());
    shown_ = {};
    currentActiveElement = {};
    if (stageName.empty() || stageName == kCompleted) return;

    auto found = tutorialPrefabs.find(stageName);
    if (found == tutorialPrefabs.end()) {
        Log::Error("Prefab not found for tutorial stage: " + stageName);
        return;
    }
    engine::Transform* parent = uiParent.get();
    if (!parent)
        if (auto* canvas = engine::FindObjectOfType<ui::Canvas>()) parent = &canvas->transform();
    engine::GameObject* copy = parent ? engine::Templates::Instantiate(found->second, parent)
                                      : engine::Templates::Instantiate(found->second);
    if (!copy) return;
    shown_ = copy;
    // A template without the element at its root still shows, but `currentActiveElement` stays
    // empty.
    if (auto* element = copy->GetComponent<TutorialElement>()) {
        currentActiveElement = element;
        element->Initialize(*this);
    }
}

void Story1Element::Start() {
    TryAgain();
}

void Story1Element::TryAgain() {
    if (asking_) return;
    // Set before the coroutine starts, so a second tap during the initial delay is ignored too.
    asking_ = true;
    ShowStalledActions(false);
    StartCoroutine(AskForNextStage());
}

void Story1Element::Later() {
    if (manager)
        manager->ShowStagePrefab("");
    else
        engine::Destroy(&gameObject());
}

void Story1Element::ShowStalledActions(bool shown) {
    if (stalledActions) stalledActions->SetActive(shown);
}

engine::Routine Story1Element::AskForNextStage() {
    // The element can be destroyed while the coroutine is suspended; this reference tells whether
    // members may still be touched.
    engine::Ref<Story1Element> self(this);
    co_await engine::WaitForSeconds(kStoryDelaySeconds);
    auto* loading = presentation::LoadingScreen::instance();
    if (loading) loading->Set(true);
    backend::SupabaseResponse<> reply;
    if (auto* root = backend::Supabase::Instance()) {
        auto calling = root->Functions().Invoke("tutorial");
        reply = co_await calling;
    } else {
        reply.Error = "No Supabase root exists";
    }
    // Looked up afresh because the screen may have gone during the call, and hidden before the
    // `self` check so that a destroyed card cannot leave the overlay up.
    if ((loading = presentation::LoadingScreen::instance())) loading->Set(false);
    if (!self) co_return;
    asking_ = false;
    std::optional<platform::TextMap> answer;
    if (!reply.Success())
        Log::Error("story_1 function failed: " + reply.ErrorForLog());
    else if (!reply.Result.empty() && !(answer = platform::ReadTextMap(reply.Result)))
        Log::Error("story_1 reply is not a JSON object: " +
                   platform::ReplyForLog(reply.Status, reply.Result));
    // With {"next_stage": "completed"} the card is removed and nothing replaces it.
    if (answer && manager)
        if (auto next = answer->find("next_stage"); next != answer->end()) {
            manager->ShowStagePrefab(next->second);  // this element goes with it
            co_return;
        }
    // Also reached after a successful but empty reply, which logs no error.
    ShowStalledActions(true);
}

}  // namespace zoo::frontend
