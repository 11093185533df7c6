#pragma once

// The statuses reply: <statuses><status>...</status></statuses> or one <status>. Each status
// becomes a dictionary of its child elements' texts; "user" becomes a nested dictionary;
// "created_at" (as "EEE MMM dd HH:mm:ss +0000 yyyy", always UTC) becomes a date.
// Read with libxml2's streaming reader; a reply that is not well-formed XML is an error.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseStatuses(const std::string& xml);
std::optional<platform::Date> KWTwitterParseDate(const std::string& text);
