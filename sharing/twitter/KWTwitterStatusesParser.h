#pragma once

// The statuses reply: <statuses><status>...</status></statuses> or one <status>. Each status
// becomes a dictionary keyed by the reply's element names: texts as strings (all runs joined,
// whitespace between elements left out), "user", "place" and "retweeted_status" as nested
// dictionaries (deeper elements flattened into the nearest one), "protected", "truncated" and
// "following" as booleans, "created_at" ("EEE MMM dd HH:mm:ss +0000 yyyy", which is UTC) as a
// date, and "source_api_request_type" the request's type. Read with libxml2's streaming reader;
// a reply that is not well-formed XML, an empty one included, is an error.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseStatuses(const std::string& xml,
                                                                             int requestType);
std::optional<platform::Date> KWTwitterParseDate(const std::string& text);
