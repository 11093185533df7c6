#include "platform/device/Screen.h"

#include "platform/device/Vibrator.h"
#include "platform/foundation/Quoted.h"
#include "platform/graphics/CairoContext.h"
#include "platform/graphics/TextLines.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

bool showsParts(const View& view) {
    return dynamic_cast<const Button*>(&view) == nullptr &&
           dynamic_cast<const TableViewCell*>(&view) == nullptr;
}

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v == 0.0 ? 0.0 : v);
    return buffer;
}

std::string describeNotification(const char* state, const LocalNotification& n) {
    std::string s = std::string("LocalNotification ") + state + " body=" + quoted(n.alertBody);
    if (!n.alertAction.empty())
        s += " action=" + quoted(n.alertAction);
    if (n.applicationIconBadgeNumber != 0)
        s += " badge=" + std::to_string(n.applicationIconBadgeNumber);
    return s + "\n";
}

// What the phone shows outside the application's window: the icon's badge, the status bar's
// network activity indicator, and the notices the application left.
std::string describeApplication() {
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

std::string describePanel(const ChoicePanel& panel) {
    std::string s = std::string(panel.className()) + " title=" + quoted(panel.title());
    if (auto* alert = dynamic_cast<const AlertView*>(&panel))
        s += " message=" + quoted(alert->message());
    s += " buttons=[";
    for (int i = 0; i < panel.numberOfButtons(); ++i)
        s += (i ? "," : "") + quoted(panel.buttonTitleAtIndex(i));
    s += "]";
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
    draw(m_window, context, 1.0, m_window);
    drawPanels(context);
    return bitmap;
}

std::unique_ptr<Bitmap> Screen::renderView(View& view, double scale) {
    auto bitmap = std::make_unique<Bitmap>(view.bounds().size, scale);
    CairoContext context(*bitmap);
    draw(view, context, 1.0, view);
    return bitmap;
}

Expected<void> Screen::writePng(const std::string& path) const {
    return render()->writePng(path);
}

Expected<void> Screen::checkOutput(const std::string& path) {
    struct stat info {};
    if (path.empty() || path.back() == '/' || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return Error{EISDIR, "cannot write a picture to \"" + path + "\": not a file name"};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Error{ENOENT, "cannot write a picture to " + path + ": no folder " + folder};
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return Error{EACCES, "cannot write a picture to " + path + ": the folder is not writable"};
    return {};
}

void Screen::draw(View& view, GraphicsContext& context, double alpha, const View& root) {
    alpha *= view.presentationAlpha();
    if (view.isHidden() || alpha < 0.01)
        return;
    Rect frame = view.presentationFrame();
    Rect bounds = view.bounds();
    context.saveState();
    if (&view != &root)
        context.translate(frame.x(), frame.y());
    context.clipToRect({0, 0, frame.width(), frame.height()});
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
    for (View* child : view.subviews())
        draw(*child, context, alpha, root);
    context.restoreState();
}

namespace {

// A panel's title in lines that fit `width`: broken at its own line breaks, then between words.
std::vector<std::string> wrapped(const std::string& text, const Font& font, double width) {
    return splitLines(font.wrapped(text, width));
}

} // namespace

void Screen::drawPanels(GraphicsContext& context) const {
    for (ChoicePanel* panel : ChoicePanel::visiblePanels()) {
        context.setAlpha(1.0);
        context.setFillColor({0, 0, 0, 0.5});
        context.fillRect({0, 0, 320, 480});
        bool sheet = dynamic_cast<ActionSheet*>(panel) != nullptr;
        double rows = panel->numberOfButtons();
        const Font titleFont = Font::boldSystemFontOfSize(16);
        const std::vector<std::string> titleLines =
            wrapped(panel->title(), titleFont, (sheet ? 320.0 : 280.0) - 20);
        // The first line has the room of old; each further line adds its own.
        const double extra = titleLines.size() > 1 ? double(titleLines.size() - 1) * 20.0 : 0.0;
        double height = 70 + extra + rows * 50;
        Rect box = sheet ? Rect{0, 480 - height, 320, height} : Rect{20, (480 - height) / 2, 280, height};
        Color fill = sheet ? Color{0.2, 0.2, 0.25, 0.95} : Color{0.1, 0.2, 0.45, 0.95};
        if (auto* styled = dynamic_cast<ActionSheet*>(panel)) {
            if (styled->actionSheetStyle() == ActionSheet::Style::BlackTranslucent)
                fill = Color{0, 0, 0, 0.8};
            else if (styled->actionSheetStyle() == ActionSheet::Style::BlackOpaque)
                fill = Color::blackColor();
        }
        context.setFillColor(fill);
        context.fillRect(box);
        context.setFillColor(Color::whiteColor());
        for (size_t line = 0; line < titleLines.size(); ++line)
            context.drawText(titleLines[line],
                             {box.x() + 10, box.y() + 10 + double(line) * 20.0, box.width() - 20, 20},
                             titleFont, TextAlignment::Center);
        box = Rect{box.x(), box.y() + extra, box.width(), box.height() - extra};
        if (auto* alert = dynamic_cast<AlertView*>(panel))
            context.drawText(alert->message(), {box.x() + 10, box.y() + 34, box.width() - 20, 20},
                             Font::systemFontOfSize(13), TextAlignment::Center);
        for (int i = 0; i < panel->numberOfButtons(); ++i) {
            Rect button{box.x() + 15, box.y() + 64 + i * 50.0, box.width() - 30, 42};
            auto* asSheet = dynamic_cast<ActionSheet*>(panel);
            bool destructive = asSheet && asSheet->destructiveButtonIndex() == i;
            context.setFillColor(destructive ? Color{0.8, 0.1, 0.1, 1} : Color{0.85, 0.85, 0.85, 1});
            context.fillRect(button);
            context.setFillColor(destructive ? Color::whiteColor() : Color::blackColor());
            context.drawText(panel->buttonTitleAtIndex(i), {button.x(), button.y() + 12, button.width(), 20},
                             Font::boldSystemFontOfSize(15), TextAlignment::Center);
        }
    }
}

std::string Screen::textDump() const {
    std::string out;
    dump(m_window, 0, out);
    for (ChoicePanel* panel : ChoicePanel::visiblePanels())
        out += describePanel(*panel) + "\n";
    out += describeApplication();
    if (int buzzes = Vibrator::buzzes())
        out += "Vibrator buzzes=" + std::to_string(buzzes) + "\n";
    return out;
}

void Screen::dump(const View& view, int depth, std::string& out) const {
    if (view.isHidden() || view.presentationAlpha() < 0.01)
        return;
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += view.className();
    if (!view.accessibilityIdentifier().empty())
        out += " " + view.accessibilityIdentifier();
    Rect f = view.frame();
    out +=
        " (" + number(f.x()) + "," + number(f.y()) + " " + number(f.width()) + "x" + number(f.height()) + ")";
    if (view.alpha() < 1.0)
        out += " alpha=" + number(view.alpha());
    if (view.backgroundColor())
        out += " bg=" + view.backgroundColor()->hex();
    if (view.tag() != 0)
        out += " tag=" + std::to_string(view.tag());
    out += view.describeState();
    out += "\n";
    if (!showsParts(view))
        return;
    for (const View* child : view.subviews())
        dump(*child, depth + 1, out);
}

} // namespace platform
