// The engine's catalogue of REST calls: each builds its path and parameters and hands them to
// the request machinery. A user name is one path segment, escaped with the unreserved set, so
// "/", "?" or "#" in it cannot reach another endpoint.

#include "platform/foundation/Log.h"
#include "sharing/twitter/KWTwitterEngine.h"
#include "sharing/twitter/KWTwitterResponseTypes.h"

#include <cstdio>
#include <limits>

using namespace kwtwitter;

namespace {

// Turns each service operation into an HTTP method, a path, parameters, an optional body, a
// request type number and a response type, and ends in _sendRequestWithMethod, whose result goes
// back to the caller. Short overloads fill in "not given" values and forward to the longest one,
// while _timeline, _userCall and _idList build the requests that share a shape. A call that lacks
// an argument it cannot do without returns nullopt before anything is sent. GET calls leave the
// body empty, and POST calls with fields also encode those fields as the body. No engine field is
// read or written here, so the calls depend on each other in no order.
constexpr int kRequestStatusSend = 6;

// Needed wherever a user name becomes part of a path: "a/b" turns into "a%2Fb" and stays one
// segment. Names sent as parameter values, as in isUser and sendDirectMessage, do not pass through
// here.
std::string segment(const std::string& user) {
    return KWTwitterEngine::_encodeString(user);
}

} // namespace

std::optional<std::string> KWTwitterEngine::sendUpdate(const std::optional<std::string>& text) {
    // Zero stands for "not a reply", so the full overload leaves in_reply_to_status_id out.
    return sendUpdate(text, 0);
}

std::optional<std::string> KWTwitterEngine::sendUpdate(const std::optional<std::string>& text,
                                                       uint64_t inReplyTo) {
    // The largest double serves as "no position": it fails the range test in the full overload, so
    // neither coordinate is sent. Zero could not play this part, because 0, 0 is a valid position.
    return sendUpdate(text, inReplyTo, std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::max());
}

std::optional<std::string> KWTwitterEngine::sendUpdate(const std::optional<std::string>& text,
                                                       double latitude, double longitude) {
    return sendUpdate(text, 0, latitude, longitude);
}

std::optional<std::string> KWTwitterEngine::sendUpdate(const std::optional<std::string>& text,
                                                       uint64_t inReplyTo, double latitude,
                                                       double longitude) {
    // Only a missing text stops the call; an empty one that is present goes on.
    if (!text)
        return std::nullopt;
    // The list must be complete before the return statement, because it is used twice there: as
    // the request's parameters and as the source of the form body.
    Parameters params;
    // Room for every pair at once: g++ -O3 otherwise warns about the growth path it inlines.
    params.reserve(4);
    params.emplace_back("status", truncatedUTF16(*text, 140));
    if (inReplyTo != 0)
        params.emplace_back("in_reply_to_status_id", std::to_string(inReplyTo));
    // Both coordinates must be in range or neither is sent, so a latitude never travels alone. The
    // limits themselves are accepted. A NaN fails every comparison and therefore also counts as no
    // position.
    if (latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0) {
        char buffer[64];
        // Eight decimals in fixed notation, never an exponent: 51.5 becomes "51.50000000". The
        // range test above keeps the text to 13 characters at most, as in "-180.00000000", so it
        // fits the buffer with room to spare.
        std::snprintf(buffer, sizeof(buffer), "%.8f", latitude);
        params.emplace_back("lat", buffer);
        // The buffer can be reused because emplace_back has already copied the latitude into a
        // string of its own.
        std::snprintf(buffer, sizeof(buffer), "%.8f", longitude);
        params.emplace_back("long", buffer);
    }
    // The body comes from _queryStringWithBase with no base, which yields the encoded pairs alone.
    return _sendRequestWithMethod("POST", "statuses/update.xml", params,
                                  _queryStringWithBase(std::nullopt, params, false), kRequestStatusSend,
                                  kResponseOneStatus);
}

// Shared by the status timelines and the direct message lists. Zero ids and zero or negative page
// and count mean "not given", and their pairs are left out so that the service applies its own
// defaults. For example, sinceID 0, maxID 500, page 0 and count 20 send max_id=500 and count=20
// only.
std::optional<std::string> KWTwitterEngine::_timeline(const std::string& path, uint64_t sinceID,
                                                      uint64_t maxID, int page, int count, int requestType,
                                                      int responseType) {
    Parameters params;
    if (sinceID != 0)
        params.emplace_back("since_id", std::to_string(sinceID));
    if (maxID != 0)
        params.emplace_back("max_id", std::to_string(maxID));
    if (page > 0)
        params.emplace_back("page", std::to_string(page));
    if (count > 0)
        params.emplace_back("count", std::to_string(count));
    return _sendRequestWithMethod("GET", path, params, std::nullopt, requestType, responseType);
}

// "<pathFormat with the user's segment for %s>" for one user, nothing without one.
std::optional<std::string> KWTwitterEngine::_userCall(const std::string& method,
                                                      const std::string& pathFormat,
                                                      const std::optional<std::string>& user, int requestType,
                                                      int responseType) {
    if (!user)
        return std::nullopt;
    // pathFormat must contain "%s", since the position found is used without a check. In
    // "users/show/%s.xml" the slot is 11, so the path is the first 11 characters, the escaped
    // name, and the rest from 13 on, ".xml". The name is spliced in rather than formatted with
    // printf, so the percent signs that escaping adds stay plain text.
    const size_t slot = pathFormat.find("%s");
    const std::string path = pathFormat.substr(0, slot) + segment(*user) + pathFormat.substr(slot + 2);
    return _sendRequestWithMethod(method, path, {}, std::nullopt, requestType, responseType);
}

std::optional<std::string> KWTwitterEngine::getPublicTimeline() {
    return _sendRequestWithMethod("GET", "statuses/public_timeline.xml", {}, std::nullopt, 0,
                                  kResponseStatuses);
}

std::optional<std::string> KWTwitterEngine::getHomeTimeline(uint64_t sinceID, int page, int count) {
    // The added 0 is maxID, meaning no upper bound. It has to stand second, because sinceID and
    // maxID have the same type and a swap would still compile.
    return getHomeTimeline(sinceID, 0, page, count);
}

std::optional<std::string> KWTwitterEngine::getHomeTimeline(uint64_t sinceID, uint64_t maxID, int page,
                                                            int count) {
    return _timeline("statuses/home_timeline.xml", sinceID, maxID, page, count, 1, kResponseStatuses);
}

std::optional<std::string> KWTwitterEngine::getFollowedTimeline(uint64_t sinceID, int page, int count) {
    return getFollowedTimeline(sinceID, 0, page, count);
}

std::optional<std::string> KWTwitterEngine::getFollowedTimeline(uint64_t sinceID, uint64_t maxID, int page,
                                                                int count) {
    return _timeline("statuses/friends_timeline.xml", sinceID, maxID, page, count, 2, kResponseStatuses);
}

// Without a maxID the upper bound is left open; a missing user is passed on and handled by the
// longer overload.
std::optional<std::string> KWTwitterEngine::getUserTimelineFor(const std::optional<std::string>& user,
                                                               uint64_t sinceID, int page, int count) {
    return getUserTimelineFor(user, sinceID, 0, page, count);
}

std::optional<std::string> KWTwitterEngine::getUserTimelineFor(const std::optional<std::string>& user,
                                                               uint64_t sinceID, uint64_t maxID, int page,
                                                               int count) {
    // Unlike the _userCall operations, a missing user is no reason to stop: the path without a
    // name is requested instead. The two forms carry different request types, 4 with a name and 3
    // without, so code that looks at the type can tell them apart.
    if (user)
        return _timeline("statuses/user_timeline/" + segment(*user) + ".xml", sinceID, maxID, page, count, 4,
                         kResponseStatuses);
    return _timeline("statuses/user_timeline.xml", sinceID, maxID, page, count, 3, kResponseStatuses);
}

std::optional<std::string> KWTwitterEngine::getReplies(int page) {
    // Four arguments select the longest overload. The zeros drop both ids and the count, so page 2
    // sends just page=2.
    return getReplies(0, 0, page, 0);
}

std::optional<std::string> KWTwitterEngine::getReplies(uint64_t sinceID, int page, int count) {
    return getReplies(sinceID, 0, page, count);
}

std::optional<std::string> KWTwitterEngine::getReplies(uint64_t sinceID, uint64_t maxID, int page,
                                                       int count) {
    return _timeline("statuses/replies.xml", sinceID, maxID, page, count, 8, kResponseStatuses);
}

// The id is written into the path as decimal digits, so it needs no escaping. Zero is not screened
// out here, so the caller has to supply a real id.
std::optional<std::string> KWTwitterEngine::getUpdate(uint64_t updateID) {
    return _sendRequestWithMethod("GET", "statuses/show/" + std::to_string(updateID) + ".xml", {},
                                  std::nullopt, 5, kResponseOneStatus);
}

std::optional<std::string> KWTwitterEngine::sendRetweet(uint64_t updateID) {
    return _sendRequestWithMethod("POST", "statuses/retweet/" + std::to_string(updateID) + ".xml", {},
                                  std::nullopt, 9, kResponseOneStatus);
}

std::optional<std::string> KWTwitterEngine::deleteUpdate(uint64_t updateID) {
    return _sendRequestWithMethod("POST", "statuses/destroy/" + std::to_string(updateID) + ".xml", {},
                                  std::nullopt, 7, kResponseOneStatus);
}

std::optional<std::string> KWTwitterEngine::getFavoriteUpdatesFor(const std::optional<std::string>& user,
                                                                  int page) {
    Parameters params;
    // A page of zero or less is left out, as in _timeline. That helper is not used here because
    // this call takes no ids or count.
    if (page > 0)
        params.emplace_back("page", std::to_string(page));
    // With a name the request type is 28, without one 27; path and type have to change together.
    if (user)
        return _sendRequestWithMethod("GET", "favorites/" + segment(*user) + ".xml", params, std::nullopt, 28,
                                      kResponseStatuses);
    return _sendRequestWithMethod("GET", "favorites.xml", params, std::nullopt, 27, kResponseStatuses);
}

std::optional<std::string> KWTwitterEngine::markUpdateAsFavorite(uint64_t updateID, bool favorite) {
    const std::string id = std::to_string(updateID);
    // The flag picks both the path and the request type, and the two choices must agree: true
    // gives favorites/create with 29, false gives favorites/destroy with 30.
    return _sendRequestWithMethod("POST",
                                  (favorite ? "favorites/create/" : "favorites/destroy/") + id + ".xml", {},
                                  std::nullopt, favorite ? 29 : 30, kResponseOneStatus);
}

std::optional<std::string> KWTwitterEngine::getFeaturedUsers() {
    return _sendRequestWithMethod("GET", "statuses/featured.xml", {}, std::nullopt, 10, kResponseUsers);
}

std::optional<std::string>
KWTwitterEngine::getRecentlyUpdatedFriendsFor(const std::optional<std::string>& user, int page) {
    Parameters params;
    if (page > 0)
        params.emplace_back("page", std::to_string(page));
    // The same split as in getFavoriteUpdatesFor: a named user gives type 12, no user gives type
    // 11.
    if (user)
        return _sendRequestWithMethod("GET", "statuses/friends/" + segment(*user) + ".xml", params,
                                      std::nullopt, 12, kResponseUsers);
    return _sendRequestWithMethod("GET", "statuses/friends.xml", params, std::nullopt, 11, kResponseUsers);
}

std::optional<std::string> KWTwitterEngine::getFollowersIncludingCurrentStatus(bool includeStatus) {
    Parameters params;
    // The parameter works in reverse of the argument: lite=true is sent when statuses are not
    // wanted, and nothing is sent when they are.
    if (!includeStatus)
        params.emplace_back("lite", "true");
    return _sendRequestWithMethod("GET", "statuses/followers.xml", params, std::nullopt, 13, kResponseUsers);
}

std::optional<std::string> KWTwitterEngine::getUserInformationFor(const std::optional<std::string>& user) {
    return _userCall("GET", "users/show/%s.xml", user, 14, kResponseOneUser);
}

std::optional<std::string> KWTwitterEngine::getBulkUserInformationFor(const std::vector<uint64_t>& userIDs) {
    // No ids still asks, with an empty list; the service answers for itself.
    std::string list;
    // The comma is added before every id but the first, because the list is empty only then: 7 and
    // 12 give "7,12". Duplicates are kept, and order is that of the vector.
    for (uint64_t id : userIDs)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    // The list is written straight into the path with its own "?", and the parameter list stays
    // empty. Digits and commas need no escaping in a query.
    return _sendRequestWithMethod("GET", "users/lookup.xml?user_id=" + list, {}, std::nullopt, 15,
                                  kResponseUsers);
}

std::optional<std::string>
KWTwitterEngine::getUserInformationForEmail(const std::optional<std::string>& email) {
    if (!email)
        return std::nullopt;
    // The address is a parameter value, not a path segment, so segment() is not applied. The
    // request type is 14, the same as for getUserInformationFor, and both expect one user back.
    return _sendRequestWithMethod("GET", "users/show.xml", {{"email", *email}}, std::nullopt, 14,
                                  kResponseOneUser);
}

// Request type 23 is shared with testService, getDowntimeSchedule and endUserSession, so the type
// alone does not tell which of them was sent.
std::optional<std::string> KWTwitterEngine::checkUserCredentials() {
    return _sendRequestWithMethod("GET", "account/verify_credentials.xml", {}, std::nullopt, 23,
                                  kResponseOneUser);
}

// Without a user this returns nullopt from _userCall and sends nothing, as do the other calls
// built on that helper.
std::optional<std::string> KWTwitterEngine::enableUpdatesFor(const std::optional<std::string>& user) {
    return _userCall("POST", "friendships/create/%s.xml", user, 20, kResponseOneUser);
}

std::optional<std::string> KWTwitterEngine::disableUpdatesFor(const std::optional<std::string>& user) {
    return _userCall("POST", "friendships/destroy/%s.xml", user, 21, kResponseOneUser);
}

std::optional<std::string> KWTwitterEngine::enableNotificationsFor(const std::optional<std::string>& user) {
    return _userCall("POST", "notifications/follow/%s.xml", user, 31, kResponseOneUser);
}

std::optional<std::string> KWTwitterEngine::disableNotificationsFor(const std::optional<std::string>& user) {
    return _userCall("POST", "notifications/leave/%s.xml", user, 32, kResponseOneUser);
}

std::optional<std::string> KWTwitterEngine::block(const std::optional<std::string>& user) {
    return _userCall("POST", "blocks/create/%s.xml", user, 33, kResponseOneUser);
}

std::optional<std::string> KWTwitterEngine::unblock(const std::optional<std::string>& user) {
    return _userCall("POST", "blocks/destroy/%s.xml", user, 34, kResponseOneUser);
}

// The pairs of these two calls go in the form body: a POST's parameters never reach its URL, so
// a call that left them out of the body would send nothing.
std::optional<std::string> KWTwitterEngine::setLocation(const std::optional<std::string>& location) {
    // A missing location sends nothing, whereas an empty one that is present passes this test and
    // is sent as a value.
    if (!location)
        return std::nullopt;
    const Parameters params = {{"location", cutUTF16(*location, 30)}};
    return _sendRequestWithMethod("POST", "account/update_location.xml", params,
                                  _queryStringWithBase(std::nullopt, params, false), 24, kResponseOneUser);
}

std::optional<std::string>
KWTwitterEngine::setNotificationsDeliveryMethod(const std::optional<std::string>& method) {
    // A missing or empty method becomes "none", so this call has no early return and always goes
    // on to send a request.
    const Parameters params = {{"device", method && !method->empty() ? *method : std::string("none")}};
    return _sendRequestWithMethod("POST", "account/update_delivery_device.xml", params,
                                  _queryStringWithBase(std::nullopt, params, false), 25, kResponseOneUser);
}

std::optional<std::string> KWTwitterEngine::getDirectMessages(uint64_t sinceID, int page) {
    // Asks with no maxID and no count; _timeline leaves both pairs out.
    return getDirectMessages(sinceID, 0, page, 0);
}

std::optional<std::string> KWTwitterEngine::getDirectMessages(uint64_t sinceID, uint64_t maxID, int page,
                                                              int count) {
    return _timeline("direct_messages.xml", sinceID, maxID, page, count, 16, kResponseMessages);
}

std::optional<std::string> KWTwitterEngine::getSentDirectMessages(uint64_t sinceID, int page) {
    return getSentDirectMessages(sinceID, 0, page, 0);
}

std::optional<std::string> KWTwitterEngine::getSentDirectMessages(uint64_t sinceID, uint64_t maxID, int page,
                                                                  int count) {
    return _timeline("direct_messages/sent.xml", sinceID, maxID, page, count, 17, kResponseMessages);
}

std::optional<std::string> KWTwitterEngine::sendDirectMessage(const std::optional<std::string>& text,
                                                              const std::optional<std::string>& user) {
    // Both arguments are checked before either is dereferenced below.
    if (!text || !user)
        return std::nullopt;
    // Cut as given, without composing first.
    const Parameters params = {{"text", cutUTF16(*text, 140)}, {"user", *user}};
    // The recipient travels as a form field beside the text, so it is passed unescaped here, and
    // the path is the same for every user.
    return _sendRequestWithMethod("POST", "direct_messages/new.xml", params,
                                  _queryStringWithBase(std::nullopt, params, false), 18, kResponseOneMessage);
}

std::optional<std::string> KWTwitterEngine::deleteDirectMessage(uint64_t messageID) {
    return _sendRequestWithMethod("POST", "direct_messages/destroy/" + std::to_string(messageID) + ".xml", {},
                                  std::nullopt, 19, kResponseOneMessage);
}

std::optional<std::string> KWTwitterEngine::isUser(const std::optional<std::string>& userA,
                                                   const std::optional<std::string>& userB) {
    if (!userA || !userB)
        return std::nullopt;
    // Both names go as query parameters and their order is kept: the first argument is user_a, the
    // second user_b.
    return _sendRequestWithMethod("GET", "friendships/exists.xml", {{"user_a", *userA}, {"user_b", *userB}},
                                  std::nullopt, 22, kResponseMisc);
}

std::optional<std::string> KWTwitterEngine::getRateLimitStatus() {
    return _sendRequestWithMethod("GET", "account/rate_limit_status.xml", {}, std::nullopt, 26,
                                  kResponseMisc);
}

std::optional<std::string> KWTwitterEngine::testService() {
    return _sendRequestWithMethod("GET", "help/test.xml", {}, std::nullopt, 23, kResponseMisc);
}

std::optional<std::string> KWTwitterEngine::getDowntimeSchedule() {
    return _sendRequestWithMethod("GET", "help/downtime_schedule.xml", {}, std::nullopt, 23, kResponseMisc);
}

// The user is optional here: "friends/ids" gives "friends/ids/bob.xml" for bob and
// "friends/ids.xml" without a user. The request type is the same in both cases.
std::optional<std::string> KWTwitterEngine::_idList(const char* base, const std::optional<std::string>& user,
                                                    int64_t cursor, int requestType) {
    // An empty name is refused because it would yield "friends/ids/.xml", which is neither of the
    // two valid forms. Of the cursors only zero is refused; negative ones pass, such as -1, with
    // which Twitter's cursored lists begin.
    if (cursor == 0 || (user && user->empty()))
        return std::nullopt;
    const std::string path = std::string(base) + (user ? "/" + segment(*user) : std::string()) + ".xml";
    return _sendRequestWithMethod("GET", path, {{"cursor", std::to_string(cursor)}}, std::nullopt,
                                  requestType, kResponseSocialGraph);
}

std::optional<std::string> KWTwitterEngine::getFriendIDsFor(const std::optional<std::string>& user,
                                                            int64_t cursor) {
    return _idList("friends/ids", user, cursor, 36);
}

std::optional<std::string> KWTwitterEngine::getFollowerIDsFor(const std::optional<std::string>& user,
                                                              int64_t cursor) {
    return _idList("followers/ids", user, cursor, 37);
}

// Here the slot is at the very start of the format, so the user's segment comes first in the path:
// "bob/lists.xml".
std::optional<std::string> KWTwitterEngine::getListsForUser(const std::optional<std::string>& user) {
    return _userCall("GET", "%s/lists.xml", user, 38, kResponseUserLists);
}

namespace {

// The options' pairs that a list call sends, in a fixed order.
void addListOptions(KWTwitterEngine::Parameters& params, const KWTwitterEngine::ListOptions& options,
                    std::initializer_list<const char*> names) {
    // Walking the names rather than the options fixes the order and acts as a filter: an option
    // that is not named is silently ignored, and a named one that is absent adds no pair. New
    // pairs go after those already in params.
    for (const char* name : names)
        if (auto found = options.find(name); found != options.end())
            params.emplace_back(name, found->second);
}

} // namespace

std::optional<std::string> KWTwitterEngine::createListForUser(const std::optional<std::string>& user,
                                                              const std::optional<std::string>& name,
                                                              const ListOptions& options) {
    if (!user || !name) {
        platform::log("returning nil");
        return std::nullopt;
    }
    Parameters params = {{"name", *name}};
    // "name" is left out of the names on purpose of the argument above: it already supplies that
    // pair, so a "name" among the options cannot add a second one.
    addListOptions(params, options, {"mode", "description"});
    return _sendRequestWithMethod("POST", segment(*user) + "/lists.xml", params,
                                  _queryStringWithBase(std::nullopt, params, false), 39, kResponseUserLists);
}

std::optional<std::string> KWTwitterEngine::updateListForUser(const std::optional<std::string>& user,
                                                              uint64_t listID, const ListOptions& options) {
    // List ids start above zero as far as this call is concerned: 0 means "no list" and is refused
    // together with a missing user.
    if (!user || listID == 0) {
        platform::log("returning nil");
        return std::nullopt;
    }
    Parameters params;
    // Unlike in createListForUser, the name is an option here, so a list can be changed without
    // renaming it. With none of the three options present the request is still sent, without
    // fields.
    addListOptions(params, options, {"name", "mode", "description"});
    return _sendRequestWithMethod("POST", segment(*user) + "/lists/" + std::to_string(listID) + ".xml",
                                  params, _queryStringWithBase(std::nullopt, params, false), 39,
                                  kResponseUserLists);
}

std::optional<std::string> KWTwitterEngine::getListForUser(const std::optional<std::string>& user,
                                                           uint64_t listID) {
    if (!user || listID == 0) {
        platform::log("returning nil");
        return std::nullopt;
    }
    // The path equals that of updateListForUser, for example "bob/lists/42.xml"; only the HTTP
    // method separates reading from changing. Creating, updating and reading a list also share
    // request type 39 and the same response type, so neither value tells them apart.
    return _sendRequestWithMethod("GET", segment(*user) + "/lists/" + std::to_string(listID) + ".xml", {},
                                  std::nullopt, 39, kResponseUserLists);
}

std::optional<std::string> KWTwitterEngine::endUserSession() {
    // The path has no ".xml" ending, and kResponseNone is passed as the response type, unlike for
    // the other calls here.
    return _sendRequestWithMethod("GET", "account/end_session", {}, std::nullopt, 23, kResponseNone);
}
