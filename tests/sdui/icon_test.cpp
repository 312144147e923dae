#include <gtest/gtest.h>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/resources.h"
#include "platform/http_client.h"
#include "real_wait.h"
#include "sdui/icon_database.h"
#include "sdui/icon_download.h"
#include "standin/stand_in.h"
#include "test_pictures.h"

namespace zoo::sdui {
namespace {

using testing::PngBytes;

// Every call makes a new sprite, so comparing pointers tells which entry a lookup took.
std::shared_ptr<gfx::Sprite> Picture(int side) {
    return gfx::Sprite::Create(gfx::Texture::Create(side, side));
}

TEST(IconLookup, FollowsTheCatalogThenThePathOrTheIconFolder) {
    engine::Engine engine(std::make_shared<engine::ManualClock>());
    auto catalogGem = Picture(1), catalogShadowed = Picture(2), pathCoin = Picture(3),
         folderStar = Picture(4), bareHeart = Picture(5), folderCoin = Picture(6);
    auto catalog = std::make_shared<IconDatabase>();
    // "Gem" and "gem" are the same id once case is ignored, so the pointer found for "GEM" shows
    // which of the two was taken.
    catalog->entries = {
        {"", Picture(9)}, {"Gem", catalogGem}, {"gem", catalogShadowed}, {"nopicture", nullptr}};
    engine::Resources::Register<IconDatabase>("IconDatabase", catalog);
    engine::Resources::Register<gfx::Sprite>("Rewards/coin", pathCoin);
    engine::Resources::Register<gfx::Sprite>("UI/Icons/star", folderStar);
    engine::Resources::Register<gfx::Sprite>("heart", bareHeart);
    // "coin" is in the folder too: if a missing path fell back to the id, the "Rewards/missing"
    // case would find this sprite instead of null.
    engine::Resources::Register<gfx::Sprite>("UI/Icons/coin", folderCoin);

    struct Case {
        std::string id, path;
        std::shared_ptr<gfx::Sprite> found;
    };
    const std::vector<Case> cases = {
        {"GEM", "", catalogGem},               // any case; the first entry of an id wins
        {"gem", "Rewards/coin", catalogGem},   // the catalog comes before the path
        {"coin", "Rewards/coin", pathCoin},    // the path alone, not the folder
        {"coin", "Rewards/missing", nullptr},  // a missing path does not fall back to the id
        {"star", "", folderStar},
        {"heart", "", bareHeart},  // not in the folder: the id itself
        {"nopicture", "", nullptr},
        {"", "", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindRewardIcon(c.id, c.path), c.found) << c.id << " / " << c.path;
}

TEST(IconDecoder, DecodesSmallPicturesAndRefusesTheRestBeforeDecoding) {
    const gfx::Rgba8 red{255, 0, 0, 255};
    std::string png = PngBytes(3, 2, red);
    std::string error;
    auto image = DecodeIconImage(png, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->At(2, 1), red);

    std::string huge = png;  // the header claims 70000 x 2 pixels
    // A PNG holds its width in bytes 16 to 19, high byte first: 0x00011170 is 65536 + 4464 =
    // 70000.
    huge[16] = 0, huge[17] = 1, huge[18] = 0x11, huge[19] = 0x70;
    EXPECT_FALSE(DecodeIconImage(huge, error));
    EXPECT_EQ(error, "Picture of 70000 x 2 pixels exceeds 1024 a side");

    EXPECT_FALSE(DecodeIconImage("GIF89a....", error));
    EXPECT_EQ(error, "Not a PNG or JPEG picture");
    // Forty bytes cover the signature (8) and the whole header chunk (25), so the size can be read
    // and passes; the failure comes from the decoder itself.
    EXPECT_FALSE(DecodeIconImage(png.substr(0, 40), error));
    EXPECT_NE(error.find("Cannot decode the picture"), std::string::npos);
    // A JPEG header whose frame is too large is refused as well.
    std::string jpeg("\xFF\xD8\xFF\xC0\x00\x11\x08\x08\x00\x00\x10\x03", 12);
    // A JPEG frame header gives the height before the width: 08 00 is 2048 and 00 10 is 16.
    EXPECT_FALSE(DecodeIconImage(jpeg, error));
    EXPECT_EQ(error, "Picture of 16 x 2048 pixels exceeds 1024 a side");
}

class IconFetchTest : public ::testing::Test {
  protected:
    // Steps the engine and the HTTP client in turn until the task completes or kRealWait has
    // passed. A timeout is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value.
    template <class T>
    T Await(const engine::Task<T>& task) {
        PollUntil([&] { return task.IsCompleted(); },
                  [this] {
                      engine.Step(0.016);
                      platform::HttpClient::Shared().WaitForActivity(5);
                  });
        EXPECT_TRUE(task.IsCompleted());
        return task.Result();
    }

    standin::StandIn standIn;
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
};

TEST_F(IconFetchTest, DownloadsWithoutBackendHeaders) {
    std::string png = PngBytes(4, 4, {0, 0, 255, 255});
    standIn.AddFault({"GET", "/cdn/gem.png"}, standin::Fault::Status(200, png, "image/png"));
    IconFetch fetch = Await(FetchRewardIcon(standIn.BaseUrl() + "/cdn/gem.png"));
    ASSERT_TRUE(fetch.sprite) << fetch.error;
    EXPECT_EQ(fetch.sprite->texture->width(), 4);
    EXPECT_EQ(fetch.sprite->pivot, (engine::Vec2{0.5f, 0.5f}));
    auto requests = standIn.RequestsTo("/cdn/gem.png");
    ASSERT_EQ(requests.size(), 1u);
    // The icon's address is a full URL that may name another host, so the backend's credentials
    // must not travel with the request.
    EXPECT_FALSE(requests[0].HasHeader("apikey"));
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
}

TEST_F(IconFetchTest, FailuresCarryTheirReason) {
    // One byte over the limit: 1048577 bytes against 1048576.
    standIn.AddFault({"GET", "/cdn/big.png"},
                     standin::Fault::Status(200, std::string(kMaxIconBytes + 1, 'x'), "image/png"));
    standIn.AddFault({"GET", "/cdn/page.png"}, standin::Fault::Status(200, "<html>", "text/html"));
    struct Case {
        std::string url, error;
    };
    const std::vector<Case> cases = {
        {standIn.BaseUrl() + "/cdn/missing.png", "HTTP/1.1 404 Not Found"},
        {standIn.BaseUrl() + "/cdn/big.png", "Reply body larger than 1048576 bytes"},
        {standIn.BaseUrl() + "/cdn/page.png", "Not a PNG or JPEG picture"},
        {"file:///etc/passwd", "Only http and https addresses are fetched"},
        {"javascript:alert(1)", "Only http and https addresses are fetched"},
    };
    for (const auto& c : cases) {
        IconFetch fetch = Await(FetchRewardIcon(c.url));
        EXPECT_FALSE(fetch.sprite) << c.url;
        EXPECT_EQ(fetch.error, c.error) << c.url;
    }
    // The three http addresses reach the server; the other two are refused before a request is
    // sent.
    EXPECT_EQ(standIn.RequestCount(), 3u);
}

}  // namespace
}  // namespace zoo::sdui
