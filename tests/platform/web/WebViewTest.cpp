/*
 * Checks what a WebView remembers: the kind, text and base of its latest load, and the scripts
 * passed to it. Each load replaces the source, while the scripts add up across loads, and
 * describeState puts both into one line.
 */
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(WebViewTest, recordsTheLastLoadAndEveryInjectedScript) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to a plain function pointer.
        void (*load)(WebView&);
        WebView::Source kind;
        const char* source;
        const char* baseURL;
        // Starts with a space; quotes inside the source are escaped, and for HTML only the kind is
        // given.
        const char* described;
    };
    const Case cases[] = {
        {"html with a base", [](WebView& w) { w.loadHTMLString("<p>Hi</p>", "file:///res/"); },
         WebView::Source::HTMLString, "<p>Hi</p>", "file:///res/", " source=html"},
        {"file", [](WebView& w) { w.loadFile("/res/raz_help.html"); }, WebView::Source::File,
         "/res/raz_help.html", "", " source=file \"/res/raz_help.html\""},
        {"url after html drops the base",
         [](WebView& w) {
             // Loaded first so that there is a base for loadRequest to clear.
             w.loadHTMLString("<p/>", "file:///res/");
             w.loadRequest("http://m.example.com/?a=\"b\"");
         },
         WebView::Source::URL, "http://m.example.com/?a=\"b\"", "",
         " source=url \"http://m.example.com/?a=\\\"b\\\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebView web;
        c.load(web);
        EXPECT_EQ(web.sourceKind(), c.kind);
        EXPECT_EQ(web.source(), c.source);
        EXPECT_EQ(web.baseURL(), c.baseURL);
        EXPECT_EQ(web.describeState(), c.described);
    }

    WebView web;
    EXPECT_EQ(web.describeState(), " source=none");
    web.loadFile("/res/page.html");
    // Evaluating a script gives an empty string here; the script is only recorded, in call order.
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("document.title"), "");
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("show(1)"), "");
    // A new page keeps the record of what was injected before.
    web.loadFile("/res/other.html");
    EXPECT_EQ(web.injectedScripts(), (std::vector<std::string>{"document.title", "show(1)"}));
    EXPECT_EQ(web.describeState(), " source=file \"/res/other.html\" scripts=2");
}
