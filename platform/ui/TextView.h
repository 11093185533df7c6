#pragma once

// A multi-line editable text. The text wraps at blanks to the view's width (a word wider than
// the view breaks between characters) and, when it holds more lines than fit, scrolls up and
// down: typing shows the end, where the caret is; a text set by the program shows the start; a
// finger's drag (userDrag, the device script's "scroll") moves the lines in between, unless
// scrolling is off. Only whole lines are drawn. Everything else (typing from the simulated
// device, the editing events) is the text field's.
//
//   TextView notes({10, 250, 300, 90});
//   notes.typeText(longText);       // wrapped; the last lines on show
//   notes.userDrag({-20, -40});     // a finger pulls the earlier lines down into view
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
    // Wrapped once for each text, font and width: a drag or a draw of a long note costs no wrap.
    const std::vector<std::string>& lines() const;

    // How far the text is scrolled up, in points: 0 shows the first line; at most the height of
    // the lines that do not fit.
    double contentOffset() const { return m_offset; }
    void setContentOffset(double offset);
    double contentHeight() const;
    void scrollToEnd();
    // A finger's drag through these offsets, each held between the first line and the last.
    void userDrag(const std::vector<double>& offsets);
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }

    // The lines drawn whole at the present offset, [first, end) into lines() (or into the
    // placeholder's lines while the text is empty).
    struct LineRange {
        size_t first = 0, end = 0;
    };
    LineRange shownLines() const;
    // Some lines are not on show now.
    bool hidesLines() const;

    void typeText(const std::string& text) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;
    // Every line shows, or a finger can scroll the hidden ones in (a line at a time at least).
    // A container that takes no touches is beyond the view's knowledge: the layout check adds it.
    bool showsWholeText() const override;

    static constexpr double kInset = 4.0;

    // How many times a text or placeholder was wrapped since the view was made: only a change of
    // text, font or width adds one, never a drag or a draw.
    size_t wraps() const { return m_wraps; }

private:
    // The lines of the text last wrapped, and what they were wrapped for.
    struct Wrapped {
        std::string text;
        Font font;
        double width = -1.0;
        std::vector<std::string> lines;
    };
    const std::vector<std::string>& wrapped(Wrapped& cache, const std::string& text) const;
    const std::vector<std::string>& drawnLines() const;
    double drawnOffset() const { return text().empty() ? 0.0 : m_offset; }

    double m_offset = 0.0;
    bool m_scrollEnabled = true;
    mutable Wrapped m_textLines;
    mutable Wrapped m_placeholderLines;
    mutable size_t m_wraps = 0;
};

} // namespace platform
