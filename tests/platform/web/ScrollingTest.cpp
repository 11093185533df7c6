#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Touch.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Thirty links, one a line: "0.html" at the top, "29.html" at the bottom.
std::string pageOfLinks(int count = 30) {
    std::string html;
    for (int i = 0; i < count; ++i)
        html += "<p><a href='" + std::to_string(i) + ".html'>link " + std::to_string(i) + "</a></p>";
    return html;
}

struct Heard : WebViewDelegate, ScrollViewDelegate {
    std::vector<std::string> urls;
    std::vector<double> offsets;
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override {
        if (type == WebViewNavigationType::LinkClicked)
            urls.push_back(url);
        return true;
    }
    void scrollViewDidScroll(ScrollView& scroll) override { offsets.push_back(scroll.contentOffset().y); }
};

// A 320x200 web view 40 points down a window-sized parent, with a long page loaded.
class WebScrollingTest : public ::testing::Test {
public: // the cases below act on it from lambdas
    void SetUp() override {
        web = parent.addSubview(std::make_unique<WebView>(Rect{0, 40, 320, 200}));
        web->delegate = &heard;
        web->setDelegate(&heard);
        load(pageOfLinks());
    }
    void TearDown() override {
        web->delegate = nullptr;
        web->setDelegate(nullptr);
    }
    void load(const std::string& html) {
        web->loadHTMLString(html, "file:///res/");
        RunLoop::main().runFor(0.01);
    }
    double bottom() const { return web->layout().height - 200; }
    const HTMLRun& linkTo(const std::string& href) const {
        for (const HTMLRun& run : web->layout().runs)
            if (run.href == href)
                return run;
        ADD_FAILURE() << "no link to " << href;
        return web->layout().runs.front();
    }
    // A finger's tap at a point of the window.
    void tapAt(Point window) { web->touchesEnded(Touch(window, web)); }

    VirtualClock clock{Date(1000.0)};
    ScopedClock clockScope{clock};
    View parent{Rect{0, 0, 320, 480}};
    WebView* web = nullptr;
    Heard heard;
};

} // namespace

TEST_F(WebScrollingTest, theOffsetStaysBetweenTheTopAndTheLastScreenful) {
    ASSERT_GT(bottom(), 200) << "the page must be more than two screenfuls for the cases below";
    EXPECT_EQ(web->contentSize().height, web->layout().height);
    struct Case {
        const char* name;
        Point asked;
        bool askedFromBottom; // asked.y counts from the last screenful
        double expected;
        bool expectedFromBottom;
    };
    const Case cases[] = {
        {"inside the page", {0, 100}, false, 100, false},
        {"above the top", {0, -50}, false, 0, false},
        {"exactly the last screenful", {0, 0}, true, 0, true},
        {"just past it", {0, 0.5}, true, 0, true},
        {"far past it", {0, 1e9}, false, 0, true},
        {"sideways is not a direction pages go", {30, 120}, false, 120, false},
        {"sideways and below", {-30, 1e6}, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web->setContentOffset({0, 10});
        web->setContentOffset({c.asked.x, c.asked.y + (c.askedFromBottom ? bottom() : 0)});
        EXPECT_EQ(web->contentOffset(), (Point{0, c.expected + (c.expectedFromBottom ? bottom() : 0)}));
    }

    // A user's drag past the ends is held at them, and the delegate hears only offsets on the page.
    web->setContentOffset({0, 0});
    heard.offsets.clear();
    web->userDrag({{0, -20}, {0, 60}, {0, 1e5}}, false);
    EXPECT_EQ(heard.offsets, (std::vector<double>{60, bottom()}));

    // A page shorter than the view does not move at all.
    load("<p>short</p>");
    web->setContentOffset({0, 40});
    EXPECT_EQ(web->contentOffset(), (Point{0, 0}));
}

// After scrolling, a tap lands on what is drawn under the finger, not on what was there before.
TEST_F(WebScrollingTest, drawingAndLinkTapsFollowTheOffset) {
    const double viewTop = 40; // the web view's place in the window
    struct Case {
        const char* name;
        const char* scrollTo; // the link brought to the top of the view, null: none
        const char* tapped;   // the link tapped, where it is drawn
    };
    const Case cases[] = {
        {"not scrolled", nullptr, "3.html"},
        {"scrolled to a middle link", "12.html", "14.html"},
        {"scrolled to the end", "29.html", "29.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web->setContentOffset({0, c.scrollTo ? linkTo(c.scrollTo).frame.y() : 0});
        heard.urls.clear();
        Point center = linkTo(c.tapped).frame.center();
        tapAt({center.x, center.y - web->contentOffset().y + viewTop});
        EXPECT_EQ(heard.urls, (std::vector<std::string>{std::string("file:///res/") + c.tapped}));
    }

    // Drawn: the links in sight only, in page coordinates, the first one being the one scrolled to.
    web->setContentOffset({0, linkTo("12.html").frame.y()});
    RecordingContext context;
    web->drawRect(context, web->bounds());
    auto drawn = context.callsNamed("drawText");
    ASSERT_FALSE(drawn.empty());
    EXPECT_NE(drawn.front().find("\"link 12\""), std::string::npos) << drawn.front();
    for (const std::string& text : drawn)
        for (const char* gone : {"\"link 0\"", "\"link 11\"", "\"link 29\""})
            EXPECT_EQ(text.find(gone), std::string::npos) << text << " is out of sight";

    // The place a link was at before scrolling now holds another one.
    web->setContentOffset({0, 0});
    Point first = linkTo("0.html").frame.center();
    web->setContentOffset({0, linkTo("5.html").frame.y() - linkTo("0.html").frame.y()});
    heard.urls.clear();
    tapAt({first.x, first.y + viewTop});
    EXPECT_EQ(heard.urls, (std::vector<std::string>{"file:///res/5.html"}));
}

TEST_F(WebScrollingTest, aNewPageStartsAtTheTopAndAResizeKeepsTheOffsetOnThePage) {
    struct Case {
        const char* name;
        void (*change)(WebScrollingTest&);
        bool toTheTop; // else held at the last screenful of the page as it is now
    };
    const Case cases[] = {
        {"another page", [](WebScrollingTest& t) { t.load(pageOfLinks(40)); }, true},
        {"the same page again", [](WebScrollingTest& t) { t.load(pageOfLinks()); }, true},
        {"a link followed",
         [](WebScrollingTest& t) {
             t.web->tapLink("about:blank");
             RunLoop::main().runFor(0.01);
         },
         true},
        {"a taller view",
         [](WebScrollingTest& t) {
             t.web->setFrame({0, 40, 320, 400});
         },
         false},
        {"a wider view, the page shorter",
         [](WebScrollingTest& t) {
             t.web->setFrame({0, 40, 480, 200});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web->setFrame({0, 40, 320, 200});
        load(pageOfLinks());
        web->setContentOffset({0, 1e9});
        ASSERT_GT(web->contentOffset().y, 0);
        c.change(*this);
        double last = std::max(0.0, web->layout().height - web->bounds().height());
        EXPECT_EQ(web->contentSize().height, web->layout().height);
        EXPECT_EQ(web->contentOffset(), (Point{0, c.toTheTop ? 0 : last}));
    }

    // A page that fails to load leaves the one shown, where it was.
    web->setFrame({0, 40, 320, 200});
    load(pageOfLinks());
    web->setContentOffset({0, 80});
    web->loadFile("/no/such/page.html");
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(web->contentOffset(), (Point{0, 80}));
    EXPECT_EQ(web->describeState().rfind(" source=file \"/no/such/page.html\" offset=80 of ", 0), 0u)
        << web->describeState();
}
