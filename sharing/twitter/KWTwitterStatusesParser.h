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
// The same for <users><user> (with a nested "status") and <direct-messages><direct_message>
// (with "sender" and "recipient").
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseUsers(const std::string& xml,
                                                                          int requestType);
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseMessages(const std::string& xml,
                                                                             int requestType);
// <lists><list>...<user>...</user></list></lists>: each list a dictionary, its owner a nested
// "user" dictionary; fields after the owner go back to the list.
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseUserLists(const std::string& xml,
                                                                              int requestType);
// One dictionary for the whole reply, every element a text key ("remaining_hits" a number). Here
// and in the id lists below, the flags and "created_at" are read as in a status.
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseMisc(const std::string& xml);
// <id_list><ids><id>1</id>...</ids><next_cursor>..</next_cursor></id_list>: the ids as a list of
// texts under "ids", the other fields as texts.
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseSocialGraph(const std::string& xml,
                                                                                int requestType);
std::optional<platform::Date> KWTwitterParseDate(const std::string& text);
// A UTC time given by its English month abbreviation ("Jan".."Dec") and its fields; nothing when a
// field is out of range. Both the reply dates and the HTTP dates end here.
std::optional<platform::Date> KWTwitterUTCDate(const char* month, int year, int day, int hour, int minute,
                                               int second);
extern const char* const kKWTwitterMonths[12];
