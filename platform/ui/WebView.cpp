/*
 * Remembers the latest load as a kind and a text, and draws a white area with one grey line in
 * place of the page. Each load replaces the one before, while the list of scripts keeps growing
 * across loads.
 */
#include "platform/ui/WebView.h"

#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"

namespace platform {

void WebView::loadHTMLString(std::string html, std::string baseURL) {
    m_kind = Source::HTMLString;
    m_source = std::move(html);
    m_baseURL = std::move(baseURL);
    setNeedsDisplay();
}

void WebView::loadFile(std::string path) {
    m_kind = Source::File;
    m_source = std::move(path);
    // Only an HTML string carries a base URL; one left from an earlier load must not show here.
    m_baseURL.clear();
    setNeedsDisplay();
}

void WebView::loadRequest(std::string url) {
    m_kind = Source::URL;
    m_source = std::move(url);
    m_baseURL.clear();
    setNeedsDisplay();
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    m_scripts.push_back(script);
    return {};
}

void WebView::drawRect(GraphicsContext& context, const Rect& rect) {
    context.setFillColor(Color::whiteColor());
    context.fillRect(rect);
    context.setFillColor(Color::grayColor());
    // The markup itself is not drawn; before any load the text is empty.
    std::string what = m_kind == Source::HTMLString ? "(page)" : m_source;
    context.drawText(what, {rect.x() + 8, rect.y() + 8, rect.width() - 16, 16}, Font::systemFontOfSize(12),
                     TextAlignment::Left);
}

std::string WebView::describeState() const {
    static const char* kinds[] = {"none", "html", "file", "url"};
    // Indexed by the Source value, so the names must keep the order of the enum.
    std::string s = std::string(" source=") + kinds[static_cast<int>(m_kind)];
    if (m_kind == Source::File || m_kind == Source::URL)
        s += " " + quoted(m_source);
    if (!m_scripts.empty())
        s += " scripts=" + std::to_string(m_scripts.size());
    return s;
}

} // namespace platform
