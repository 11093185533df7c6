#include "AdvertTest.h"
#include "ads/inhouse/AdvertDeviceCommands.h"
#include "ads/inhouse/GMPRTAdvertController.h"
#include "ads/inhouse/RTDisplayAdvertsController.h"
#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/device/DeviceCommands.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

namespace {

// A PNG of one pixel, so the pages show real pictures.
const std::string kPng =
    std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                "\0\0\0\rIDATx\x9c\x63\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae"
                "B`\x82",
                67);

class AdvertPagerTest : public AdvertTest {
protected:
    void SetUp() override {
        AdvertTest::SetUp();
        config = std::make_unique<Config>(false);
        root = std::make_unique<platform::ViewController>();
        navigation = std::make_unique<platform::NavigationController>();
        navigation->pushViewController(*root, false);
        window = std::make_unique<platform::Window>();
        window->setRootViewController(navigation.get());
        window->makeKeyAndVisible();
        pager = std::make_unique<GMPRTAdvertController>(*config);
        for (auto name : {note::showBusyIndicator, note::hideBusyIndicator, note::pushNetworkIndicatorStack,
                          note::popNetworkIndicatorStack})
            tokens.push_back(
                platform::NotificationCenter::defaultCenter().addObserver(this, name, [this, name](auto&) {
                    ++posted[std::string(name.text())];
                    // The shell's overlay: up on a show, down on a hide, whatever came before.
                    if (name == note::showBusyIndicator)
                        overlayUp = true;
                    else if (name == note::hideBusyIndicator)
                        overlayUp = false;
                }));
        peer.answer("/img/p.png", {200, kPng, 0.0, "image/png"});
        publish("b1", 3);
    }
    void TearDown() override {
        tokens.clear();
        window.reset();
        pager.reset();
        navigation.reset();
        root.reset();
        config.reset();
        AdvertTest::TearDown();
    }
    // `held`: the check's answer waits for peer.release().
    void publish(const std::string& blockId, int count, bool held = false) {
        std::string adverts;
        for (int i = 1; i <= count; ++i)
            adverts += (i > 1 ? "," : "") + std::string(R"({"id_ad":)") + std::to_string(i) +
                       R"(,"title":"Title )" + std::to_string(i) + R"(","text":"Text )" + std::to_string(i) +
                       R"(","yesbuttonlink":"/buy/)" + std::to_string(i) +
                       R"(","image_portraite":"/img/p.png"})";
        peer.answer("/json/", {200, R"({"id_adblock":")" + blockId + R"(","adverts":[)" + adverts + "]}"});
        AdvertPeer::Answer check{200, R"([{"id_adblock":")" + blockId + R"("}])"};
        check.held = held;
        peer.answer("/json/", check, "onlyid=1");
    }
    // Pushes the pager and lets its interface load and its check (if any) end.
    void show() {
        navigation->pushViewController(*pager, false);
        platform::RunLoop::main().runFor(0.3);
        settle();
    }
    void hide() {
        navigation->popViewControllerAnimated(false);
        platform::RunLoop::main().runFor(0.3);
    }
    size_t checks() { return peer.seen("/json/").size(); }
    int count(platform::NotificationName name) { return posted[std::string(name.text())]; }
    size_t pages() {
        if (!pager->scrollView || pager->scrollView->subviews().empty())
            return 0;
        size_t n = 0;
        for (auto* v : pager->scrollView->subviews().front()->subviews())
            n += dynamic_cast<platform::ImageView*>(v) != nullptr;
        return n;
    }
    void drag(std::vector<double> xs, bool decelerate) {
        std::vector<platform::Point> path;
        for (double x : xs)
            path.push_back({x, 0});
        pager->scrollView->userDrag(path, decelerate);
        platform::RunLoop::main().runFor(1.0);
    }

    std::unique_ptr<Config> config;
    std::unique_ptr<platform::ViewController> root;
    std::unique_ptr<platform::NavigationController> navigation;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<GMPRTAdvertController> pager;
    std::vector<platform::ObserverToken> tokens;
    std::map<std::string, int> posted;
    bool overlayUp = false;
};

} // namespace

TEST_F(AdvertPagerTest, theFirstVisitFetchesTheBlockAndPagesOneAtATime) {
    show();
    EXPECT_TRUE(pager->isNibLoaded);
    EXPECT_EQ(checks(), 2u);
    ASSERT_TRUE(pager->ads);
    EXPECT_EQ(pager->ads->size(), 3u);
    EXPECT_EQ(pages(), 3u);
    EXPECT_EQ(pager->title->text(), "Title 1");
    EXPECT_EQ(pager->text->text(), "Text 1");
    EXPECT_TRUE(pager->buyButton->isEnabled());
    EXPECT_EQ(pager->scrollView->contentInset().right, 252.0 * 3 + 68);
    ASSERT_EQ(pager->scrollView->bounds().size.width, 320.0);
    EXPECT_EQ(pager->scrollView->maximumContentOffset().x, 252.0 * 2);
    ASSERT_TRUE(config->prevAdsCheckDate);
    // The overlay and the network indicator went up and down once each.
    EXPECT_EQ(count(note::showBusyIndicator), 2); // the interface load and the check
    EXPECT_EQ(count(note::hideBusyIndicator), 2);
    EXPECT_EQ(count(note::pushNetworkIndicatorStack), 1);
    EXPECT_EQ(count(note::popNetworkIndicatorStack), 1);
    EXPECT_EQ(config->busyLabelTop, "Refreshing data");

    struct Step {
        std::vector<double> drag;
        bool decelerate;
        uint32_t page;
    };
    const Step steps[] = {
        {{40, 900}, true, 1},                                               // a long fast drag moves one page
        {{252, 300}, false, 2},                                             // a short one too
        {{504, 700}, true, 2},                                              // past the end stays
        {{504, 100}, true, 1},  {{252, 0}, false, 0}, {{0, -80}, false, 0}, // before the start stays
    };
    for (const auto& s : steps) {
        drag(s.drag, s.decelerate);
        EXPECT_EQ(pager->currentAd, s.page);
        EXPECT_EQ(pager->scrollView->contentOffset().x, 252.0 * s.page);
        EXPECT_EQ(pager->title->text(), "Title " + std::to_string(s.page + 1));
    }
    // Buying opens the current advert's link, whichever picture was touched.
    drag({0, 100}, false);
    auto& app = platform::Application::shared();
    size_t opened = app.openedURLs().size();
    auto* firstPicture =
        dynamic_cast<platform::Button*>(pager->scrollView->subviews().front()->subviews()[1]);
    ASSERT_TRUE(firstPicture);
    EXPECT_TRUE(firstPicture->showsTouchWhenHighlighted()); // a touched picture glows
    firstPicture->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    ASSERT_EQ(app.openedURLs().size(), opened + 1);
    EXPECT_EQ(app.openedURLs().back(), peer.address() + "/buy/2");
}

TEST_F(AdvertPagerTest, checksAtMostOnceACalendarDayAndNothingNewStillEndsTheCheck) {
    clock.setNow(platform::Calendar::localDate(2026, 3, 10, 23, 50));
    show();
    EXPECT_EQ(checks(), 2u);
    hide();
    show();
    EXPECT_EQ(checks(), 2u); // same day: no check
    hide();
    clock.setNow(platform::Calendar::localDate(2026, 3, 11, 0, 5));
    show();
    // After midnight the check runs; the block is the same, and the overlay still goes away.
    EXPECT_EQ(checks(), 3u);
    EXPECT_FALSE(pager->isChecking());
    EXPECT_EQ(count(note::showBusyIndicator) - count(note::hideBusyIndicator), 0);
    EXPECT_EQ(count(note::pushNetworkIndicatorStack), count(note::popNetworkIndicatorStack));
    EXPECT_NEAR(config->prevAdsCheckDate->timeIntervalSince(platform::Calendar::localDate(2026, 3, 11, 0, 5)),
                0, 1);
}

TEST_F(AdvertPagerTest, aFailedCheckShowsWhatIsOnDiskAndTriesAgainNextTime) {
    show();
    ASSERT_EQ(pages(), 3u);
    hide();
    clock.advance(86400);
    auto stamped = config->prevAdsCheckDate;
    peer.answer("/json/", {500, "down"}, "onlyid=1");
    show();
    EXPECT_FALSE(pager->isChecking());
    EXPECT_EQ(pages(), 3u);
    EXPECT_EQ(config->prevAdsCheckDate, stamped);
    hide();
    show();
    EXPECT_EQ(checks(), 4u);
}

TEST_F(AdvertPagerTest, cancellingShowsTheAdvertsOnDiskAndALateReportChangesNothing) {
    publish("b1", 1, true);
    navigation->pushViewController(*pager, false);
    platform::RunLoop::main().runFor(0.3);
    ASSERT_TRUE(pager->isChecking());
    platform::post(note::busyCancelled);
    EXPECT_FALSE(pager->isChecking());
    EXPECT_EQ(pages(), 0u);
    EXPECT_FALSE(pager->buyButton->isEnabled());
    EXPECT_TRUE(pager->title->isHidden());
    peer.release();
    settle();
    // The download finished after the cancel: the new advert appears; the indicator is not
    // popped twice.
    EXPECT_EQ(pages(), 1u);
    EXPECT_EQ(count(note::popNetworkIndicatorStack), 1);
    EXPECT_TRUE(pager->buyButton->isEnabled());
    EXPECT_FALSE(pager->title->isHidden());
    // One advert does not scroll.
    drag({0, 200}, true);
    EXPECT_EQ(pager->currentAd, 0u);
}

TEST_F(AdvertPagerTest, theFirstVisitsCheckKeepsItsOverlayAndCancelUpUntilItEnds) {
    publish("b1", 2, true);
    navigation->pushViewController(*pager, false);
    // Before the interface is in, at its load, and long after it: the check's overlay stays up.
    for (double step : {0.1, 0.2, 2.0}) {
        platform::RunLoop::main().runFor(step);
        EXPECT_TRUE(overlayUp) << "after a further " << step << " s";
    }
    ASSERT_TRUE(pager->isNibLoaded);
    ASSERT_TRUE(pager->isChecking());
    EXPECT_EQ(config->busyLabelButton, "Cancel");
    // Its Cancel still reaches the pager and takes the overlay down.
    platform::post(note::busyCancelled);
    EXPECT_FALSE(overlayUp);
    EXPECT_FALSE(pager->isChecking());
    peer.release();
    settle();
    EXPECT_EQ(pages(), 2u);
    EXPECT_FALSE(overlayUp);
}

// The device script's "adverts wait" straight after the push: the first visit's check starts only
// at the interface load, 0.2 s of the script's time later, and is waited for all the same. Time
// passes only for a check that will start, and only up to its start.
TEST_F(AdvertPagerTest, advertsWaitRightAfterThePushWaitsForTheFirstVisitsCheck) {
    AdvertDeviceCommands::install();
    struct Case {
        const char* name;
        bool checkedToday;
        bool leftAtOnce;
        bool checks;
    };
    const Case cases[] = {
        {"first visit", false, false, true},
        {"checked earlier today", true, false, false},
        {"left before its interface loaded", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.forget();
        config->prevAdsCheckDate.reset();
        if (c.checkedToday)
            config->prevAdsCheckDate = platform::now();
        pager = std::make_unique<GMPRTAdvertController>(*config);
        navigation->pushViewController(*pager, false);
        if (c.leftAtOnce)
            navigation->popViewControllerAnimated(false);
        const platform::Date pushed = platform::now();
        std::ostringstream output;
        ASSERT_TRUE(platform::DeviceCommands(output).execute({"adverts", "wait"}).ok());
        const double passed = platform::now().timeIntervalSince(pushed);
        EXPECT_EQ(output.str(), "adverts running 0\n");
        EXPECT_EQ(checks(), c.checks ? 2u : 0u);
        EXPECT_FALSE(pager->isChecking());
        if (c.checks) {
            EXPECT_TRUE(pager->isNibLoaded);
            EXPECT_EQ(pages(), 3u);
            EXPECT_FALSE(overlayUp);
            EXPECT_NEAR(passed, 0.2, 1e-6);
        } else {
            EXPECT_EQ(passed, 0.0);
        }
        // The others' interface loads start no check it missed.
        platform::RunLoop::main().runFor(0.3);
        settle();
        EXPECT_EQ(checks(), c.checks ? 2u : 0u);
        if (!c.leftAtOnce)
            hide();
    }
}

TEST_F(AdvertPagerTest, backAndBuyAreWithinReachAboveTheTabBar) {
    // As in the More tab: the navigation under a tab bar.
    platform::TabBarController tabs;
    tabs.setViewControllers({navigation.get()}, false);
    window->setRootViewController(&tabs);
    show();
    ASSERT_TRUE(pager->backButton && pager->buyButton);
    for (platform::View* button :
         {static_cast<platform::View*>(pager->backButton), static_cast<platform::View*>(pager->buyButton)})
        EXPECT_EQ(window->hitTest(button->frameInWindow().center()), button)
            << button->frameInWindow().y() << " below the tab bar at " << tabs.tabBar().frameInWindow().y();
    hide();
    window->setRootViewController(navigation.get());
}

TEST_F(AdvertPagerTest, releasingMemoryWhileHiddenReloadsTheInterfaceNextTime) {
    show();
    pager->releaseMemory(); // visible: kept
    EXPECT_TRUE(pager->isNibLoaded);
    ASSERT_TRUE(pager->adImage);
    ASSERT_EQ(pager->topUIObjects.size(), 1u);
    EXPECT_EQ(pager->adImage->superview(), pager->topUIObjects[0]);
    EXPECT_EQ(pager->scrollView->superview(), pager->topUIObjects[0]);
    hide();
    pager->releaseMemory();
    EXPECT_FALSE(pager->isNibLoaded);
    EXPECT_EQ(pager->scrollView, nullptr);
    EXPECT_EQ(pager->adImage, nullptr);
    EXPECT_TRUE(pager->topUIObjects.empty());
    show();
    EXPECT_TRUE(pager->isNibLoaded);
    EXPECT_EQ(pages(), 3u);
}

TEST_F(AdvertPagerTest, theFullScreenAdvertsPageWithinTheList) {
    // No adverts stored yet: the screen is not opened.
    EXPECT_FALSE(RTDisplayAdvertsController::showAdverts());
    show(); // stores the block of three
    hide();
    // The device script's command presents it as the service would.
    AdvertDeviceCommands::install();
    std::ostringstream output;
    ASSERT_TRUE(platform::DeviceCommands(output).execute({"adverts", "show"}).ok());
    auto* screen = dynamic_cast<RTDisplayAdvertsController*>(navigation->modalViewController());
    ASSERT_TRUE(screen);
    RTDisplayAdvertsView* view = screen->displayView();
    ASSERT_TRUE(view);
    struct Step {
        void (RTDisplayAdvertsController::*press)();
        int32_t index;
        bool left, right;
    };
    const Step steps[] = {
        {&RTDisplayAdvertsController::rightPressed, 1, true, true},
        {&RTDisplayAdvertsController::rightPressed, 2, true, false},
        {&RTDisplayAdvertsController::rightPressed, 2, true, false},
        {&RTDisplayAdvertsController::leftPressed, 1, true, true},
        {&RTDisplayAdvertsController::leftPressed, 0, false, true},
        {&RTDisplayAdvertsController::leftPressed, 0, false, true},
    };
    for (const auto& s : steps) {
        (screen->*s.press)();
        EXPECT_EQ(screen->currentDisplayNumber, s.index);
        EXPECT_EQ(!view->leftButton->isHidden(), s.left);
        EXPECT_EQ(!view->rightButton->isHidden(), s.right);
        EXPECT_EQ(view->headerText->text(), "Title " + std::to_string(s.index + 1));
    }
    // Showing the same advert again does not lay the view out again.
    int layouts = view->layouts;
    view->setCurrentAdvertObject(*view->advertObject);
    EXPECT_EQ(view->layouts, layouts);
    // Portrait: the large picture is centred, the icon would overlap its corner.
    EXPECT_EQ(view->headerText->frame(), (platform::Rect{0, 10, 320, 22}));

    // A new, shorter block: the index stays within it.
    screen->rightPressed();
    screen->rightPressed();
    publish("b2", 1);
    platform::FileManager::removeItem(RTAdvertService::getLastAdvertPath()).ok();
    RTAdvertService::checkNewAdvertsScreensWithDelegate(nullptr);
    settle();
    EXPECT_EQ(screen->advertObjects.size(), 1u);
    EXPECT_EQ(screen->currentDisplayNumber, 0);
    EXPECT_TRUE(view->rightButton->isHidden());
    size_t opened = platform::Application::shared().openedURLs().size();
    screen->buyPressed();
    EXPECT_EQ(platform::Application::shared().openedURLs().size(), opened + 1);
    screen->backButtonPressed();
    platform::RunLoop::main().runFor(1.0);
    EXPECT_EQ(navigation->modalViewController(), nullptr);
}

TEST_F(AdvertPagerTest, theFullScreenAdvertReloadsAnAdvertANewBlockChanged) {
    show();
    hide();
    ASSERT_TRUE(RTDisplayAdvertsController::showAdverts());
    auto* screen = dynamic_cast<RTDisplayAdvertsController*>(navigation->modalViewController());
    ASSERT_TRUE(screen);
    RTDisplayAdvertsView* view = screen->displayView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->descriptionText->text(), "Text 1");
    // The description lies under the header.
    const auto& parts = view->subviews();
    auto at = [&](const platform::View* v) {
        return std::find(parts.begin(), parts.end(), v) - parts.begin();
    };
    EXPECT_LT(at(view->descriptionText), at(view->headerText));

    // The same id, header and pictures with another text.
    const std::string changed = R"({"id_ad":1,"title":"Title 1","text":"Text 1 again",)"
                                R"("yesbuttonlink":"/buy/1","image_portraite":"/img/p.png"})";
    auto publishOne = [&](const std::string& blockId, const std::string& advert) {
        peer.answer("/json/", {200, R"({"id_adblock":")" + blockId + R"(","adverts":[)" + advert + "]}"});
        peer.answer("/json/", {200, R"([{"id_adblock":")" + blockId + R"("}])"}, "onlyid=1");
        RTAdvertService::checkNewAdvertsScreensWithDelegate(nullptr);
        settle();
    };
    publishOne("b2", changed);
    ASSERT_EQ(screen->advertObjects.size(), 1u);
    EXPECT_EQ(view->descriptionText->text(), "Text 1"); // the page on show stays until a press
    screen->leftPressed();
    EXPECT_EQ(view->descriptionText->text(), "Text 1 again");

    // A block whose record is the same may still bring new pictures under the same paths.
    int layouts = view->layouts;
    screen->leftPressed();
    EXPECT_EQ(view->layouts, layouts);
    publishOne("b3", changed);
    screen->leftPressed();
    EXPECT_EQ(view->layouts, layouts + 1);
    screen->backButtonPressed();
    platform::RunLoop::main().runFor(1.0);
}

TEST_F(AdvertPagerTest, theFullScreenAdvertsTurnAsTheirPresenterDoes) {
    struct Turning : platform::ViewController {
        bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation != 2; }
    } presenter;
    RTDisplayAdvertsController screen;
    EXPECT_TRUE(screen.shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(screen.shouldAutorotateToInterfaceOrientation(3));
    presenter.presentModalViewController(screen, false);
    ASSERT_EQ(screen.presentingViewController(), &presenter);
    for (int orientation : {1, 2, 3, 4})
        EXPECT_EQ(screen.shouldAutorotateToInterfaceOrientation(orientation), orientation != 2)
            << orientation;
    presenter.dismissModalViewControllerAnimated(false);
}

namespace {

// The white marks of a bundle picture (the arrow, the letters), one flag a pixel.
struct Marks {
    int width = 0, height = 0;
    std::vector<bool> on;
    bool at(int x, int y) const { return on[static_cast<size_t>(y * width + x)]; }
    // How many rows the marks cover in columns [from, to).
    int rowsIn(int from, int to) const {
        int rows = 0;
        for (int y = 0; y < height; ++y)
            for (int x = from; x < to; ++x)
                if (at(x, y)) {
                    ++rows;
                    break;
                }
        return rows;
    }
    // The marked columns: first, last, and how many separate runs of them (letters) there are.
    std::tuple<int, int, int> columns() const {
        int first = -1, last = -1, runs = 0;
        bool before = false;
        for (int x = 0; x < width; ++x) {
            const bool marked = rowsIn(x, x + 1) > 0;
            if (marked && !before)
                ++runs;
            if (marked) {
                first = first < 0 ? x : first;
                last = x;
            }
            before = marked;
        }
        return {first, last, runs};
    }
};

Marks marksOf(const std::string& path) {
    Marks m;
    auto image = platform::Image::fromFile(path);
    EXPECT_TRUE(image) << path;
    if (!image)
        return m;
    cairo_surface_t* surface = (*image)->surface();
    cairo_surface_flush(surface);
    m.width = cairo_image_surface_get_width(surface);
    m.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, 4); // premultiplied ARGB
            const int a = pixel >> 24, r = pixel >> 16 & 255, g = pixel >> 8 & 255, b = pixel & 255;
            m.on.push_back(a > 200 && r > 200 && g > 200 && b > 200);
        }
    return m;
}

} // namespace

// Each arrow points the way it pages, and the buy and back buttons say what they do.
TEST(AdvertPicturesTest, theArrowsPointWhereTheyPageAndTheButtonsSayWhatTheyDo) {
    for (const std::string folder : {"iPhone/", "iPhone4/"}) {
        const std::string retina = folder == "iPhone4/" ? "@2x" : "";
        for (const auto& [name, left] :
             {std::pair{"Extra_Arrowleft1", true}, {"Extra_Arrowrightt1", false}}) {
            SCOPED_TRACE(folder + name);
            Marks m = marksOf(ZZ_SOURCE_DIR "/resources/" + folder + name + retina + ".png");
            auto [first, last, runs] = m.columns();
            ASSERT_EQ(runs, 1);
            // An arrow narrows to its tip: its left quarter covers fewer rows than its right.
            const int quarter = (last - first + 1) / 4;
            const int leftRows = m.rowsIn(first, first + quarter),
                      rightRows = m.rowsIn(last + 1 - quarter, last + 1);
            EXPECT_GT(quarter, 0);
            EXPECT_LT(left ? leftRows : rightRows, (left ? rightRows : leftRows) / 2)
                << "left quarter " << leftRows << " rows, right quarter " << rightRows;
        }
        // Their labels, white on the pill: as many letters side by side as the word has, a third of
        // the pill high at least.
        for (const auto& [name, word] :
             {std::pair{"Extra_Buttonbuy1", "BUY"}, {"ExtraBackButtonon", "BACK"}}) {
            SCOPED_TRACE(folder + name);
            Marks m = marksOf(ZZ_SOURCE_DIR "/resources/" + folder + name + retina + ".png");
            auto [first, last, runs] = m.columns();
            EXPECT_EQ(runs, static_cast<int>(std::strlen(word)));
            EXPECT_GE(m.rowsIn(0, m.width), m.height / 3);
            EXPECT_LE(std::abs(first + last + 1 - m.width), m.width / 10); // in the middle
        }
    }
}

TEST_F(AdvertPagerTest, theFullScreenAdvertLaysOutForItsDeviceAndWay) {
    const std::string pictures = ZZ_SOURCE_DIR "/resources/iPhone/";
    RTAdvertObject advert;
    advert.advertId = "1";
    advert.advertHeader = "Header";
    advert.advertText = "A description of the advert long enough to need a few lines at the width "
                        "its frame has on a phone held upright";
    advert.iconImage = pictures + "Extra_Arrowleft1.png";      // 32 x 48
    advert.landscapeImage = pictures + "Extra_Buttonbuy1.png"; // 96 x 36
    advert.portraitImage = pictures + "ExtraBackButtonon.png"; // 60 x 30
    // Phone and tablet differ in margins and type sizes as well.
    struct Case {
        const char* model;
        platform::Size screen;
        platform::Point buy; // from the bottom right corner, less the button's size
        platform::Rect description, header;
        platform::Rect picture;
    };
    const Case cases[] = {
        {"iPhone2,1", {320, 480}, {2, 20}, {2, 392, 212, 88}, {0, 10, 320, 22}, {130, 207, 60, 30}},
        // A Retina phone's @2x pictures hold two pixels a point.
        {"iPhone3,1", {320, 480}, {2, 20}, {2, 392, 212, 88}, {0, 10, 320, 22}, {130, 207, 60, 30}},
        {"iPhone2,1", {480, 320}, {10, 10}, {10, 254, 350, 66}, {0, 10, 480, 22}, {186, 126, 96, 36}},
        {"iPad2,1", {768, 1024}, {30, 10}, {20, 920, 500, 104}, {0, 48, 768, 50}, {354, 479, 60, 30}},
        {"iPad2,1", {1024, 768}, {2, 10}, {30, 665, 777, 100}, {0, 28, 1024, 50}, {458, 350, 96, 36}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.screen.width));
        platform::Device::current().model = c.model;
        const bool pad = std::string(c.model).rfind("iPad", 0) == 0;
        const double margin = pad ? 30 : 10;
        RTDisplayAdvertsView view({{0, 0}, c.screen});
        view.setCurrentAdvertObject(advert);
        platform::Size arrow = view.leftButton->frame().size;
        double y = std::trunc(c.screen.height / 2 - arrow.height / 2);
        EXPECT_EQ(view.leftButton->frame().origin, (platform::Point{margin, y}));
        EXPECT_EQ(view.rightButton->frame().origin,
                  (platform::Point{c.screen.width - margin - view.rightButton->frame().size.width, y}));
        platform::Size buy = view.buyButton->frame().size;
        EXPECT_EQ(view.buyButton->frame().origin, (platform::Point{c.screen.width - c.buy.x - buy.width,
                                                                   c.screen.height - c.buy.y - buy.height}));
        EXPECT_EQ(view.descriptionText->frame(), c.description);
        EXPECT_EQ(view.headerText->frame(), c.header);
        EXPECT_EQ(view.headerText->font().size, pad ? 30 : 20);
        EXPECT_EQ(view.descriptionText->font().size, pad ? 20 : 12);
        // The bundle's pictures, at their size in points; the tablet's folder holds none.
        EXPECT_EQ(arrow, (pad ? platform::Size{0, 0} : platform::Size{32, 48}));
        EXPECT_EQ(view.backGroundView->image() != nullptr, !pad);
        EXPECT_EQ(view.backGroundView->frame(), (platform::Rect{{0, 0}, c.screen}));
        // The background fills the screen at its own size: the Retina one is not a stretched half.
        if (!pad) {
            EXPECT_EQ(view.backGroundView->image()->size(), c.screen);
        }
        EXPECT_EQ(view.mainImage->frame(), c.picture);
        // The icon overlaps the picture's top left corner.
        EXPECT_EQ(view.iconImage->frame(),
                  (platform::Rect{c.picture.origin.x - 0.3 * 32, c.picture.origin.y - 0.3 * 48, 32, 48}));
        // The description wraps within its frame.
        EXPECT_TRUE(view.descriptionText->showsWholeText());
    }
}

// A long description wraps between words and shows its first lines only: four in landscape, six
// upright, as many of them as its frame holds (four on a tablet held upright); turning the screen
// changes the count.
TEST_F(AdvertPagerTest, theFullScreenAdvertsLongDescriptionShowsItsFirstLinesOnly) {
    std::string text;
    for (int lap = 1; text.size() < 2000; ++lap)
        text += "Lap " + std::to_string(lap) + ", every step counted. ";
    RTAdvertObject advert;
    advert.advertId = "1";
    advert.advertHeader = "Header";
    advert.advertText = text;
    struct Case {
        const char* model;
        platform::Size screen;
        size_t lines, turnedLines;
    };
    const Case cases[] = {
        {"iPhone2,1", {320, 480}, 6, 4},
        {"iPhone2,1", {480, 320}, 4, 6},
        {"iPad2,1", {768, 1024}, 4, 4}, // 104 points hold four lines of 20-point type
        {"iPad2,1", {1024, 768}, 4, 4},
    };
    auto drawnLines = [](platform::Label& label) {
        platform::RecordingContext context;
        label.drawRect(context, label.bounds());
        const auto calls = context.callsNamed("drawText");
        EXPECT_EQ(calls.size(), 1u);
        const std::string call = calls.empty() ? std::string() : calls.front();
        const size_t quote = call.find('"');
        const std::string drawn =
            quote == std::string::npos ? call : call.substr(quote + 1, call.size() - quote - 2);
        std::vector<std::string> lines;
        for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
            end = drawn.find('\n', start);
            lines.push_back(drawn.substr(start, end == std::string::npos ? end : end - start));
        }
        return lines;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.screen.width));
        platform::Device::current().model = c.model;
        RTDisplayAdvertsView view({{0, 0}, c.screen});
        view.setCurrentAdvertObject(advert);
        platform::Label& label = *view.descriptionText;
        const auto lines = drawnLines(label);
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_TRUE(label.showsWholeText());
        // The text's first words, broken to the frame's width.
        const auto wrapped = platform::TextView::wrappedLines(text, label.font(), label.bounds().width());
        ASSERT_GT(wrapped.size(), c.lines);
        EXPECT_EQ(lines, std::vector<std::string>(wrapped.begin(), wrapped.begin() + long(c.lines)));
        // Turned the other way, the same view takes the other count.
        view.setFrame({{0, 0}, {c.screen.height, c.screen.width}});
        view.layoutSubviews();
        EXPECT_EQ(drawnLines(label).size(), c.turnedLines);
        EXPECT_TRUE(label.showsWholeText());
    }
}

// An advert without an icon is an ordinary one, though its record names an icon file: nothing to
// warn about. An icon that is there and cannot be read is.
TEST_F(AdvertPagerTest, theFullScreenAdvertWarnsOnlyOfAnIconThatIsThereAndUnreadable) {
    struct Case {
        const char* name;
        const char* bytes; // null: no file
        bool shown;
        bool warned;
    };
    const Case cases[] = {
        {"no icon", nullptr, false, false},
        {"an icon", "png", true, false},
        {"an icon that is not a picture", "not a picture", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string icon = m_root + "/icon-" + std::to_string(&c - cases) + "@2x.png";
        if (c.bytes && std::string(c.bytes) == "png")
            std::filesystem::copy_file(ZZ_SOURCE_DIR "/resources/iPhone/Extra_Arrowleft1.png", icon);
        else if (c.bytes)
            std::ofstream(icon, std::ios::binary) << c.bytes;
        RTAdvertObject advert;
        advert.advertId = "1";
        advert.advertHeader = "Header";
        advert.advertText = "Text";
        advert.iconImage = icon;
        platform::LogCapture capture;
        RTDisplayAdvertsView view({{0, 0}, {320, 480}});
        view.setCurrentAdvertObject(advert);
        EXPECT_EQ(view.iconImage->image() != nullptr, c.shown);
        EXPECT_EQ(capture.warnings().size(), c.warned ? 1u : 0u);
        EXPECT_EQ(capture.contains("Could not read image " + icon), c.warned);
    }
}

TEST_F(AdvertPagerTest, aPagerGoneDuringItsCheckLeavesNoOverlayBehind) {
    publish("b1", 1, true);
    navigation->pushViewController(*pager, false);
    platform::RunLoop::main().runFor(0.3);
    ASSERT_TRUE(pager->isChecking());
    navigation->popViewControllerAnimated(false);
    pager.reset();
    peer.release();
    settle();
    EXPECT_EQ(count(note::showBusyIndicator), count(note::hideBusyIndicator));
    EXPECT_EQ(count(note::pushNetworkIndicatorStack), count(note::popNetworkIndicatorStack));
}

TEST_F(AdvertPagerTest, longTitlesAndTextsShrinkAndWrapButAreNeverCut) {
    auto words = [](size_t length, const char* word) {
        std::string out;
        while (out.size() < length)
            out.append(out.empty() ? "" : " ").append(word);
        return out;
    };
    struct Case {
        std::string title, text;
        bool underThePictures; // fits the band between the pictures and the toolbar
    };
    const Case cases[] = {
        {"Run", "Short", true},
        {words(60, "Marathon"), words(60, "training"), true},
        {words(100, "Interval"), words(140, "cadence"), true},
        {words(120, "Interval"), words(200, "cadence"), false}, // rises over the pictures' foot
        {std::string(90, 'W'), words(100, "pace"), false},      // one word wider than the screen
        {words(200, "jumpy"), words(1400, "gypsy"), false},     // the smallest fonts, descenders low
    };
    std::string adverts;
    for (size_t i = 0; i < std::size(cases); ++i)
        adverts += (i ? "," : "") + std::string(R"({"id_ad":)") + std::to_string(i + 1) + R"(,"title":")" +
                   cases[i].title + R"(","text":")" + cases[i].text +
                   R"(","yesbuttonlink":"/buy/1","image_portraite":"/img/p.png"})";
    peer.answer("/json/", {200, R"({"id_adblock":"long","adverts":[)" + adverts + "]}"});
    peer.answer("/json/", {200, R"([{"id_adblock":"long"}])"}, "onlyid=1");
    show();
    ASSERT_TRUE(pager->ads);
    ASSERT_EQ(pager->ads->size(), std::size(cases));
    const double bandTop = pager->title->frame().y();
    const double bandBottom = pager->toolbar->frame().y();
    auto joined = [](std::string s) {
        std::replace(s.begin(), s.end(), '\n', ' ');
        return s;
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        pager->currentAd = static_cast<uint32_t>(i);
        pager->updateCurrentAdInfo();
        for (platform::Label* label : {pager->title, pager->text}) {
            const std::string& original = label == pager->title ? cases[i].title : cases[i].text;
            std::string shown = label->text();
            if (i == 4 && label == pager->title)
                std::erase(shown, '\n'); // the long word is split inside
            else
                shown = joined(shown);
            EXPECT_EQ(shown, original); // every character is there
            platform::Size size = label->font().measure(label->text());
            EXPECT_LE(size.width, label->frame().width() * GMPRTAdvertController::kDrawnWidthMargin);
            EXPECT_LE(size.height, label->frame().height() + 0.01);
            EXPECT_TRUE(label->showsWholeText()) << label->frame().height(); // every glyph's ink
            EXPECT_GE(label->frame().y(), cases[i].underThePictures ? bandTop : 0.0);
            EXPECT_LE(label->frame().maxY(), bandBottom + 0.01);
        }
        EXPECT_LE(pager->title->frame().maxY(), pager->text->frame().y() + 0.01);
    }
    // A short title keeps the nib's font.
    pager->currentAd = 0;
    pager->updateCurrentAdInfo();
    EXPECT_EQ(pager->title->font().size, 14.0);
    EXPECT_EQ(pager->text->font().size, 11.0);
}

// A reply may hold a megabyte of text, in one word or in many. The labels show what fits above the
// toolbar in the smallest fonts, ending in an ellipsis, with all of their ink inside them.
TEST_F(AdvertPagerTest, textsTooLongForTheScreenAreCutWithAnEllipsis) {
    show();
    ASSERT_TRUE(pager->ads);
    const std::string oneWord(1 << 20, 'g');
    std::string manyWords;
    while (manyWords.size() < (1 << 20))
        manyWords += "quay jumpy gypsy ";
    const std::string wide = "\xE2\x80\x94\xC3\xA9"; // an em dash and an e acute, 3 and 2 bytes
    std::string wideWords;
    while (wideWords.size() < (1 << 16))
        wideWords += wide;
    struct Case {
        const char* name;
        std::string title, text;
    };
    const Case cases[] = {
        {"a one-word title", oneWord, "Short"},
        {"many words of text", "Run", manyWords},
        {"both", oneWord, manyWords},
        {"characters of several bytes", wideWords, wideWords + " " + wideWords},
    };
    const double bandBottom = pager->toolbar->frame().y();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pager->ads->front().advertHeader = c.title;
        pager->ads->front().advertText = c.text;
        pager->currentAd = 0;
        pager->updateCurrentAdInfo();
        EXPECT_EQ(pager->title->font().size, GMPRTAdvertController::kSmallestTitle);
        EXPECT_EQ(pager->text->font().size, GMPRTAdvertController::kSmallestText);
        for (platform::Label* label : {pager->title, pager->text}) {
            const std::string& original = label == pager->title ? c.title : c.text;
            std::string shown = label->text();
            const bool cut = original.size() > 1000;
            ASSERT_EQ(shown.ends_with("\xE2\x80\xA6"), cut) << shown.substr(0, 200);
            if (cut)
                shown.resize(shown.size() - 3);
            // What is shown is where the text begins, in whole characters; lines break at a blank
            // or inside a word.
            std::string plain = original;
            std::erase(plain, ' ');
            std::erase(shown, ' ');
            std::erase(shown, '\n');
            EXPECT_EQ(plain.compare(0, shown.size(), shown), 0);
            EXPECT_GT(shown.size(), cut ? 100u : 0u);
            EXPECT_GE(label->frame().y(), 0.0);
            EXPECT_LE(label->frame().maxY(), bandBottom + 0.01);
            EXPECT_TRUE(label->showsWholeText());
            const platform::Size size = label->font().measure(label->text());
            EXPECT_LE(size.width, label->frame().width() * GMPRTAdvertController::kDrawnWidthMargin);
            EXPECT_LE(size.height, label->frame().height() + 0.01);
        }
        EXPECT_LE(pager->title->frame().maxY(), pager->text->frame().y() + 0.01);
    }
}
