#pragma once

// A multi-line editable text. The text wraps at blanks to the view's width (a word wider than
// the view breaks between characters) and, when it holds more lines than fit, scrolls up and
// down: typing shows the end, where the caret is; a text set by the program shows the start.
// Everything else (typing from the simulated device, the editing events) is the text field's.
//
//   TextView notes({10, 250, 300, 90});
//   notes.typeText(longText);       // wrapped; the last lines on show
//   notes.setContentOffset(0);      // back to the first line

#include "platform/ui/TextField.h"

#include <string>
#include <vector>

namespace platform {

class TextView : public TextField {
public:
    explicit TextView(Rect frame = {}) : TextField(frame) {}
    const char* className() const override { return "TextView"; }

    // The lines of `text` as `font` draws them in `width` points.
    static std::vector<std::string> wrappedLines(const std::string& text, const Font& font, double width);
    std::vector<std::string> lines() const;

    // How far the text is scrolled up, in points: 0 shows the first line; at most the height of
    // the lines that do not fit.
    double contentOffset() const { return m_offset; }
    void setContentOffset(double offset);
    double contentHeight() const;
    void scrollToEnd();

    void typeText(const std::string& text) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;
    // Lines that do not fit scroll into view, so none is cut.
    bool showsWholeText() const override { return true; }

    static constexpr double kInset = 4.0;

private:
    double m_offset = 0.0;
};

} // namespace platform
