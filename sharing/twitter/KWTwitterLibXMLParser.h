#pragma once

// The second family of Twitter reply readers: the same replies as KWTwitterStatusesParser.h,
// read in one pass with libxml2's streaming reader into typed values. The engine itself reads
// with the first family; these serve callers that want numbers, booleans and dates at once.
//
//   auto statuses = KWTwitterLibXMLParse(KWTwitterLibXMLKind::Statuses, body, 6);
//   int64_t id = (*statuses)[0].at("id").asInteger();
//
// Typing: in a status "id", "in_reply_to_user_id" and "in_reply_to_status_id" are integers,
// "created_at" a date (UTC), "truncated" and "favorited" booleans, "user" a user and
// "retweeted_status" a status; in a user "id", "followers_count", "friends_count",
// "favourites_count" and "statuses_count" integers, "protected" a boolean and "status" a
// status; in a direct message "sender" and "recipient" users, "id", "sender_id" and
// "recipient_id" integers, "created_at" a date and "protected" a boolean; in a "hash" the
// hourly limit, remaining hits and reset time are integers; the ids of an "ids" element are
// integers under "ids". Everything else is text ("&gt;" and "&lt;" left in it decoded once
// more), an element with children the text of all of them. Each top-level dictionary carries
// "source_api_request_type". A reply that is not well-formed XML is an error. `url`, the
// request's address, is the document's base URL.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

enum class KWTwitterLibXMLKind {
    Statuses,    // <statuses><status>
    Users,       // <users><user>
    Messages,    // <direct-messages><direct_message>
    Misc,        // <hash> items; any other element as a one-key dictionary of its text
    SocialGraph, // <ids><id>, with "previous_cursor" and "next_cursor"
};

platform::Expected<std::vector<platform::Dictionary>> KWTwitterLibXMLParse(KWTwitterLibXMLKind kind,
                                                                           const std::string& xml,
                                                                           int requestType,
                                                                           const std::string& url = {});
