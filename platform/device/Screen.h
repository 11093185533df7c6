#pragma once

// The device's screen: renders a window (and the alerts and action sheets on show) to a PNG of
// 320x480 points at scale 2, and to a text dump of the visible view tree, one view a line:
//
//   Window (0,0 320x480) bg=#000000
//     Label stepsLabel (20,40 280x30) text="0" color=#ffffff
//   AlertView title="GPS" message="..." buttons=["Dismiss"]
//
// Hidden and fully transparent views and what they contain are left out; a button or a cell
// describes its own title and image instead of listing its parts. What is drawn is what a person
// would see now, running animations included.

#include "platform/foundation/Expected.h"
#include "platform/graphics/Bitmap.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class GraphicsContext;
class LayoutCheck;
class View;
class Window;

class Screen {
public:
    static constexpr double kScale = 2.0;

    explicit Screen(Window& window) : m_window(window) {}

    std::unique_ptr<Bitmap> render() const;
    // One view and its subviews as the screen shows them now, at the view's bounds size, its
    // origin at the picture's top left (a still picture of a view, for the ad SDK).
    static std::unique_ptr<Bitmap> renderView(View& view, double scale = kScale);
    Expected<void> writePng(const std::string& path) const;
    // The same picture as a PNG file's bytes.
    Expected<std::string> pngData() const;
    // A screenshot: the picture at `png` and the text dump beside it, at textPathOf(png), replaced
    // together, so a failed write leaves the earlier pair, not a picture of one screen beside the
    // text of another. A user's output: through a link, and a new one follows the umask. Gives
    // the text's path.
    Expected<std::string> writeScreenshot(const std::string& png) const;
    // Where a screenshot's text goes: the picture's name with ".txt" in place of its extension.
    static std::string textPathOf(const std::string& png);
    // Whether a picture could be written at `path` (its folder exists and takes files), so a
    // run can refuse a bad path before it starts.
    static Expected<void> checkOutput(const std::string& path);
    // Views the layout check finds at fault (LayoutCheck.h) are marked " clipped" or " offscreen".
    std::string textDump() const;
    // The dump's lines of the views and panels at fault, with their marks: none for a sound screen.
    std::vector<std::string> layoutFaults() const;

private:
    static void draw(View& view, GraphicsContext& context, double alpha, const View& root);
    static void drawKeyboard(GraphicsContext& context);
    void drawPanels(GraphicsContext& context) const;
    static std::string describeView(const View& view);
    void dump(const View& view, int depth, const LayoutCheck& layout, std::string& out) const;

    Window& m_window;
};

} // namespace platform
