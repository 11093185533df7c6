#pragma once

// A row of titled segments of which at most one is selected (-1: none). A user's choice
// selects the segment and sends ValueChanged.

#include "platform/ui/Control.h"

#include <vector>

namespace platform {

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(Rect frame = {}, std::vector<std::string> titles = {});
    const char* className() const override { return "SegmentedControl"; }

    int numberOfSegments() const { return static_cast<int>(m_titles.size()); }
    std::string titleForSegmentAtIndex(int index) const;
    void setTitle(const std::string& title, int index);
    void insertSegmentWithTitle(const std::string& title, int index);
    void removeAllSegments();
    int selectedSegmentIndex() const { return m_selected; }
    // An index outside the segments selects none.
    void setSelectedSegmentIndex(int index);
    void userSelect(int index);

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    std::vector<std::string> m_titles;
    int m_selected = kNoSegment;
};

} // namespace platform
