#pragma once

// The help and tips pages are HTML files of the bundle's html folder, named by a text of the
// strings table so that a language can bring pages of its own. Only a plain file name is taken
// from the table: a name holding a path, or a page missing from the bundle, shows a short page
// saying so instead of loading whatever the name points at.

#include <string>

namespace platform {
class WebView;
}

namespace bundledpage {

// The file's full path for the name, or an empty string when the name is not a plain file name
// or the bundle has no such page.
std::string pathForName(const std::string& name);

// Loads the page named by the text of `fileNameKey` into the web view, unless the view holds a
// page already: a page is loaded once and kept, wherever the user went in it since.
void loadOnce(platform::WebView& webView, const char* fileNameKey);

} // namespace bundledpage
