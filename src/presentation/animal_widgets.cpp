/*
 * Builds the merge grid widgets in code and registers one template per catalog entry. Registration
 * walks the animal database and stores a builder for each id; the builder receives an empty root
 * object and assembles the draggable item, its two alternative pictures, the highlight and the
 * stats badge under it. The last step hands the finished children to the two components, which
 * work through those references instead of searching the hierarchy by name.
 */
#include "presentation/animal_widgets.h"

#include "engine/game_object.h"
#include "engine/resources.h"
#include "engine/templates.h"
#include "match/animal_data.h"
#include "match/animal_database.h"
#include "presentation/animal_item.h"
#include "presentation/unit_views.h"
#include "ui/canvas_group.h"
#include "ui/image.h"
#include "ui/rect_transform.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::presentation {

namespace {

constexpr gfx::Color kHighlight{0.3f, 1.0f, 0.35f, 0.55f};
constexpr gfx::Color kStationaryTile{0.55f, 0.42f, 0.28f, 1.0f};
constexpr gfx::Color kStatsBadge{0.1f, 0.12f, 0.18f, 0.92f};

// Both anchors sit on the parent's centre, so the size delta is the real width and height and does
// not grow with the parent.
ui::RectTransform* Centred(engine::Transform& parent, const char* name, float size) {
    ui::RectTransform* rt = ui::CreateUiObject(name, &parent);
    rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->SetSizeDelta({size, size});
    return rt;
}

/// Colours are baked into the pictures (`TintedSprite`), so the images draw untinted.
ui::Image* Picture(ui::RectTransform& rt, const std::shared_ptr<gfx::Sprite>& sprite,
                   bool raycast) {
    auto* image = rt.gameObject().AddComponent<ui::Image>();
    image->SetSprite(sprite);
    image->preserveAspect = true;
    image->raycastTarget = raycast;
    return image;
}

// The root holds two siblings, the item and the stats badge. Slot index, animal id and manager are
// not set here, since the template carries only structure and pictures.
void BuildWidget(engine::GameObject& root, const match::AnimalData& entry) {
    auto* rootRect = root.AddComponent<ui::RectTransform>();
    rootRect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rootRect->SetSizeDelta({kWidgetSize, kWidgetSize});
    auto* rootComponent = root.AddComponent<AnimalItemParent>();
    const std::shared_ptr<gfx::Sprite> animal =
        engine::Resources::Load<gfx::Sprite>(entry.assetName);

    ui::RectTransform* itemRect = Centred(root.transform(), "Item", kWidgetSize);
    itemRect->gameObject().AddComponent<ui::CanvasGroup>();
    auto* item = itemRect->gameObject().AddComponent<AnimalItem>();

    // At 176 + 14 = 190 units the circle's box reaches 7 units past the item on each side. It
    // takes no raycasts, so showing it cannot block the pointer.
    ui::RectTransform* highlight = Centred(itemRect->transform(), "Highlight", kWidgetSize + 14);
    Picture(*highlight, TintedSprite("Circle", kHighlight), false);
    highlight->gameObject().SetActive(false);

    // This picture and the standing tile are the only raycast targets in the widget, so pointer
    // hits depend on one of them being active. The walking picture starts visible and the standing
    // one hidden.
    ui::RectTransform* walking = Centred(itemRect->transform(), "NonStatic", kWidgetSize);
    Picture(*walking, animal, true);

    // A stationary unit stands on a tile, so the grid tells producers from walkers at a glance.
    ui::RectTransform* standing = Centred(itemRect->transform(), "Static", kWidgetSize);
    Picture(*standing, TintedSprite("Panel", kStationaryTile), true);
    // The animal gets a box of 176 - 22 = 154 units, leaving an 11-unit border of tile around it.
    Picture(*Centred(standing->transform(), "Animal", kWidgetSize - 22), animal, false);
    standing->gameObject().SetActive(false);

    // The badge hangs from the root and not from the item, so it does not move along when the item
    // is dragged away.
    ui::RectTransform* stats = ui::CreateUiObject("Stats", &root.transform());
    stats->SetAnchors({1.0f, 1.0f}, {1.0f, 1.0f});
    stats->SetSizeDelta({64.0f, 64.0f});
    stats->SetAnchoredPosition({-18.0f, -18.0f});
    Picture(*stats, TintedSprite("Circle", kStatsBadge), false);
    ui::RectTransform* powerRect = ui::CreateUiObject("Power", stats);
    powerRect->SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
    auto* power = powerRect->gameObject().AddComponent<ui::Text>();
    power->SetFontSize(32);
    power->SetFontStyle(ui::FontStyle::Bold);
    power->alignment = gfx::TextAnchor::MiddleCenter;
    power->raycastTarget = false;
    stats->gameObject().SetActive(false);

    item->powerText = power;
    item->staticImage = &standing->gameObject();
    item->nonStaticImage = &walking->gameObject();
    item->stats = &stats->gameObject();
    item->parent = &root;
    item->highlightOverlay = &highlight->gameObject();
    rootComponent->item = item;
    rootComponent->stats = &stats->transform();
}

}  // namespace

// Id 7 gives "AnimalWidget7". Registration uses this same function, so lookups should build the
// name here too.
std::string AnimalWidgetTemplate(int32_t animalId) {
    return "AnimalWidget" + std::to_string(animalId);
}

// The database must exist before this call; without one nothing is registered and the mapping
// comes back empty.
std::vector<AnimalPrefabMapping> RegisterAnimalWidgetTemplates() {
    std::vector<AnimalPrefabMapping> mappings;
    match::AnimalDatabase* db = match::AnimalDatabase::Instance();
    if (db == nullptr) return mappings;
    for (const auto& [id, entry] : db->Entries()) {
        // Both the builder and the mapping keep this raw pointer while the database keeps
        // ownership, so entries have to outlive the templates.
        const match::AnimalData* data = entry.get();
        const std::string name = AnimalWidgetTemplate(id);
        engine::Templates::Register(name,
                                    [data](engine::GameObject& root) { BuildWidget(root, *data); });
        mappings.push_back({data, name});
    }
    return mappings;
}

}  // namespace zoo::presentation
