// The meter as a person sees it: rendered to a PNG and a text dump beside the test binaries, with
// checks that the figures are on show and that no two texts overlap.

#include "platform/device/Screen.h"
#include "platform/ui/Label.h"
#include "tests/screens/workout/MeterSample.h"
#include "tests/screens/workout/MeterTest.h"

#include <fstream>
#include <vector>

namespace {

void visibleLabels(platform::View& view, std::vector<platform::Label*>& out) {
    if (view.isHidden() || view.alpha() < 0.01)
        return;
    if (auto* label = dynamic_cast<platform::Label*>(&view); label && !label->text().empty())
        out.push_back(label);
    for (platform::View* child : view.subviews())
        visibleLabels(*child, out);
}

bool overlap(const platform::Rect& a, const platform::Rect& b) {
    return a.x() < b.maxX() && b.x() < a.maxX() && a.y() < b.maxY() && b.y() < a.maxY();
}

} // namespace

TEST_F(MeterTest, midWalkScreenShowsTheFiguresWithoutOverlaps) {
    fillMidWalk(*config);
    showMeter();
    // The shell names the tab; here the meter is the only one.
    meter->tabBarItem().title = "Meter";
    ASSERT_TRUE(meter->isNibLoaded);
    ASSERT_NE(meter->mainView, nullptr);

    platform::Screen screen(*window);
    std::string dump = screen.textDump();
    ASSERT_TRUE(screen.writePng(ZZ_BINARY_DIR "/meter.png"));
    std::ofstream(ZZ_BINARY_DIR "/meter.txt") << dump;

    for (const char* text : {"text=\"4213\"", "text=\"3.127\"", "text=\"36:00\"", "text=\"187.4\"",
                             "text=\"Steps\"", "text=\"Distance (km)\"", "text=\"Calories burned\"",
                             "text=\"3.1 km\"", "text=\"5.0 km\"", "title=\"STOP\""})
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;

    std::vector<platform::Label*> labels;
    visibleLabels(*meter->mainView, labels);
    for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(overlap(labels[i]->frameInWindow(), labels[j]->frameInWindow()))
                << labels[i]->accessibilityIdentifier() << " \"" << labels[i]->text() << "\" overlaps "
                << labels[j]->accessibilityIdentifier() << " \"" << labels[j]->text() << "\"";
}
