/*
 * Keeps the player's emote collection in step with the backend and draws it. Templates are indexed
 * once into a shared id-to-name list; a fetch then reads the signed-in user's row, replaces the
 * shared selection and rebuilds the list of owned emotes. Clicking an entry changes the selection
 * locally first and then writes the whole selection back. Awake installs static hooks through
 * which the match bar, the popups and the markup renderer reach this data. The selection is static
 * and outlives the component, so the user it belongs to is recorded beside it and a change of user
 * or a sign-out resets it.
 */
#include "frontend/emotes_database_manager.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "backend/supabase_database.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "frontend/shop_manager.h"
#include "presentation/emote_manager.h"
#include "sdui/sdui_renderer.h"
#include "sdui/server_driven_popup.h"
#include "ui/button.h"
#include "ui/layout_element.h"

namespace zoo::frontend {

using engine::Log;
using engine::Ref;

std::vector<std::pair<std::string, std::string>> EmotesDatabaseManager::all_emotes;
std::vector<std::optional<std::string>> EmotesDatabaseManager::selected_emotes(3);

namespace {

constexpr float kMarkupIconSize = 75.0f;
constexpr const char* kIdPrefix = "emote_";

Ref<EmotesDatabaseManager>& TheInstance() {
    static Ref<EmotesDatabaseManager> instance;
    return instance;
}

/// The user whose selection `selected_emotes` holds; empty before the first load.
std::string& SelectionOwner() {
    static std::string owner;
    return owner;
}

/// A new player starts from no selection, never from the last player's.
void ResetSelection() {
    EmotesDatabaseManager::selected_emotes = std::vector<std::optional<std::string>>(3);
}

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// matter too: std::tolower is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Removes the prefix wherever it occurs, not just at the front: "emote_wave" and
// "emote_emote_wave" both give "wave". Each pass shortens the text, so the loop ends.
std::string WithoutPrefix(std::string id) {
    for (auto at = id.find(kIdPrefix); at != std::string::npos; at = id.find(kIdPrefix))
        id.erase(at, std::char_traits<char>::length(kIdPrefix));
    return id;
}

bool Contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// An absent slot never equals an id, so unset slots cannot match.
bool Chosen(const std::string& id) {
    const auto& chosen = EmotesDatabaseManager::selected_emotes;
    return std::find(chosen.begin(), chosen.end(), std::optional<std::string>(id)) != chosen.end();
}

// Writes one element per slot in slot order, free slots included, so that positions survive a save
// and a later load.
platform::Json SelectionJson() {
    platform::Json array = platform::Json::array();
    for (const auto& slot : EmotesDatabaseManager::selected_emotes)
        array.push_back(platform::TextOrNull(slot));
    return array;
}

}  // namespace

// A list that is missing or not an array stays absent, which differs from an empty one:
// FetchUserProfile keeps the current selection when the row's is absent, but takes over an empty
// array.
EmotesData EmotesData::FromJson(const platform::Json& json) {
    EmotesData row;
    row.id = platform::ReadText(json, "id");
    if (json.contains("unlocked_emotes") && json["unlocked_emotes"].is_array()) {
        row.unlocked_emotes.emplace();
        // Non-string ids are dropped here, whereas the selection below keeps an entry for every
        // element because its positions are slots.
        for (const auto& id : json["unlocked_emotes"])
            if (id.is_string()) row.unlocked_emotes->push_back(id.get<std::string>());
    }
    if (json.contains("selected_emotes") && json["selected_emotes"].is_array()) {
        row.selected_emotes.emplace();
        for (const auto& id : json["selected_emotes"])
            row.selected_emotes->push_back(platform::JsonValueText(id));
    }
    return row;
}

EmotesDatabaseManager* EmotesDatabaseManager::instance() {
    return TheInstance().get();
}

// Takes the templates whose name starts with the folder: "Emotes/wave" is stored under "wave",
// while a bare "Emotes/" is skipped for having no id. Ids already listed are not added again, so
// the method can be called repeatedly.
void EmotesDatabaseManager::LoadTemplates() {
    const std::string folder = kFolder;
    for (const auto& name : engine::Templates::Names()) {
        if (name.rfind(folder, 0) != 0 || name.size() == folder.size()) continue;
        std::string id = name.substr(folder.size());
        if (TemplateOf(id).empty()) all_emotes.emplace_back(id, name);
    }
}

std::string EmotesDatabaseManager::TemplateOf(const std::string& id) {
    for (const auto& [key, name] : all_emotes)
        if (key == id) return name;
    return {};
}

void EmotesDatabaseManager::Awake() {
    // The first component to wake keeps the slot and a later one destroys its own game object. The
    // hooks below hold no pointer to a component: they use static state or look the instance up
    // when called.
    if (TheInstance() && TheInstance().get() != this) {
        engine::Destroy(&gameObject());
    } else {
        TheInstance() = this;
    }
    sdui::SDUIRenderer::GlobalOnInstantiateCustomPrefab() =
        &EmotesDatabaseManager::InstantiateEmotePrefab;
    sdui::ServerDrivenPopup::ScrollToGemsHook() = [] {
        if (auto* collection = instance()) collection->ScrollToGems();
    };
    // The in-match bar reads the collection through this narrow view.
    presentation::EmoteCollection::selectedEmotes =
        []() -> std::optional<std::vector<std::string>> {
        // Absent and free slots both become "", so the bar gets one entry per slot.
        std::vector<std::string> ids;
        for (const auto& slot : selected_emotes) ids.push_back(slot.value_or(""));
        return ids;
    };
    presentation::EmoteCollection::emoteTemplate = [](const std::string& id) {
        // The bar may ask before the first fetch has filled the list.
        if (all_emotes.empty()) LoadTemplates();
        return TemplateOf(id);
    };
}

void EmotesDatabaseManager::OnDestroy() {
    // The check keeps a destroyed duplicate from clearing the slot of the surviving instance.
    if (TheInstance().get() == this) TheInstance() = {};
}

void EmotesDatabaseManager::OnEnable() {
    refresh_.Subscribe(this);
    auto* root = backend::Supabase::Instance();
    if (!root) return;
    // The handler touches static state only, so it captures nothing. Clearing the owner makes the
    // next fetch treat the selection as nobody's.
    authToken_ = root->Auth().OnAuthStateChange.Subscribe([](const std::string& state) {
        if (state != "SIGNED_OUT") return;
        ResetSelection();
        SelectionOwner().clear();
    });
    // Covers a user who is already signed in when the component is enabled.
    if (root->Auth().CurrentUser()) FetchUserProfile().Forget("[EmotesDatabaseManager]");
}

void EmotesDatabaseManager::OnDisable() {
    refresh_.Unsubscribe();
    if (auto* root = backend::Supabase::Instance())
        root->Auth().OnAuthStateChange.Unsubscribe(authToken_);
}

void EmotesDatabaseManager::HandleLocalProfileFetched(const MainMenuManager::ProfileData&) {
    FetchUserProfile().Forget("[EmotesDatabaseManager]");
}

void EmotesDatabaseManager::HandlePopupActionExecuted(const sdui::ActionPayload&) {
    FetchUserProfile().Forget("[EmotesDatabaseManager]");
}

void EmotesDatabaseManager::ScrollToGems() {
    auto* shop = engine::FindObjectOfType<ShopManager>();
    if (shop && shop->isActiveAndEnabled()) shop->FetchAndRenderShop();
}

engine::Task<void> EmotesDatabaseManager::FetchUserProfile() {
    // The component can be destroyed while the request is under way, so members are touched after
    // the wait only if this reference still holds.
    Ref<EmotesDatabaseManager> self(this);
    LoadTemplates();
    auto* root = backend::Supabase::Instance();
    if (!root || !root->Auth().CurrentUser()) co_return;
    const std::string userId = root->Auth().CurrentUser()->id;
    // Done before the request, so the match bar cannot read the previous player's emotes while it
    // runs. Refetching for the same user leaves the selection in place.
    if (!SelectionOwner().empty() && SelectionOwner() != userId) ResetSelection();
    SelectionOwner() = userId;

    std::optional<EmotesData> row;
    try {
        auto reading = root->From("emotes").Eq("id", userId).Single().Execute<EmotesData>();
        row = co_await reading;
    } catch (const std::exception& failure) {
        // A failed read leaves the row empty: the selection stays as it was, the old entries are
        // still removed, and the method stops before building new ones.
        Log::Error(std::string("[EmotesDatabaseManager] ") + failure.what());
    }
    if (!self) co_return;
    if (row && row->selected_emotes) selected_emotes = *row->selected_emotes;
    if (my_emotes) {
        // Taken out of the list at once, so the new entries' positions count only them.
        for (auto& child : std::vector(my_emotes->gameObject().childObjects())) {
            // The loop runs over a copy of the child list, since detaching a child changes the
            // original.
            engine::Destroy(child.get());
            child->transform().SetParent(nullptr);
        }
    }
    if (!row || !row->unlocked_emotes || !my_emotes) co_return;

    // Chosen entries are numbered from 0 and the others from 3, both in template order. With owned
    // emotes a, b and c and only b chosen, the positions asked for are 3 for a, 0 for b and 4 for
    // c.
    selected_index = 0;
    non_selected_index = 3;
    for (const auto& [id, templateName] : all_emotes) {
        if (!Contains(*row->unlocked_emotes, id)) continue;
        engine::GameObject* copy = engine::Templates::Instantiate(templateName, my_emotes.get());
        if (!copy) continue;
        copy->SetName(id);
        auto* emote = copy->GetComponent<presentation::Emote>();
        if (emote) emote->unlocked = true;
        if (auto* button = copy->GetComponent<ui::Button>()) {
            // The handler holds references, so a click after a rebuild finds the entry gone
            // instead of following a dead pointer. The user id is captured too, which ties the
            // write to the row this list was drawn from.
            Ref<engine::GameObject> entry(copy);
            std::string emoteId = id;
            button->onClick.Subscribe([self, entry, emoteId, userId] {
                if (self) self->Toggle(entry, emoteId, userId).Forget("[EmotesDatabaseManager]");
            });
        }
        if (Chosen(id)) {
            copy->transform().SetSiblingIndex(selected_index++);
            if (emote) emote->SetSelected(true);
        } else {
            copy->transform().SetSiblingIndex(non_selected_index++);
        }
    }
}

// The parameters are taken by value because the coroutine still needs them after the click handler
// has returned.
engine::Task<void> EmotesDatabaseManager::Toggle(Ref<engine::GameObject> entry, std::string emoteId,
                                                 std::string userId) {
    auto* emote = entry ? entry->GetComponent<presentation::Emote>() : nullptr;
    if (!emote) co_return;
    emote->SetSelected(!emote->selected());
    if (emote->selected()) {
        // Slots are filled and freed in place, without shifting the rest. From "wave", "", ""
        // choosing "laugh" gives "wave", "laugh", ""; dropping "wave" then gives "", "laugh", "".
        auto free = std::find(selected_emotes.begin(), selected_emotes.end(),
                              std::optional<std::string>(""));
        if (free != selected_emotes.end()) *free = emoteId;
    } else {
        auto slot = std::find(selected_emotes.begin(), selected_emotes.end(),
                              std::optional<std::string>(emoteId));
        if (slot != selected_emotes.end()) *slot = "";
    }
    auto* root = backend::Supabase::Instance();
    if (!root) co_return;
    auto writing = root->From("emotes")
                       .Eq("id", userId)
                       .Update(platform::Json{{"selected_emotes", SelectionJson()}});
    co_await writing;
}

engine::GameObject* EmotesDatabaseManager::InstantiateEmotePrefab(const std::string& id,
                                                                  engine::Transform& parent) {
    if (all_emotes.empty()) LoadTemplates();
    // The exact id wins. Otherwise case is ignored and the prefix is optional, so "emote_Wave"
    // finds the key "wave". An id that matches nothing gives null.
    std::string templateName = TemplateOf(id);
    if (templateName.empty()) {
        const std::string bare = WithoutPrefix(id);
        for (const auto& [key, name] : all_emotes)
            if (SameText(key, id) || SameText(key, bare)) {
                templateName = name;
                break;
            }
    }
    if (templateName.empty()) return nullptr;
    engine::GameObject* copy = engine::Templates::Instantiate(templateName, &parent);
    if (!copy) return nullptr;
    // A picture, not a control.
    if (auto* button = copy->GetComponent<ui::Button>()) copy->RemoveComponent(button);
    auto* hints = copy->GetComponent<ui::LayoutElement>();
    if (!hints) hints = copy->AddComponent<ui::LayoutElement>();
    // Set explicitly because a layout element that came with the template may carry other values.
    hints->SetIgnoreLayout(false);
    hints->SetPreferredWidth(kMarkupIconSize);
    hints->SetPreferredHeight(kMarkupIconSize);
    return copy;
}

}  // namespace zoo::frontend
