#pragma once

// What every workout screen's picture test checks: the screen is written as a PNG and a text
// dump beside the test binaries, and no two visible labels overlap.

#include "platform/device/Screen.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline void collectVisibleLabels(platform::View& view, std::vector<platform::Label*>& out) {
    if (view.isHidden() || view.alpha() < 0.01)
        return;
    if (auto* label = dynamic_cast<platform::Label*>(&view); label && !label->text().empty())
        out.push_back(label);
    for (platform::View* child : view.subviews())
        collectVisibleLabels(*child, out);
}

inline void expectNoOverlappingLabels(platform::View& root) {
    auto overlap = [](const platform::Rect& a, const platform::Rect& b) {
        return a.x() < b.maxX() && b.x() < a.maxX() && a.y() < b.maxY() && b.y() < a.maxY();
    };
    std::vector<platform::Label*> labels;
    collectVisibleLabels(root, labels);
    for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(overlap(labels[i]->frameInWindow(), labels[j]->frameInWindow()))
                << labels[i]->accessibilityIdentifier() << " \"" << labels[i]->text() << "\" overlaps "
                << labels[j]->accessibilityIdentifier() << " \"" << labels[j]->text() << "\"";
}

// Writes <name>.png and <name>.txt and returns the text dump.
inline std::string writeScreen(platform::Window& window, const std::string& name) {
    platform::Screen screen(window);
    std::string dump = screen.textDump();
    EXPECT_TRUE(screen.writePng(std::string(ZZ_BINARY_DIR "/") + name + ".png"));
    std::ofstream(std::string(ZZ_BINARY_DIR "/") + name + ".txt") << dump;
    return dump;
}
