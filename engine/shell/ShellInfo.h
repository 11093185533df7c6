#pragma once

// Values the shell takes from the bundle's information dictionary (resources/Info.plist) rather
// than from its code: service keys and store addresses, so that they can change without a build
// and stay out of the source. A missing key reads as an empty text and is logged.

#include <string>
#include <string_view>

namespace shell {

std::string crashReportAPIKey();
std::string analyticsApplicationKey();
// The store address of the sibling running product, offered on the upgrade tab.
std::string siblingProductStoreAddress();

// The URL scheme of the Facebook single sign-on return ("fb" and the application's Facebook id).
std::string facebookReturnScheme();

// Whether the device's system version is `version` or later, compared numerically part by part.
bool systemVersionAtLeast(std::string_view version);
int compareVersions(std::string_view a, std::string_view b);

} // namespace shell
