/*
 * Paints a window's view tree, the keyboard and the choice panels into a bitmap, and describes the
 * same screen as lines of text. For a whole picture, the views are drawn first, then the keyboard,
 * then the panels, each over what is already there. The text takes its fault marks from a
 * LayoutCheck built anew for each call. A Screen holds nothing but a reference to its window: the
 * keyboard, the panels, the application's notices and the buzz count come from shared state.
 * Drawing follows running animations through the presentation values, while the text lines print a
 * view's own frame and alpha.
 */
#include "platform/device/Screen.h"

#include "platform/device/LayoutCheck.h"
#include "platform/device/Vibrator.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Printable.h"
#include "platform/foundation/Quoted.h"
#include "platform/graphics/CairoContext.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// %g drops trailing zeros and keeps six significant digits, so 320.0 prints as 320 and 12.5 as
// 12.5. Negative zero equals 0.0, so the test turns it into a plain 0 where it would otherwise
// print as -0.
std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v == 0.0 ? 0.0 : v);
    return buffer;
}

// Our quoted() by its full name: <filesystem> brings std::quoted, which a string argument finds too.
std::string describeNotification(const char* state, const LocalNotification& n) {
    std::string s = std::string("LocalNotification ") + state + " body=" + platform::quoted(n.alertBody);
    // An empty action and a zero badge are left out, so the line shows only what the notice sets.
    if (!n.alertAction.empty())
        s += " action=" + platform::quoted(n.alertAction);
    if (n.applicationIconBadgeNumber != 0)
        s += " badge=" + std::to_string(n.applicationIconBadgeNumber);
    return s + "\n";
}

// What the phone shows outside the application's window: the icon's badge, the status bar's
// network activity indicator, and the notices the application left.
std::string describeApplication() {
    // Each line ends with its own newline, so textDump() can append the result as it is.
    const Application& application = Application::shared();
    std::string s = "Application badge=" + std::to_string(application.applicationIconBadgeNumber());
    s += std::string(" networkIndicator=") + (application.isNetworkActivityIndicatorVisible() ? "on" : "off");
    s += std::string(" idleTimerDisabled=") + (application.isIdleTimerDisabled() ? "yes" : "no") + "\n";
    for (const LocalNotification& n : application.firedLocalNotifications())
        s += describeNotification("fired", n);
    for (const LocalNotification& n : application.scheduledLocalNotifications())
        s += describeNotification("scheduled", n);
    return s;
}

// Ends without a newline: both callers put the layout marks straight after it, and only textDump()
// then ends the line.
std::string describePanel(const ChoicePanel& panel) {
    std::string s = std::string(panel.className()) + " title=" + platform::quoted(panel.title());
    if (auto* alert = dynamic_cast<const AlertView*>(&panel))
        s += " message=" + platform::quoted(alert->message());
    s += " buttons=[";
    for (int i = 0; i < panel.numberOfButtons(); ++i)
        s.append(i ? "," : "").append(platform::quoted(panel.buttonTitleAtIndex(i)));
    s += "]";
    // Index 0 is a real button, so only a negative index counts as "no such button".
    if (panel.cancelButtonIndex() >= 0)
        s += " cancel=" + std::to_string(panel.cancelButtonIndex());
    if (auto* sheet = dynamic_cast<const ActionSheet*>(&panel); sheet && sheet->destructiveButtonIndex() >= 0)
        s += " destructive=" + std::to_string(sheet->destructiveButtonIndex());
    return s;
}

} // namespace

std::unique_ptr<Bitmap> Screen::render() const {
    auto bitmap = std::make_unique<Bitmap>(Window::kScreenSize, kScale);
    CairoContext context(*bitmap);
    // The window is its own root, so its frame's position is not applied and its top left lands on
    // the picture's top left.
    draw(m_window, context, 1.0, m_window);
    drawKeyboard(context);
    drawPanels(context);
    return bitmap;
}

// As the root, the view is drawn without its own position and rotation, but its alpha and hidden
// state still count: a hidden view leaves the bitmap undrawn. The keyboard and panels are left
// out.
std::unique_ptr<Bitmap> Screen::renderView(View& view, double scale) {
    auto bitmap = std::make_unique<Bitmap>(view.bounds().size, scale);
    CairoContext context(*bitmap);
    draw(view, context, 1.0, view);
    return bitmap;
}

// Renders anew at each call, so a running animation may look different in two successive files.
Expected<void> Screen::writePng(const std::string& path) const {
    return render()->writePng(path);
}

Expected<std::string> Screen::pngData() const {
    return render()->pngData();
}

// The picture's bytes and the text are both complete in memory before any file is touched, so a
// failure to encode the picture leaves the earlier files as they were.
Expected<std::string> Screen::writeScreenshot(const std::string& png) const {
    auto picture = pngData();
    if (!picture)
        return Error{picture.error().code, "Could not write " + png + ": " + picture.error().message};
    const std::string text = textDump();
    std::string textPath = textPathOf(png);
    if (auto written = writeOutputFiles({{png, *picture}, {textPath, text}}); !written)
        return written.error();
    return textPath;
}

// Only the last extension is replaced: "out/a.b.png" gives "out/a.b.txt", and a name without one
// gets ".txt" added.
std::string Screen::textPathOf(const std::string& png) {
    return std::filesystem::path(png).replace_extension(".txt").string();
}

// Only asks the file system and creates nothing. The first test that fails decides the message.
Expected<void> Screen::checkOutput(const std::string& path) {
    struct stat info {};
    if (path.empty() || path.back() == '/')
        return Error{EISDIR, "cannot write a picture to \"" + path + "\": not a file name"};
    // A failed stat is no error here, since the picture usually does not exist yet.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return Error{EISDIR, "cannot write a picture to \"" + path + "\": it is a folder"};
    // The picture is always a PNG: under another extension a viewer would take it for what it is not.
    const std::string name = path.substr(path.rfind('/') + 1);
    // A dot at the start makes a hidden file's name, not an extension, so ".png" counts as having
    // none. A name without an extension passes, "shot.PNG" passes once lowered, and "shot.jpg" is
    // refused.
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char may hold for bytes above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!extension.empty() && extension != ".png")
        return Error{EINVAL, "cannot write a picture to " + path + ": pictures are PNG files; name it .png"};
    const size_t slash = path.rfind('/');
    // "a.png" gives ".", "/a.png" gives "/" and "out/a.png" gives "out". Without the case for 0, a
    // file in the root would leave an empty folder name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Error{ENOENT, "cannot write a picture to " + path + ": no folder " + folder};
    // Making a new entry in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return Error{EACCES, "cannot write a picture to " + path + ": the folder is not writable"};
    return {};
}

// Alpha multiplies on the way down: a view at 0.5 inside another at 0.5 is drawn at 0.25.
// Returning early drops the whole subtree.
void Screen::draw(View& view, GraphicsContext& context, double alpha, const View& root) {
    alpha *= view.presentationAlpha();
    if (view.isHidden() || alpha < 0.01)
        return;
    Rect frame = view.presentationFrame();
    Rect bounds = view.bounds();
    context.saveState();
    // To turn a view about its centre, the origin goes to the centre, turns, and steps back by
    // half the size. A 40x20 frame at (100,50) moves to (120,60), then back by (20,10) along the
    // turned axes.
    if (&view != &root && view.rotation() != 0.0) {
        context.translate(frame.center().x, frame.center().y);
        context.rotate(view.rotation());
        context.translate(-frame.width() / 2.0, -frame.height() / 2.0);
    } else if (&view != &root) {
        context.translate(frame.x(), frame.y());
    }
    // The clip is set before the shift by the bounds origin, so it stays on the frame while the
    // content scrolls under it. It still holds while the subviews are drawn, so they are cut at
    // this view's edges too.
    context.clipToRect({0, 0, frame.width(), frame.height()});
    // The bounds origin is the scroll position: at (0,100), the content at y 100 shows at the
    // view's top edge.
    context.translate(-bounds.x(), -bounds.y());
    context.setAlpha(alpha);
    Rect own{bounds.origin, frame.size};
    if (const auto& bg = view.backgroundColor()) {
        context.setFillColor(*bg);
        context.fillRect(own);
    }
    {
        GraphicsContext::CurrentScope scope(context);
        view.drawRect(context, own);
    }
    view.clearNeedsDisplay();
    // Later subviews paint over earlier ones. They get the multiplied alpha, and their frames are
    // taken in the shifted coordinates set above.
    for (View* child : view.subviews())
        draw(*child, context, alpha, root);
    context.restoreState();
}

// The keyboard is drawn plainly, rows of keys without their letters, so that a picture shows what
// it covers.
void Screen::drawKeyboard(GraphicsContext& context) {
    if (!Keyboard::shared().isVisible())
        return;
    const Rect& board = Keyboard::kFrame;
    context.setAlpha(1.0);
    context.setFillColor({0.82, 0.84, 0.87, 1});
    context.fillRect(board);
    context.setFillColor(Color::whiteColor());
    // Without a field, or with another keyboard type, the rows of blank keys below are drawn.
    const TextField* field = Keyboard::shared().field();
    if (field && field->keyboardType() == TextField::KeyboardType::NumberPad) {
        // Four rows of three wide keys: 1-9, then 0 in the middle.
        const double keyWidth = board.width() / 3.0, keyHeight = board.height() / 4.0;
        const Font font = Font::systemFontOfSize(24);
        // Twelve places in three columns: keys 0 to 8 show 1 to 9, and key 10, in the middle of
        // the last row, shows 0. Places 9 and 11 stay bare board.
        for (int key = 0; key < 12; ++key) {
            const int row = key / 3, column = key % 3;
            if (key == 9 || key == 11)
                continue;
            // Taking one point off each side lets the board's colour show as lines between the
            // keys.
            const Rect face{board.x() + column * keyWidth + 1, board.y() + row * keyHeight + 1, keyWidth - 2,
                            keyHeight - 2};
            context.setFillColor(Color::whiteColor());
            context.fillRect(face);
            context.setFillColor(Color::blackColor());
            context.drawText(key == 10 ? "0" : std::to_string(key + 1),
                             {face.x(), face.y() + (face.height() - font.lineHeight()) / 2.0, face.width(),
                              font.lineHeight()},
                             font, TextAlignment::Center);
        }
        return;
    }
    constexpr int kKeysInRow[] = {10, 9, 7};
    constexpr double kKey = 32.0, kKeyHeight = 42.0, kGap = 12.0;
    for (int row = 0; row < 3; ++row) {
        // Centres each row: on a board 320 wide, ten keys of 32 start at 0, nine at 16 and seven
        // at 48.
        const double left = (board.width() - kKeysInRow[row] * kKey) / 2.0;
        for (int key = 0; key < kKeysInRow[row]; ++key)
            context.fillRect({board.x() + left + key * kKey + 3, board.y() + 10 + row * (kKeyHeight + kGap),
                              kKey - 6, kKeyHeight});
    }
    // The wide key of the fourth row, 10 + 3 * 54 = 172 points below the board's top.
    context.fillRect({board.x() + 80, board.y() + 10 + 3 * (kKeyHeight + kGap), 160, kKeyHeight});
}

void Screen::drawPanels(GraphicsContext& context) const {
    // Each panel dims all that is drawn so far, so a panel under another one is dimmed as well.
    for (ChoicePanel* panel : ChoicePanel::visiblePanels()) {
        context.setAlpha(1.0);
        context.setFillColor({0, 0, 0, 0.5});
        context.fillRect({0, 0, 320, 480});
        auto* sheet = dynamic_cast<ActionSheet*>(panel);
        const PanelLayout layout = PanelLayout::of(*panel);
        const Rect& box = layout.box;
        // An alert has no sheet and keeps the blue fill. The two black sheet styles replace the
        // sheet's default below.
        Color fill = sheet ? Color{0.2, 0.2, 0.25, 0.95} : Color{0.1, 0.2, 0.45, 0.95};
        if (sheet && sheet->actionSheetStyle() == ActionSheet::Style::BlackTranslucent)
            fill = Color{0, 0, 0, 0.8};
        else if (sheet && sheet->actionSheetStyle() == ActionSheet::Style::BlackOpaque)
            fill = Color::blackColor();
        context.setFillColor(fill);
        context.fillRect(box);
        context.setFillColor(Color::whiteColor());
        const auto drawLines = [&](const std::vector<std::string>& lines, const Rect& area, const Font& font,
                                   double lineHeight) {
            // Line n starts n line heights below the area's top, so the third message line starts
            // 32 points down.
            for (size_t line = 0; line < lines.size(); ++line)
                context.drawText(lines[line],
                                 {area.x(), area.y() + double(line) * lineHeight, area.width(), lineHeight},
                                 font, TextAlignment::Center);
        };
        drawLines(layout.titleLines, layout.titleArea, layout.titleFont, PanelLayout::kTitleLineHeight);
        drawLines(layout.messageLines, layout.messageArea, layout.messageFont,
                  PanelLayout::kMessageLineHeight);
        for (int i = 0; i < panel->numberOfButtons(); ++i) {
            // The layout must hold one rectangle for each of the panel's buttons, in the same
            // order, since the index is not checked.
            const Rect& button = layout.buttons[static_cast<size_t>(i)];
            bool destructive = sheet && sheet->destructiveButtonIndex() == i;
            context.setFillColor(destructive ? Color{0.8, 0.1, 0.1, 1} : Color{0.85, 0.85, 0.85, 1});
            context.fillRect(button);
            context.setFillColor(destructive ? Color::whiteColor() : Color::blackColor());
            context.drawText(panel->buttonTitleAtIndex(i), {button.x(), button.y() + 12, button.width(), 20},
                             layout.buttonFont, TextAlignment::Center);
        }
    }
}

std::string Screen::textDump() const {
    // Built before any line is written, since marks() is asked for each view as dump() reaches it.
    const LayoutCheck layout(m_window);
    std::string out;
    dump(m_window, 0, layout, out);
    for (ChoicePanel* panel : ChoicePanel::visiblePanels())
        out += describePanel(*panel) + layout.marks(*panel) + "\n";
    out += describeApplication();
    if (int buzzes = Vibrator::buzzes())
        out += "Vibrator buzzes=" + std::to_string(buzzes) + "\n";
    // Typed text may hold terminal controls; the dump goes to one.
    return printable(out);
}

// Lists only the marked views and panels, without the dump's indentation. The strings are not
// passed through printable() here, so whoever shows them must do that, as TouchScript's failure()
// does.
std::vector<std::string> Screen::layoutFaults() const {
    const LayoutCheck layout(m_window);
    std::vector<std::string> faults;
    for (const View* view : layout.views())
        faults.push_back(describeView(*view) + layout.marks(*view));
    for (const ChoicePanel* panel : layout.panels())
        faults.push_back(describePanel(*panel) + layout.marks(*panel));
    return faults;
}

// Parts at their default are left out, and what the view's class says of its own state comes last.
std::string Screen::describeView(const View& view) {
    std::string out = view.className();
    if (!view.accessibilityIdentifier().empty())
        out += " " + view.accessibilityIdentifier();
    Rect f = view.frame();
    out +=
        " (" + number(f.x()) + "," + number(f.y()) + " " + number(f.width()) + "x" + number(f.height()) + ")";
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again: a quarter turn back gives -90, then 270. The result stays within 0 to 359.
    if (view.rotation() != 0.0) {
        // In whole degrees clockwise, as a person reads the screenshot.
        const long degrees = ((std::lround(view.rotation() * 180 / std::numbers::pi) % 360) + 360) % 360;
        out += " turned=" + std::to_string(degrees);
    }
    if (view.alpha() < 1.0)
        out += " alpha=" + number(view.alpha());
    if (view.backgroundColor())
        out += " bg=" + view.backgroundColor()->hex();
    if (view.tag() != 0)
        out += " tag=" + std::to_string(view.tag());
    if (view.isAccessibilityElement() && !view.accessibilityLabel().empty())
        out += " spoken=\"" + view.accessibilityLabel() + "\"";
    out += view.describeState();
    return out;
}

void Screen::dump(const View& view, int depth, const LayoutCheck& layout, std::string& out) const {
    if (view.isHidden() || view.presentationAlpha() < 0.01)
        return;
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += describeView(view) + layout.marks(view) + "\n";
    // The view's own line is already written, so a button or cell still appears, with its marks,
    // while its parts are skipped.
    if (!dumpShowsParts(view))
        return;
    for (const View* child : view.subviews())
        dump(*child, depth + 1, layout, out);
}

} // namespace platform
