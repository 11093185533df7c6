/*
 * Shows a page of the bundle in a web view. The strings table turns the key into a file name,
 * pathForName turns the name into a path, and an empty path leads to a small page built in code.
 */
#include "screens/more/BundledPage.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/web/WebView.h"

namespace bundledpage {

std::string pathForName(const std::string& name) {
    // Refusing slashes and double dots keeps the lookup within the html folder: "help" passes,
    // "../help" does not.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return {};
    return platform::Bundle::main().pathForResource(name, "html", "raz_resources.bundle/html");
}

void loadOnce(platform::WebView& webView, const char* fileNameKey) {
    if (webView.sourceKind() != platform::WebView::Source::None)
        return;
    const platform::Bundle& bundle = platform::Bundle::main();
    const std::string name = bundle.localizedStringForKey(fileNameKey);
    const std::string page = pathForName(name);
    if (!page.empty()) {
        webView.loadFile(page);
        return;
    }
    platform::warn("Help page \"" + name + "\" is not a page of the bundle; showing a fallback");
    webView.loadHTMLString("<html><body style=\"background:#101418;color:#ffffff\"><p>" +
                           bundle.localizedStringForKey("more__ The page is not available") +
                           "</p></body></html>");
}

} // namespace bundledpage
