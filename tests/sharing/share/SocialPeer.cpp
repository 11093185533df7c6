/*
 * Runs an HTTP server on the loopback address that plays the Twitter and Facebook endpoints, so
 * that a client's requests can be checked and inspected. The constructor registers the handlers,
 * binds the port and starts the serving thread; the destructor releases held requests, stops the
 * server and joins. A signed request has its HMAC-SHA1 signature recomputed from the URL, the
 * OAuth header and the form fields, and gets a 401 if it does not match. The handlers written here
 * record a request before they answer it, accepted or not. The record and the table of overridden
 * replies are shared between the server's threads and the test, so both are reached under m_mutex.
 */
#include "tests/sharing/share/SocialPeer.h"

#include "platform/device/tools/PeerPort.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <thread>
#include <utility>

namespace sharetest {
namespace {

// Leaves letters, digits and - . _ ~ as they are and turns any other byte into % and two
// upper-case hex digits, so a space becomes %20. The case matters, because the result enters the
// signature text byte for byte. The buffer holds those three characters and the terminator.
std::string percentEncode(const std::string& text) {
    std::string out;
    char buffer[4];
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buffer, sizeof(buffer), "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

// Reverses percentEncode. A % without two hex digits after it is copied through unchanged, and so
// is a plus sign, which does not become a space here.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The digits are checked first because std::stoi throws when it finds none. With %41 at
        // the very end of the text, i + 2 is still the index of the last character, so the escape
        // is decoded.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits a form body at & and then at the first =, and decodes only afterwards, so that an encoded
// & or = inside a value does not split it. For example, a=1%262&b gives (a, 1&2) and (b, empty).
// Order and repeated names are kept.
std::vector<std::pair<std::string, std::string>> formPairs(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        const size_t equals = piece.find('=');
        out.emplace_back(percentDecode(piece.substr(0, equals)),
                         equals == std::string::npos ? std::string()
                                                     : percentDecode(piece.substr(equals + 1)));
        start = end + 1;
    }
    return out;
}

// Reads name="value" pairs from an Authorization header of the OAuth scheme; another scheme gives
// an empty map. Parsing stops at the first malformed pair and keeps what was read before it, and a
// repeated name keeps its last value.
std::map<std::string, std::string> headerFields(const std::string& authorization) {
    std::map<std::string, std::string> out;
    if (authorization.rfind("OAuth ", 0) != 0)
        return out;
    std::string rest = authorization.substr(6);
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == ','))
            ++i;
        // The character after the = must be the opening quote. The value therefore starts at
        // equals + 2 and runs up to the closing quote, which gives it a length of close - equals -
        // 2.
        const size_t equals = rest.find('=', i);
        if (equals == std::string::npos || equals + 1 >= rest.size() || rest[equals + 1] != '"')
            break;
        const size_t close = rest.find('"', equals + 2);
        if (close == std::string::npos)
            break;
        out[rest.substr(i, equals - i)] = percentDecode(rest.substr(equals + 2, close - equals - 2));
        i = close + 1;
    }
    return out;
}

} // namespace

// Members are filled by position, so the order here must follow the declaration of Received. The
// flag starts out false, and the handlers that check a signature set it afterwards.
SocialPeer::Received SocialPeer::receivedFrom(const httplib::Request& request,
                                              std::map<std::string, std::string> fields) {
    return SocialPeer::Received{request.method,
                                request.path,
                                request.target,
                                request.get_header_value("Authorization"),
                                request.get_header_value("Content-Type"),
                                request.body,
                                false,
                                std::move(fields)};
}

// Recomputes the OAuth 1.0 HMAC-SHA1 signature and compares it with the one in the header. The url
// must come without a query; parameters from a form or query go in extraParams, because they are
// signed too. An empty tokenSecret suits the step where the client has no token yet.
bool SocialPeer::verifySignature(const std::string& method, const std::string& url,
                                 const std::string& authorization,
                                 const std::map<std::string, std::string>& extraParams,
                                 const std::string& consumerKey, const std::string& consumerSecret,
                                 const std::string& tokenSecret,
                                 std::map<std::string, std::string>* oauthFields) {
    std::map<std::string, std::string> fields = headerFields(authorization);
    // Copied before any check, so the caller sees the header's fields even when the result is
    // false. It also comes before the [] lookups below, which add empty entries for names that are
    // absent.
    if (oauthFields)
        *oauthFields = fields;
    if (fields["oauth_consumer_key"] != consumerKey || fields["oauth_signature_method"] != "HMAC-SHA1" ||
        fields["oauth_nonce"].empty() || fields["oauth_timestamp"].empty() ||
        fields.count("oauth_signature") == 0)
        return false;
    std::vector<std::string> pairs;
    // The signature cannot cover itself, and OAuth leaves realm out as well. Names and values are
    // encoded before sorting, because the order is defined on the encoded text.
    for (const auto& [name, value] : fields)
        if (name != "realm" && name != "oauth_signature")
            pairs.push_back(percentEncode(name) + "=" + percentEncode(value));
    // A list rather than a map, so a name that occurs both in the header and in the parameters
    // contributes both of its pairs.
    for (const auto& [name, value] : extraParams)
        pairs.push_back(percentEncode(name) + "=" + percentEncode(value));
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const std::string& pair : pairs)
        joined += (joined.empty() ? "" : "&") + pair;
    // The joined pairs are encoded a second time as a whole: a value "a b" is a%20b in its pair
    // and a%2520b in the base text, while the = and & between pairs become %3D and %26.
    const std::string base = method + "&" + percentEncode(url) + "&" + percentEncode(joined);
    // The & stays even when the token secret is empty, so the key of the first step ends in &.
    const std::string key = percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest, &length);
    // A SHA-1 digest has 20 bytes, which makes 28 Base64 characters and a terminator, well inside
    // the buffer. The header's value was already percent-decoded by headerFields, so the two
    // compare as plain Base64.
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return fields["oauth_signature"] == reinterpret_cast<const char*>(encoded);
}

SocialPeer::SocialPeer(std::string consumerKey, std::string consumerSecret, int port)
    : m_consumerKey(std::move(consumerKey)), m_consumerSecret(std::move(consumerSecret)),
      m_server(std::make_unique<httplib::Server>()) {
    // Fields come back only for a URL-encoded body, and a repeated name keeps its last value. Any
    // other body gives an empty map and so adds nothing to the signature.
    auto form = [](const httplib::Request& request) {
        std::map<std::string, std::string> out;
        if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            for (auto& [name, value] : formPairs(request.body))
                out[name] = value;
        return out;
    };
    auto base = [this](const httplib::Request& request) { return address() + request.path; };
    auto answer = [this](const std::string& path, httplib::Response& response, Reply fallback) {
        answerWith(path, response, std::move(fallback));
    };
    // Builds a handler for one signed step: verify with the given token secret, run the step's own
    // check, record, then reply. The captures are copies because the handler outlives this
    // constructor call.
    auto twitterStep = [this, form, base, answer](const std::string& tokenSecret, auto check, Reply good) {
        return [this, form, base, answer, tokenSecret, check, good](const httplib::Request& request,
                                                                    httplib::Response& response) {
            Received got = receivedFrom(request, form(request));
            std::map<std::string, std::string> oauth;
            got.signatureValid = verifySignature(request.method, base(request), got.authorization, got.fields,
                                                 m_consumerKey, m_consumerSecret, tokenSecret, &oauth);
            // The check runs only after a valid signature, so it can rely on the header's fields
            // being the signed ones.
            const bool accepted = got.signatureValid && check(got, oauth);
            // Recording before replying means that a client holding its answer can already find
            // the request in received().
            record(got);
            if (!accepted) {
                response.status = 401;
                response.set_content("Invalid signature or token", "text/plain");
                return;
            }
            answer(request.path, response, good);
        };
    };
    m_server->Post(
        "/oauth/request_token",
        twitterStep(
            "",
            [](const Received& got, std::map<std::string, std::string>& oauth) {
                // The callback has to be in the form body, since got.fields does not hold the
                // header's fields. A request that already carries a token is refused at this step.
                return !got.fields.count("oauth_callback") ? false : oauth.count("oauth_token") == 0;
            },
            Reply{200, std::string("oauth_token=") + kRequestToken + "&oauth_token_secret=" + kRequestSecret +
                           "&oauth_callback_confirmed=true"}));
    // The exchange is signed with the request token's secret. The token itself is looked for in
    // the header and the verifier in the form body.
    auto accessStep = twitterStep(
        kRequestSecret,
        [](const Received& got, std::map<std::string, std::string>& oauth) {
            auto verifier = got.fields.find("oauth_verifier");
            return oauth["oauth_token"] == kRequestToken && verifier != got.fields.end() &&
                   verifier->second == kVerifier;
        },
        Reply{200, std::string("oauth_token=") + kAccessToken + "&oauth_token_secret=" + kAccessSecret +
                       "&user_id=12345&screen_name=walker"});
    // The three kinds of exchange share one path. They are tried in order, and accessStep runs
    // only when both earlier ones return false.
    m_server->Post("/oauth/access_token",
                   [this, accessStep](const httplib::Request& request, httplib::Response& response) {
                       if (!answerXAuth(request, response) && !answerRenewal(request, response))
                           accessStep(request, response);
                   });
    m_server->Post(
        "/1/statuses/update.xml",
        twitterStep(
            kAccessSecret,
            [](const Received& got, std::map<std::string, std::string>& oauth) {
                return oauth["oauth_token"] == kAccessToken && got.fields.count("status");
            },
            Reply{200,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status><created_at>Thu Mar 05 "
                  "10:00:00 +0000 2026</created_at><id>4711</id><text>posted</text><user><id>12345</"
                  "id><screen_name>walker</screen_name></user></status>",
                  "application/xml"}));
    // Timelines, favourites and single statuses, signed with the access token; GET parameters
    // travel in the query and so enter the signature.
    auto apiCall = [this](const char* reply) { return apiHandler(Reply{200, reply, "application/xml"}); };
    static const char* const kStatuses =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<statuses type=\"array\"><status><created_at>Thu Mar 05 "
        "10:00:00 +0000 2026</created_at><id>4711</id><text>one</text></status><status><created_at>Wed Mar "
        "04 "
        "09:00:00 +0000 2026</created_at><id>4710</id><text>two</text></status></statuses>";
    static const char* const kStatus =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status><created_at>Thu Mar 05 10:00:00 +0000 "
        "2026</created_at><id>4711</id><text>one</text></status>";
    // Before the wider patterns below, which would take these paths too.
    addTwitterCatalogue();
    // Must be registered before the general statuses pattern further down. The server takes the
    // first pattern that matches, and /1/statuses/show/4711.xml fits both, so in the other order a
    // list would come back instead of a single status.
    m_server->Get(R"(/1/statuses/show/[0-9]+\.xml)", apiCall(kStatus));
    m_server->Get(
        R"(/1/(users/show/[^/]+|account/verify_credentials)\.xml)",
        apiCall("<user><id>12345</id><screen_name>walker</screen_name><protected>false</protected></user>"));
    m_server->Get(
        "/1/direct_messages.xml",
        apiCall("<direct-messages><direct_message><id>1</id><sender><screen_name>ann</screen_name></sender>"
                "</direct_message><direct_message><id>2</id></direct_message></direct-messages>"));
    m_server->Post("/1/direct_messages/new.xml", apiCall("<direct_message><id>3</id></direct_message>"));
    m_server->Get(
        "/1/account/rate_limit_status.xml",
        apiCall("<hash><remaining_hits>147</remaining_hits><hourly_limit>150</hourly_limit></hash>"));
    m_server->Get(
        R"(/1/friends/ids(/[^/]+)?\.xml)",
        apiCall("<id_list><ids><id>1</id><id>2</id><id>3</id></ids><next_cursor>0</next_cursor></id_list>"));
    // The repeated group may be absent or occur several times, so this takes /1/favorites.xml as
    // well as /1/statuses/user_timeline/walker.xml. A narrower GET pattern under these two folders
    // has to be registered above it.
    m_server->Get(R"(/1/(statuses|favorites)(/[^/]+)*\.xml)", apiCall(kStatuses));
    m_server->Post(R"(/1/(statuses/(destroy|retweet)|favorites/(create|destroy))/[0-9]+\.xml)",
                   apiCall(kStatus));
    // A signed multipart upload: the form fields stay out of the signature, the image must
    // arrive whole.
    m_server->Post(
        "/1/account/update_profile_image.xml",
        [this, base, answer](const httplib::Request& request, httplib::Response& response) {
            Received got = receivedFrom(request, {});
            // A part with a file name is stored as name:content, for example me.png:DATA, so a
            // test can check both at once. A plain part is stored as its content alone.
            for (const auto& [name, part] : request.files)
                got.fields[name] = part.filename.empty() ? part.content : part.filename + ":" + part.content;
            std::map<std::string, std::string> oauth;
            // An empty map is passed instead of got.fields, because OAuth signs form parameters
            // only when the body is URL-encoded. Passing the parts would make a correctly signed
            // upload fail.
            got.signatureValid = verifySignature(request.method, base(request), got.authorization, {},
                                                 m_consumerKey, m_consumerSecret, kAccessSecret, &oauth);
            const bool accepted = got.signatureValid && oauth["oauth_token"] == kAccessToken &&
                                  got.contentType.rfind("multipart/form-data; boundary=", 0) == 0 &&
                                  got.fields.count("image");
            record(got);
            if (!accepted) {
                response.status = 401;
                response.set_content("oauth_problem=signature_invalid", "text/plain");
                return;
            }
            answer(request.path, response,
                   Reply{200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user><id>12345</id></user>",
                         "application/xml"});
        });
    m_server->Post(
        "/graph/me/feed", [this, answer](const httplib::Request& request, httplib::Response& response) {
            // Access here rests on the access_token field of the body. No signature is checked, so
            // the recorded flag stays false.
            Received got = receivedFrom(request, {});
            // The server's own multipart reader answers 400 by itself to a body without its
            // closing delimiter; whatever arrives here was read whole.
            const bool multipart = got.contentType.rfind("multipart/form-data; boundary=", 0) == 0;
            for (const auto& [name, part] : request.files)
                got.fields[name] = part.content;
            // record takes its own copy, so the [] lookup of access_token below cannot add an
            // empty field to what the test sees.
            record(got);
            // The form of the body is judged before the token, so a request that is wrong in both
            // ways gets the malformed-body error and not code 190.
            if (!multipart || got.fields.empty()) {
                response.status = 400;
                response.set_content("{\"error\":{\"message\":\"malformed multipart body\"}}",
                                     "application/json");
                return;
            }
            if (got.fields["access_token"] != kFacebookToken) {
                response.status = 400;
                response.set_content("{\"error\":{\"message\":\"Invalid OAuth access token.\",\"code\":190}}",
                                     "application/json");
                return;
            }
            answer(request.path, response, Reply{200, "{\"id\":\"12345_67890\"}", "application/json"});
        });
    m_server->Get("/graph/me/apprequestformerrecipients", [this, answer](const httplib::Request& request,
                                                                         httplib::Response& response) {
        // Built by hand with an empty authorization and content type. The query's parameters are
        // recorded but not checked, so a test has to inspect them through received().
        Received got{request.method, request.path, request.target, "", "", request.body, false, {}};
        for (auto& [name, value] : request.params)
            got.fields[name] = value;
        record(got);
        // One recipient_id is a JSON string and the other a number, so the reply covers both forms
        // a client may have to read.
        answer(
            request.path, response,
            Reply{200, "{\"data\":[{\"recipient_id\":\"111\"},{\"recipient_id\":222}]}", "application/json"});
    });
    // The dialog pages: a page per action the client opens, any other action unknown.
    m_server->Get(
        R"(/dialog/(\w+))", [this, answer](const httplib::Request& request, httplib::Response& response) {
            Received got{request.method, request.path, request.target, "", "", request.body, false, {}};
            for (auto& [name, value] : request.params)
                got.fields[name] = value;
            record(got);
            // Built once, on the first dialog request, and constant afterwards, so the server's
            // threads can read it without the lock.
            static const std::map<std::string, std::string> kPages{
                {"/dialog/oauth", "Log in to use your Facebook account with Zirezudiz. Email or phone, "
                                  "password. [Log in]"},
                {"/dialog/feed", "Post to your wall. [Share] [Cancel]"},
                {"/dialog/apprequests", "Send a request to your friends. [Send] [Cancel]"},
            };
            const auto page = kPages.find(request.path);
            // An unknown action has been recorded by now, but it leaves with a 404 before answer
            // is reached.
            if (page == kPages.end()) {
                response.status = 404;
                response.set_content("{\"error\":{\"message\":\"Unknown dialog\"}}", "application/json");
                return;
            }
            answer(request.path, response,
                   Reply{200, "<html><body><h1>Facebook</h1><p>" + page->second + "</p></body></html>",
                         "text/html"});
        });
    // The token returned is the usual one with -extended added, so a test can tell a renewed token
    // from the first.
    m_server->Get("/method/auth.extendSSOAccessToken", [this, answer](const httplib::Request& request,
                                                                      httplib::Response& response) {
        Received got{request.method, request.path, request.target, "", "", request.body, false, {}};
        for (auto& [name, value] : request.params)
            got.fields[name] = value;
        record(got);
        answer(request.path, response,
               Reply{200,
                     std::string("{\"access_token\":\"") + kFacebookToken +
                         "-extended\",\"expires_at\":1893456000}",
                     "application/json"});
    });
    // Binding happens here and not on the new thread, so the port is settled before anyone can
    // call address(). On failure the message is kept in m_bindError and m_port is not assigned.
    if (auto bound = platform::bindLoopbackPort(*m_server, port))
        m_port = *bound;
    else
        m_bindError = bound.error().message;
    // listen_after_bind blocks while it serves, so it needs a thread of its own. It starts after
    // all the handlers are registered, because the serving threads read those tables.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop() that comes before the server listens is lost, and the join would wait for ever.
    while (m_port > 0 && !m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: release() wakes whatever waits on m_released, stop() ends the listening, and
// only then can the join return. A handler still held would keep the server's thread from
// finishing.
SocialPeer::~SocialPeer() {
    release();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Has no trailing slash, because request paths begin with one and are appended directly.
std::string SocialPeer::address() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

// Lasts for the life of the peer; a second call for the same path replaces the first.
void SocialPeer::override(const std::string& path, Reply reply) {
    std::lock_guard lock(m_mutex);
    m_overrides[path] = std::move(reply);
}

// Holds one reply per path, not a queue: a second call before the first reply is used replaces it.
void SocialPeer::overrideOnce(const std::string& path, Reply reply) {
    std::lock_guard lock(m_mutex);
    m_onceOverrides[path] = std::move(reply);
}

// Also resets the released flag, so a path can be held again after an earlier release().
void SocialPeer::hang(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_hanging[path] = true;
    m_releasedFlag = false;
}

// Frees all held paths together. The flag changes under the lock, so a waiter cannot miss it
// between its test and its sleep; the notification comes after unlocking, so woken threads can
// take the mutex at once.
void SocialPeer::release() {
    {
        std::lock_guard lock(m_mutex);
        m_releasedFlag = true;
        m_hanging.clear();
    }
    m_released.notify_all();
}

// A one-time reply goes before a lasting one and is used up. With both set for a path, the first
// call returns the one-time reply and later calls the lasting one; with neither, the result is
// empty and the caller's own reply can stand.
std::optional<SocialPeer::Reply> SocialPeer::takeOverride(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (auto once = m_onceOverrides.find(path); once != m_onceOverrides.end()) {
        // Moved out before the erase, which destroys the entry.
        Reply reply = std::move(once->second);
        m_onceOverrides.erase(once);
        return reply;
    }
    auto found = m_overrides.find(path);
    if (found == m_overrides.end())
        return std::nullopt;
    return found->second;
}

void SocialPeer::record(Received received) {
    std::lock_guard lock(m_mutex);
    m_received.push_back(std::move(received));
}

// Returns a copy, so the test can walk through it while further requests are being recorded.
std::vector<SocialPeer::Received> SocialPeer::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

// Compares the path without its query and includes requests that were refused, so a retry after a
// 401 counts as two.
size_t SocialPeer::count(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_received.begin(), m_received.end(),
                                             [&](const Received& r) { return r.path == path; }));
}

} // namespace sharetest
