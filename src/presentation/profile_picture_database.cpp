#include "presentation/profile_picture_database.h"

#include "engine/resources.h"
#include "gfx/image.h"
#include "gfx/texture.h"

namespace zoo::presentation {

namespace {
std::shared_ptr<ProfilePictureDatabase>& Loaded() {
    static std::shared_ptr<ProfilePictureDatabase> loaded;
    return loaded;
}

constexpr gfx::Color kTints[] = {
    {0.95f, 0.55f, 0.3f}, {0.35f, 0.7f, 1.0f},  {0.5f, 0.85f, 0.4f}, {0.9f, 0.4f, 0.6f},
    {0.7f, 0.5f, 0.95f},  {1.0f, 0.85f, 0.3f},  {0.3f, 0.8f, 0.75f}, {0.85f, 0.3f, 0.3f},
    {0.6f, 0.6f, 0.65f},  {0.55f, 0.4f, 0.25f},
};
}  // namespace

ProfilePictureDatabase* ProfilePictureDatabase::Instance() {
    if (!Loaded()) Loaded() = engine::Resources::Load<ProfilePictureDatabase>(kResourceName);
    return Loaded().get();
}

void ProfilePictureDatabase::Reset() {
    Loaded().reset();
}

std::shared_ptr<gfx::Sprite> ProfilePictureDatabase::GetSprite(int32_t id) const {
    for (const Mapping& m : mappings)
        if (m.id == id && m.sprite) return m.sprite;
    return mappings.empty() ? nullptr : mappings.front().sprite;
}

std::shared_ptr<ProfilePictureDatabase> ProfilePictureDatabase::MakePlaceholder() {
    auto db = std::make_shared<ProfilePictureDatabase>();
    const auto avatar = engine::Resources::Load<gfx::Sprite>("Avatar");
    if (!avatar || !avatar->texture) return db;
    int32_t id = 1;
    for (const gfx::Color& tint : kTints) {
        gfx::Image pixels = avatar->texture->pixels();
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                gfx::Rgba8 p = pixels.At(x, y);
                p.r = static_cast<uint8_t>(static_cast<float>(p.r) * tint.r);
                p.g = static_cast<uint8_t>(static_cast<float>(p.g) * tint.g);
                p.b = static_cast<uint8_t>(static_cast<float>(p.b) * tint.b);
                pixels.Set(x, y, p);
            }
        }
        auto texture = std::make_shared<gfx::Texture>(std::move(pixels));
        db->mappings.push_back({id++, gfx::Sprite::Create(texture, avatar->pivot, 100.0f)});
    }
    return db;
}

}  // namespace zoo::presentation
