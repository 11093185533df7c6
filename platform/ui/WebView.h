#pragma once

// Shows a page without running it: it records what it was asked to load (an HTML string, a
// file or a URL) and every script injected into it. Scripts return an empty result.

#include "platform/ui/View.h"

#include <vector>

namespace platform {

class WebView : public View {
public:
    enum class Source { None, HTMLString, File, URL };

    explicit WebView(Rect frame = {}) : View(frame) {}
    const char* className() const override { return "WebView"; }

    void loadHTMLString(std::string html, std::string baseURL = {});
    void loadFile(std::string path);
    void loadRequest(std::string url);
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    Source sourceKind() const { return m_kind; }
    // The HTML text, the file path or the URL last loaded.
    const std::string& source() const { return m_source; }
    const std::string& baseURL() const { return m_baseURL; }
    const std::vector<std::string>& injectedScripts() const { return m_scripts; }

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    Source m_kind = Source::None;
    std::string m_source;
    std::string m_baseURL;
    std::vector<std::string> m_scripts;
};

} // namespace platform
