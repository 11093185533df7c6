/*
 * These tests check how a search request becomes ad parameters, how a search banner turns them
 * into a page that runs the search script, and how an ad object's private loader is registered.
 * Parameters are read back as a dictionary, the page as the html of the loader's web view, and the
 * loader through a registry keyed by the ad object's address. The loader tests share a stub server
 * whose request counts show which script was fetched.
 */
#include "AdnLoaderSupport.h"
#include "ads/adnet/ADNInterstitial.h"
#include "ads/adnet/ADNPrivateUtilities.h"
#include "ads/adnet/ADNSearchRequest.h"

#include <functional>
#include <memory>

namespace {

TEST(AdnSearchRequest, extrasHoldTheQueryAndTheLook) {
    ADNSearchRequest bare;
    EXPECT_EQ(bare.searchParameters(),
              (platform::Dictionary{{"headersize", "0"}, {"btype", "none"}, {"bthick", "0"}}));

    ADNSearchRequest search;
    search.query = "trail shoes";
    search.setBackgroundSolid(platform::Color::whiteColor());
    search.headerColor = platform::Color{0.5, 0.5, 0.5, 1};
    search.borderType = ADNSearchRequest::kBorderSolid;
    search.borderThickness = 2;
    search.headerTextSize = 14;
    auto extras = search.searchParameters();
    EXPECT_EQ(extras.at("q").asString(), "trail shoes");
    EXPECT_EQ(extras.at("bgcolor").asString(), "#ffffff");
    // Channels are scaled to 255 and cut, not rounded: 0.5 gives 127.5, which becomes 127, or 7f.
    EXPECT_EQ(extras.at("hcolor").asString(), "#7f7f7f");
    EXPECT_EQ(extras.at("btype").asString(), "solid");
    EXPECT_EQ(extras.at("bthick").asString(), "2");
    EXPECT_EQ(extras.at("headersize").asString(), "14");

    // A gradient needs both colours; with one missing the call changes nothing and the solid
    // background stays. A full pair replaces the solid colour, so bgcolor and the gradient keys
    // are not sent together.
    search.setBackgroundGradientFrom(platform::Color::whiteColor(), std::nullopt); // one colour missing
    EXPECT_TRUE(search.searchParameters().count("bgcolor"));
    search.setBackgroundGradientFrom(platform::Color::whiteColor(), platform::Color::blackColor());
    extras = search.searchParameters();
    EXPECT_FALSE(extras.count("bgcolor"));
    EXPECT_EQ(extras.at("gradientfrom").asString(), "#ffffff");
    EXPECT_EQ(extras.at("gradientto").asString(), "#000000");

    // A border type outside the known ones drops the key rather than sending a default.
    search.borderType = 7;
    EXPECT_FALSE(search.searchParameters().count("btype"));
    // Channels are clamped before scaling: 2.0 becomes ff, -1.0 becomes 00, and 0.25 gives 63.75,
    // cut to 3f.
    EXPECT_EQ(ADNSearchRequest::hexStringFromColor(platform::Color{2.0, -1.0, 0.25, 1}), "#ff003f");
    EXPECT_EQ(search.request().additionalParameters, search.searchParameters());
}

TEST_F(AdnLoaderTest, aSearchBannerBuildsItsUrlWithTheSearchScript) {
    m_server.reply("/safa/sdk-core-v40.js", {200, "function AFMA_buildAdURL(p){}", "text/javascript", {}});
    ADNSearchBannerView search;
    search.setRootViewController(&m_controller);
    ADNSearchRequest look;
    look.query = "</script>";
    ADNRequest request = look.request();
    search.loadRequest(&request);
    settle();
    EXPECT_EQ(m_server.countFor("/safa/sdk-core-v40.js"), 1u);
    EXPECT_EQ(m_server.countFor("/sdk-core-v40.js"), 0u);
    ASSERT_TRUE(search.loader().buildAdWebView());
    const std::string& page = search.loader().buildAdWebView()->html();
    EXPECT_EQ(page.find("</script><script>AFMA"), page.find("</script>")); // the query closes nothing
    EXPECT_NE(page.find("\\u003c/script>"), std::string::npos);
}

TEST_F(AdnLoaderTest, eachAdObjectsLoaderIsFoundUnderItWhileItLives) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> make; // the ad object
        std::function<ADNObjectPrivate&(void*)> loader;
        bool search;
    };
    auto banner = [](void* ad) -> ADNObjectPrivate& { return static_cast<ADNBannerView*>(ad)->loader(); };
    const Case cases[] = {
        {"banner", [] { return std::make_shared<ADNBannerView>(); }, banner, false},
        {"search banner", [] { return std::make_shared<ADNSearchBannerView>(); }, banner, true},
        {"interstitial", [] { return std::make_shared<ADNInterstitial>(); },
         [](void* ad) -> ADNObjectPrivate& { return static_cast<ADNInterstitial*>(ad)->loader(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<void> ad = c.make();
        // The address is kept as a plain key, because it is still looked up after the ad object is
        // gone.
        const void* key = ad.get();
        auto found = ADNPrivateUtilities::privateObjectForKey<ADNObjectPrivate>(key);
        ASSERT_EQ(found.get(), &c.loader(ad.get()));
        EXPECT_EQ(dynamic_cast<ADNSearchObjectPrivate*>(found.get()) != nullptr, c.search);
        std::weak_ptr<ADNObjectPrivate> held = found;
        // The local reference has to go before counting, or the count would be 2 and the loader
        // would outlive its ad object.
        found.reset();
        EXPECT_EQ(held.use_count(), 1) << "the registry's reference is the only owning one";
        ad.reset();
        EXPECT_EQ(ADNPrivateUtilities::privateObjectForKey(key), nullptr);
        EXPECT_TRUE(held.expired());
    }
}

} // namespace
