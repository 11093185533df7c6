/*
 * Checks how the navigation bar shares its width between the back button, the title and the side
 * items, for titles from one letter to far longer than the bar. Screens are shown by a
 * NavigationController, whose bar gives the chosen texts, fonts and frames through layout(); these
 * are compared with a table of expected outcomes and with measured text widths. Drawing is checked
 * from the recorded calls, which show order, colour and outline. Screens and bar items are not
 * owned by the controller, so each test declares them before it.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using namespace platform;

namespace {

// One character but three bytes in UTF-8, so the lengths computed with its size() below are in
// bytes.
const std::string kEllipsis = "\xE2\x80\xA6";

// Full shows the whole title of the screen below, or Back if it has none; Shortened keeps its
// leading whole words and adds an ellipsis; Plain gives the title up and reads Back.
enum class Back { Full, Shortened, Plain };
// Centred: whole, full size, on the bar's middle; Whole: whole but moved into the room left or
// smaller; Shortened: smallest size and ellipsised.
enum class Title { Centred, Whole, Shortened };

struct BarCase {
    const char* below; // title of the screen under the top one
    const char* top;
    const char* right; // the top screen's right item, or nullptr
    Back back;
    Title title;
};

// The length is compared first because the unsigned subtraction would wrap around for a string
// shorter than its tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Tells whether a string was cut between characters and not inside one, by walking from lead byte
// to lead byte. Only the byte pattern is looked at; an empty string counts as whole.
bool isWholeUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xE2, which starts the ellipsis, shifted
        // right by 4 is 0xE, so 3 bytes. A stray continuation byte such as 0x80 matches no pattern
        // and gives 0.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A length of 0 would never advance the loop, and a length past the end means the last
        // character lost some of its bytes.
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

class NavigationBarLayoutTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(NavigationBarLayoutTest, theBackTitleAndTheTitleNeverOverlap) {
    const BarCase& c = GetParam();
    ViewController root, top;
    root.navigationItem().title = c.below;
    top.navigationItem().title = c.top;
    // The item exists in every case but is attached only when the case names one, since an
    // attached item would take room from the title. The screen keeps just its address.
    BarButtonItem right(c.right ? c.right : "");
    if (c.right)
        top.navigationItem().rightBarButtonItem = &right;
    NavigationController nav(root);
    nav.pushViewController(top, false);

    NavigationBar::Layout parts = nav.navigationBar().layout();
    const Rect bar = nav.navigationBar().bounds();
    const Font small = Font::boldSystemFontOfSize(NavigationBar::kItemFontSize);

    switch (c.back) {
    case Back::Full:
        // An empty title below is expected to read Back, so for that case Full and Plain give the
        // same text.
        EXPECT_EQ(parts.backText, std::string("< ") + (*c.below ? c.below : "Back"));
        break;
    case Back::Shortened: {
        ASSERT_TRUE(endsWith(parts.backText, kEllipsis)) << parts.backText;
        ASSERT_EQ(parts.backText.rfind("< ", 0), 0u) << parts.backText;
        // Whole words of the title below, never a word or a number cut short.
        const std::string head = parts.backText.substr(2, parts.backText.size() - 2 - kEllipsis.size());
        const std::string below = c.below;
        // The space after the head proves that the cut fell at the end of a word: a head of
        // "Accelerometer settings" matches "Accelerometer settings and calibration", while
        // "Accelerometer sett" would not.
        EXPECT_EQ(below.rfind(head + " ", 0), 0u) << parts.backText;
        break;
    }
    case Back::Plain:
        EXPECT_EQ(parts.backText, "< Back");
        break;
    }
    switch (c.title) {
    case Title::Centred:
        EXPECT_EQ(parts.titleText, c.top);
        EXPECT_EQ(parts.titleFont.size, NavigationBar::kTitleFontSize);
        // A title that fits stays centred on the bar, as the screens are laid out around it.
        EXPECT_NEAR(parts.titleFrame.x() + parts.titleFrame.width() / 2.0, bar.width() / 2.0, 0.5);
        break;
    // Only the text is fixed here; the title may have moved or shrunk, and the checks after the
    // switch bound its place and size.
    case Title::Whole:
        EXPECT_EQ(parts.titleText, c.top);
        break;
    case Title::Shortened:
        EXPECT_TRUE(endsWith(parts.titleText, kEllipsis)) << parts.titleText;
        // Cutting the text is the last resort, so an ellipsis may appear only once the font is at
        // its smallest.
        EXPECT_EQ(parts.titleFont.size, NavigationBar::kSmallestTitleFontSize);
        break;
    }
    EXPECT_TRUE(isWholeUtf8(parts.backText)) << parts.backText;
    EXPECT_TRUE(isWholeUtf8(parts.titleText)) << parts.titleText;

    // What is drawn is as wide as its frame, so the frames tell where the ink is.
    EXPECT_NEAR(small.measure(parts.backText).width, parts.backFrame.width(), 0.01);
    EXPECT_NEAR(parts.titleFont.measure(parts.titleText).width, parts.titleFrame.width(), 0.01);
    EXPECT_GE(parts.titleFont.size, NavigationBar::kSmallestTitleFontSize);

    EXPECT_FALSE(parts.backFrame.intersects(parts.titleFrame));
    // Frames that do not intersect could still be in the wrong order, so the title is also
    // required to start after the back button.
    EXPECT_LE(parts.backFrame.maxX(), parts.titleFrame.x());
    EXPECT_GE(parts.backFrame.x(), bar.x());
    if (c.right) {
        EXPECT_FALSE(parts.rightFrame.intersects(parts.titleFrame));
        EXPECT_LE(parts.titleFrame.maxX(), parts.rightFrame.x());
        EXPECT_LE(parts.rightFrame.maxX(), bar.maxX());
    }
    EXPECT_LE(parts.titleFrame.maxX(), bar.maxX());
}

// The pairs set the two titles against each other. A single long word such as "Accelerometer"
// cannot be shortened by words and falls back to Back, while a title of several words keeps some
// of them beside a very short one. Cyrillic letters take two bytes each, so a cut counted in bytes
// could split one and be caught.
INSTANTIATE_TEST_SUITE_P(
    TitleLengths, NavigationBarLayoutTest,
    ::testing::Values(
        BarCase{"More", "Settings", nullptr, Back::Full, Title::Centred},
        BarCase{"", "Settings", nullptr, Back::Full, Title::Centred}, // an untitled screen below reads "Back"
        BarCase{"Calibration", "Calibration tips", nullptr, Back::Plain, Title::Centred},
        BarCase{"Accelerometer", "Calibration", nullptr, Back::Plain, Title::Centred},
        BarCase{"12/14/2026", "Lap details and notes", nullptr, Back::Plain, Title::Whole}, // no word to keep
        BarCase{"Accelerometer settings and calibration", "Me", nullptr, Back::Shortened, Title::Centred},
        BarCase{"Settings", "Frequently Asked Questions", nullptr, Back::Plain, Title::Whole},
        BarCase{"Settings", "A title far too long for any bar of a phone to show", nullptr, Back::Plain,
                Title::Shortened},
        BarCase{"More", "Social/Export", "Edit", Back::Full, Title::Centred},
        BarCase{"Калибровка акселерометра", "Советы по калибровке", nullptr, Back::Plain, Title::Whole},
        BarCase{"Калибровка акселерометра", "Советы по калибровке шагомера в кармане", nullptr, Back::Plain,
                Title::Shortened},
        BarCase{"Настройки", "Мой профиль", "Готово", Back::Plain, Title::Centred},
        BarCase{"Настройки шагомера и калибровка", "Я", nullptr, Back::Shortened, Title::Centred}));

TEST(NavigationBarTest, theBackButtonStillPopsWhenItsTitleIsShortened) {
    ViewController root, top;
    root.navigationItem().title = "Accelerometer settings and calibration";
    top.navigationItem().title = "Calibration tips";
    NavigationController nav(root);
    nav.pushViewController(top, false);
    // Makes sure the title really was shortened, or the rest would prove nothing. The bar still
    // has to report the full title as its back title.
    EXPECT_NE(nav.navigationBar().layout().backText, "< " + root.navigationItem().title);
    EXPECT_EQ(nav.navigationBar().backButtonTitle(), root.navigationItem().title);
    EXPECT_TRUE(nav.navigationBar().tapBackButton());
    EXPECT_EQ(nav.topViewController(), &root);
}

// A Done item stands out from a plain one: its title sits on a filled button that stays inside
// the bar; a plain item is its title alone.
TEST(NavigationBarTest, aDoneItemIsDrawnOnAFilledButton) {
    for (const auto style : {BarButtonItem::Style::Plain, BarButtonItem::Style::Done}) {
        for (const bool left : {true, false}) {
            const bool done = style == BarButtonItem::Style::Done;
            SCOPED_TRACE(std::string(done ? "done" : "plain") + (left ? " left" : " right"));
            ViewController screen;
            screen.navigationItem().title = "Anonymous Profile";
            BarButtonItem item("Done");
            item.setStyle(style);
            (left ? screen.navigationItem().leftBarButtonItem : screen.navigationItem().rightBarButtonItem) =
                &item;
            NavigationController nav(screen);
            NavigationBar& bar = nav.navigationBar();
            const NavigationBar::Layout parts = bar.layout();
            const Rect title = left ? parts.leftFrame : parts.rightFrame;
            RecordingContext context;
            bar.drawRect(context, bar.bounds());
            const std::vector<std::string>& calls = context.calls();
            // A bar with a plain item must fill no path at all, so the first fill found is taken
            // to be the button's.
            const auto fill = std::find(calls.begin(), calls.end(), "fillPath");
            const auto text = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
                return call.rfind("drawText", 0) == 0 && call.find("\"Done\"") != std::string::npos;
            });
            ASSERT_NE(text, calls.end());
            EXPECT_EQ(bar.describeState().find("(done)") != std::string::npos, done) << bar.describeState();
            if (!done) {
                EXPECT_EQ(fill, calls.end());
                continue;
            }
            ASSERT_NE(fill, calls.end());
            EXPECT_LT(fill, text) << "the title is drawn over its button";
            const Color colour = NavigationBar::kDoneColor;
            char expected[80];
            std::snprintf(expected, sizeof expected, "setFillColor %g %g %g %g", colour.red, colour.green,
                          colour.blue, colour.alpha);
            // The call directly before the fill has to set the button's colour, so no other colour
            // can have come between.
            EXPECT_EQ(*(fill - 1), expected);
            // The button's outline, from its corners' arcs: around the title and inside the bar.
            double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
            // The extremes start out inverted, so the first arc replaces them. An arc reaches its
            // radius beyond its centre: centre 10 with radius 4 spans 6 to 14.
            for (const std::string& arc : context.callsNamed("addArc")) {
                double x = 0, y = 0, r = 0;
                ASSERT_EQ(std::sscanf(arc.c_str(), "addArc %lf %lf %lf", &x, &y, &r), 3) << arc;
                minX = std::min(minX, x - r);
                minY = std::min(minY, y - r);
                maxX = std::max(maxX, x + r);
                maxY = std::max(maxY, y + r);
            }
            const Rect button{minX, minY, maxX - minX, maxY - minY};
            EXPECT_TRUE(fitsWithin(title, button)) << button.x() << " " << button.width();
            // fitsWithin could also hold for equal frames; the button has to leave some room
            // beside its title.
            EXPECT_GT(button.width(), title.width());
            EXPECT_TRUE(fitsWithin(button, bar.bounds())) << button.x() << " " << button.maxX();
            EXPECT_FALSE(button.intersects(parts.titleFrame));
        }
    }
}

} // namespace
