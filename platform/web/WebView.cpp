#include "platform/web/WebView.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/web/URLResolution.h"

#include <cctype>

namespace platform {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The readable text of a page, roughly as a browser would lay out its blocks: tags dropped,
// block ends as line breaks, scripts and styles skipped, the common entities decoded.
std::string visibleText(std::string_view html) {
    std::string out;
    bool space = false;
    auto breakLine = [&] {
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        space = false;
    };
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            size_t end = html.find('>', i);
            if (end == std::string_view::npos)
                break;
            std::string tag = lower(html.substr(i + 1, end - i - 1));
            std::string name = tag.substr(0, tag.find_first_of(" \t\n/>", tag[0] == '/' ? 1 : 0));
            i = end + 1;
            if (name == "script" || name == "style" || name == "title") {
                size_t close = lower(html.substr(i)).find("</" + name);
                i = close == std::string::npos ? html.size() : i + close;
                continue;
            }
            static const char* blocks[] = {"br", "/p", "p", "/div", "/h1", "/h2", "/h3", "/li", "/tr", "hr"};
            for (const char* b : blocks)
                if (name == b)
                    breakLine();
            continue;
        }
        if (c == '&') {
            static const std::pair<const char*, char> entities[] = {{"&amp;", '&'},  {"&lt;", '<'},
                                                                    {"&gt;", '>'},   {"&quot;", '"'},
                                                                    {"&#39;", '\''}, {"&nbsp;", ' '}};
            bool matched = false;
            for (const auto& [name, ch] : entities)
                if (startsWith(html.substr(i), name)) {
                    out += ch;
                    i += std::string_view(name).size();
                    matched = true;
                    break;
                }
            if (matched) {
                space = false;
                continue;
            }
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty() && out.back() != '\n';
        } else {
            if (space)
                out += ' ';
            space = false;
            out += c;
        }
        ++i;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string wrap(const std::string& text, size_t width) {
    std::string out;
    size_t column = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            out += '\n';
            column = 0;
            ++i;
            continue;
        }
        size_t end = text.find_first_of(" \n", i);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(i, end - i);
        if (column > 0 && column + 1 + word.size() > width) {
            out += '\n';
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        i = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    return out;
}

std::string filePathOf(const std::string& url) {
    return url.substr(std::string_view("file://").size());
}

} // namespace

void WebView::registerInInterfaces() {
    InterfaceLoader::registerClass("WebView", [] { return std::make_unique<WebView>(); });
}

void WebView::loadHTMLString(std::string html, std::string baseURL) {
    navigate({Source::HTMLString, std::move(html), std::move(baseURL)}, WebViewNavigationType::Other,
             HistoryStep::Push);
}

void WebView::loadFile(std::string path) {
    navigate({Source::File, std::move(path), {}}, WebViewNavigationType::Other, HistoryStep::Push);
}

void WebView::loadRequest(std::string url) {
    if (urlScheme(url) == "file")
        navigate({Source::File, filePathOf(url), {}}, WebViewNavigationType::Other, HistoryStep::Push);
    else
        navigate({Source::URL, std::move(url), {}}, WebViewNavigationType::Other, HistoryStep::Push);
}

void WebView::tapLink(const std::string& reference) {
    navigateTo(reference, WebViewNavigationType::LinkClicked);
}

void WebView::pageNavigates(const std::string& reference) {
    navigateTo(reference, WebViewNavigationType::Other);
}

void WebView::navigateTo(const std::string& reference, WebViewNavigationType type) {
    std::string url = resolveURL(currentURL(), reference);
    if (urlScheme(url) == "file")
        navigate({Source::File, filePathOf(url), {}}, type, HistoryStep::Push);
    else
        navigate({Source::URL, url, {}}, type, HistoryStep::Push);
}

void WebView::goBack() {
    if (canGoBack())
        navigate(m_history[m_current - 1], WebViewNavigationType::BackForward, HistoryStep::Move,
                 m_current - 1);
}

void WebView::goForward() {
    if (canGoForward())
        navigate(m_history[m_current + 1], WebViewNavigationType::BackForward, HistoryStep::Move,
                 m_current + 1);
}

void WebView::reload() {
    if (m_current >= 0)
        navigate(m_history[m_current], WebViewNavigationType::Reload, HistoryStep::Stay);
}

void WebView::stopLoading() {
    m_later.cancelPreviousPerformRequests();
    m_loading = false;
}

std::string WebView::urlOf(const Entry& entry) {
    switch (entry.kind) {
    case Source::File:
        return "file://" + entry.source;
    case Source::URL:
        return entry.source;
    case Source::HTMLString:
        return entry.baseURL.empty() ? "about:blank" : entry.baseURL;
    case Source::None:
        break;
    }
    return {};
}

std::string WebView::currentURL() const {
    return urlOf({m_kind, m_source, m_baseURL});
}

void WebView::navigate(Entry entry, WebViewNavigationType type, HistoryStep step, long target) {
    if (delegate && !delegate->shouldStartLoadWithRequest(*this, urlOf(entry), type))
        return;
    if (m_loading) {
        // The page being replaced reports that it was cut short, as the platform's view does.
        m_later.cancelPreviousPerformRequests();
        m_loading = false;
        if (delegate)
            delegate->didFailLoadWithError(*this, Error{kErrorCancelled, "the load was replaced by another"});
    }
    switch (step) {
    case HistoryStep::Push:
        m_history.resize(static_cast<size_t>(m_current + 1));
        m_history.push_back(entry);
        m_current = static_cast<long>(m_history.size()) - 1;
        break;
    case HistoryStep::Move:
        m_current = target;
        break;
    case HistoryStep::Stay:
        break;
    }
    m_kind = entry.kind;
    m_source = entry.source;
    m_baseURL = entry.baseURL;
    m_loading = true;
    setNeedsDisplay();
    m_later.performAfterDelay(0, [this, entry = std::move(entry)] { finish(entry); });
}

void WebView::finish(const Entry& entry) {
    if (delegate)
        delegate->webViewDidStartLoad(*this);
    Expected<std::string> page = std::string();
    if (entry.kind == Source::HTMLString) {
        page = entry.source;
    } else if (entry.kind == Source::File) {
        auto bytes = readFile(entry.source);
        if (bytes.ok())
            page = std::string(bytes->begin(), bytes->end());
        else
            page = Error{kErrorFileNotFound, "no page at " + entry.source + ": " + bytes.error().message};
    } else if (entry.source == "about:blank") {
        page = std::string();
    } else {
        std::string scheme = urlScheme(entry.source);
        if (m_loader && !scheme.empty())
            page = m_loader(entry.source);
        else
            page = Error{kErrorUnsupportedURL, "cannot load " + entry.source};
    }
    m_loading = false;
    if (!page.ok()) {
        if (delegate)
            delegate->didFailLoadWithError(*this, page.error());
        return;
    }
    m_html = std::move(page.value());
    setNeedsDisplay();
    if (delegate)
        delegate->webViewDidFinishLoad(*this);
}

std::string WebView::userAgent() {
    return "Mozilla/5.0 (iPhone; U; CPU iPhone OS 4_3 like Mac OS X; en-us) AppleWebKit/533.17.9 (KHTML, "
           "like "
           "Gecko) Mobile/8F190";
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    m_scripts.push_back(script);
    auto found = m_scriptResults.find(script);
    if (found == m_scriptResults.end() && script == "navigator.userAgent")
        return userAgent();
    return found == m_scriptResults.end() ? std::string() : found->second;
}

void WebView::drawRect(GraphicsContext& context, const Rect& rect) {
    context.setFillColor(Color::whiteColor());
    context.fillRect(rect);
    context.setFillColor(Color::grayColor());
    std::string text =
        m_html.empty() ? (m_kind == Source::HTMLString ? "(page)" : m_source) : visibleText(m_html);
    size_t columns = rect.width() > 32 ? static_cast<size_t>((rect.width() - 16) / 7) : 1;
    context.drawText(wrap(text, columns), {rect.x() + 8, rect.y() + 8, rect.width() - 16, rect.height() - 16},
                     Font::systemFontOfSize(12), TextAlignment::Left);
}

std::string WebView::describeState() const {
    static const char* kinds[] = {"none", "html", "file", "url"};
    std::string s = std::string(" source=") + kinds[static_cast<int>(m_kind)];
    if (m_kind == Source::File || m_kind == Source::URL)
        s += " " + quoted(m_source);
    if (!m_scripts.empty())
        s += " scripts=" + std::to_string(m_scripts.size());
    return s;
}

} // namespace platform
