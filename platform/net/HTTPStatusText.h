#pragma once

// A short lower-case English text for an HTTP status code, as error messages show it
// ("HTTP status 404:  not found"): the common failures by name, anything else by its class
// ("client error", "server error", "redirected", "success", "informational"). Clients that name
// more codes check theirs first and fall back on this.

#include <string>

namespace platform {

std::string httpStatusText(long statusCode);

} // namespace platform
