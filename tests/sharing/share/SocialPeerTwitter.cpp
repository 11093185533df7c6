// The peer's Twitter REST catalogue: users, friendships, notifications, blocks, direct
// messages, account, help, id lists and lists, the xAuth exchange and picture downloads. Every
// call is checked as it arrives: an OAuth signature with the access token, or the user's basic
// credentials; form pairs of a POST must come in the body.

#include "tests/sharing/share/SocialPeer.h"

#include <httplib.h>
#include <openssl/evp.h>

namespace sharetest {
namespace {

// Builds the exact Authorization value that `apiHandler` compares against. The name and password
// pair is 19 bytes, so the encoder writes 28 characters and a terminating zero, well inside the
// 128-byte buffer. Longer credentials need the buffer checked again: 3 bytes become 4 characters,
// rounded up.
std::string basicCredentials() {
    const std::string pair = std::string(SocialPeer::kUserName) + ":" + SocialPeer::kUserPassword;
    unsigned char encoded[128] = {};
    EVP_EncodeBlock(encoded, reinterpret_cast<const unsigned char*>(pair.data()),
                    static_cast<int>(pair.size()));
    return "Basic " + std::string(reinterpret_cast<const char*>(encoded));
}

// The query and, for a form body, its pairs: the server reads both into one list.
SocialPeer::Received receivedOf(const httplib::Request& request) {
    // A map keeps one value per name, so when a name is repeated the last one read wins, both in
    // the record and in the signature check.
    std::map<std::string, std::string> fields;
    for (const auto& [name, value] : request.params)
        fields[name] = value;
    return SocialPeer::receivedFrom(request, std::move(fields));
}

// Answers 401. `challenge` adds the header that asks the client for basic credentials; a failed
// OAuth signature gets the bare 401.
void refuse(httplib::Response& response, bool challenge) {
    response.status = 401;
    if (challenge)
        response.set_header("WWW-Authenticate", "Basic realm=\"Twitter API\"");
    response.set_content("Could not authenticate you.", "text/plain");
}

// Only the first user carries a status, so a reader of this list meets both shapes.
const char* const kUsers =
    "<users type=\"array\"><user><id>1</id><screen_name>ann</screen_name><status><id>9</id>"
    "</status></user><user><id>2</id><screen_name>bob</screen_name></user></users>";
// The id and screen name match the `user_id` and `screen_name` that the xAuth answer gives.
const char* const kUser =
    "<user><id>12345</id><screen_name>walker</screen_name><protected>false</protected></user>";
const char* const kMessages =
    "<direct-messages type=\"array\"><direct_message><id>7</id><recipient><screen_name>ann"
    "</screen_name></recipient></direct_message></direct-messages>";
const char* const kMessage = "<direct_message><id>7</id><text>bye</text></direct_message>";
const char* const kIds = "<id_list><ids><id>4</id><id>5</id></ids><next_cursor>0</next_cursor></id_list>";
// The second list leaves out its user and mode, so a reader has to cope with both being absent.
const char* const kLists =
    "<lists_list><lists type=\"array\"><list><id>1</id><name>walks</name><user><id>12345</id>"
    "<screen_name>walker</screen_name></user><mode>public</mode></list><list><id>2</id>"
    "<name>runs</name></list></lists><next_cursor>0</next_cursor></lists_list>";
const char* const kList =
    "<list><id>3</id><name>hikes</name><mode>private</mode><user><id>12345</id></user></list>";

} // namespace

// Callers record and check the request first, so a hanging request is already among the received
// ones, and an override replaces only the answer to an accepted request.
void SocialPeer::answerWith(const std::string& path, httplib::Response& response, Reply fallback) {
    bool hangs = false;
    {
        std::lock_guard lock(m_mutex);
        // Indexing adds a false entry for a path not seen before, so this lookup writes to the map
        // and needs the lock.
        hangs = m_hanging[path];
    }
    if (hangs) {
        std::unique_lock lock(m_mutex);
        // The wait gives up the mutex while it sleeps, so other requests can still be recorded.
        // One flag serves all paths: once it is set, every waiting request goes on and later ones
        // do not stop here.
        m_released.wait(lock, [this] { return m_releasedFlag; });
    }
    // Taken after the wait, so an override set while the request was hanging still decides its
    // answer.
    Reply reply = takeOverride(path).value_or(std::move(fallback));
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

// Each route gets its own handler holding a copy of `good`. The handler also keeps `this`, so it
// must not run after the peer is gone.
SocialPeer::Handler SocialPeer::apiHandler(Reply good) {
    return [this, good](const httplib::Request& request, httplib::Response& response) {
        Received got = receivedOf(request);
        bool accepted = false;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        const bool basic = got.authorization.rfind("Basic ", 0) == 0;
        if (basic) {
            accepted = got.authorization == basicCredentials();
        } else if (!got.authorization.empty()) {
            std::map<std::string, std::string> oauth;
            // The address as sent, escapes and all: the signer saw it so.
            const std::string sent = address() + request.target.substr(0, request.target.find('?'));
            // The address is cut at the question mark, so `/1/users/show.xml?screen_name=ann` is
            // checked as `/1/users/show.xml`, with `screen_name` passed among the fields instead.
            got.signatureValid = verifySignature(request.method, sent, got.authorization, got.fields,
                                                 m_consumerKey, m_consumerSecret, kAccessSecret, &oauth);
            // A valid signature is not enough: the token must be the access token too. A missing
            // token reads as empty and fails the comparison.
            accepted = got.signatureValid && oauth["oauth_token"] == kAccessToken;
        }
        // A POST's pairs belong in its body; one that puts them in the address is refused.
        if (request.method == "POST" && request.target.find('?') != std::string::npos)
            accepted = false;
        // Recorded before the verdict, so refused calls show up as well. A POST refused for its
        // query may still be recorded with a valid signature.
        record(got);
        if (!accepted) {
            refuse(response, got.authorization.empty() || basic);
            return;
        }
        answerWith(request.path, response, good);
    };
}

// Returns false before recording anything, so the caller can try another form of the step without
// the request being listed twice.
bool SocialPeer::answerXAuth(const httplib::Request& request, httplib::Response& response) {
    if (!request.has_param("x_auth_mode"))
        return false;
    Received got = receivedOf(request);
    std::map<std::string, std::string> oauth;
    // There is no token yet at this step, so the token secret in the signing key is empty. For the
    // same reason an `oauth_token` in the header gets the request refused.
    got.signatureValid = verifySignature(request.method, address() + request.path, got.authorization,
                                         got.fields, m_consumerKey, m_consumerSecret, "", &oauth);
    const bool accepted =
        got.signatureValid && !oauth.count("oauth_token") && request.target.find('?') == std::string::npos &&
        got.fields["x_auth_mode"] == "client_auth" && got.fields["x_auth_username"] == kUserName &&
        got.fields["x_auth_password"] == kUserPassword;
    return grantAccess(request, std::move(got), accepted, "&user_id=12345&screen_name=walker", response);
}

// Recognised by the handle's name in the raw header, before any checking; a request without it
// returns false unrecorded. The signature uses the secret of the token being renewed, and the
// answer hands out that same token and secret again.
bool SocialPeer::answerRenewal(const httplib::Request& request, httplib::Response& response) {
    Received got = receivedOf(request);
    if (got.authorization.find("oauth_session_handle") == std::string::npos)
        return false;
    std::map<std::string, std::string> oauth;
    got.signatureValid = verifySignature(request.method, address() + request.path, got.authorization,
                                         got.fields, m_consumerKey, m_consumerSecret, kAccessSecret, &oauth);
    const bool accepted = got.signatureValid && oauth["oauth_token"] == kAccessToken &&
                          oauth["oauth_session_handle"] == kSessionHandle;
    return grantAccess(request, std::move(got), accepted,
                       std::string("&oauth_session_handle=") + kSessionHandle + "&oauth_token_renewable=true",
                       response);
}

// `more` is appended as it stands, so it must begin with `&` and be form-encoded already. Returns
// true even on refusal, because the response is filled in by then.
bool SocialPeer::grantAccess(const httplib::Request& request, Received got, bool accepted,
                             const std::string& more, httplib::Response& response) {
    record(std::move(got));
    if (!accepted) {
        refuse(response, false);
        return true;
    }
    answerWith(request.path, response,
               Reply{200, std::string("oauth_token=") + kAccessToken +
                              "&oauth_token_secret=" + kAccessSecret + more});
    return true;
}

void SocialPeer::addTwitterCatalogue() {
    // Overrides and hangs go by the request's actual path, not the route's pattern: one set for
    // `/1/statuses/friends/ann.xml` leaves `/1/statuses/friends.xml` alone.
    auto xml = [this](const char* body) { return apiHandler(Reply{200, body, "application/xml"}); };
    m_server->Get(R"(/1/statuses/(featured|followers|friends(/[^/]+)?)\.xml)", xml(kUsers));
    m_server->Get("/1/users/lookup.xml", xml(kUsers));
    m_server->Get("/1/users/show.xml", xml(kUser));
    m_server->Post(
        R"(/1/(friendships/(create|destroy)|notifications/(follow|leave)|blocks/(create|destroy))/[^/]+\.xml)",
        xml(kUser));
    m_server->Post(R"(/1/account/update_(location|delivery_device)\.xml)", xml(kUser));
    m_server->Get("/1/direct_messages/sent.xml", xml(kMessages));
    m_server->Post(R"(/1/direct_messages/destroy/[0-9]+\.xml)", xml(kMessage));
    m_server->Get("/1/friendships/exists.xml", xml("<friends>true</friends>"));
    m_server->Get("/1/help/test.xml", xml("<ok>true</ok>"));
    m_server->Get(
        "/1/help/downtime_schedule.xml",
        xml("<hash><error>No downtime is planned.</error><request>/1/help/downtime_schedule.xml</request>"
            "</hash>"));
    m_server->Get("/1/account/end_session", xml("<hash><error>Logged out.</error></hash>"));
    m_server->Get(R"(/1/followers/ids(/[^/]+)?\.xml)", xml(kIds));
    m_server->Get(R"(/1/[^/]+/lists\.xml)", xml(kLists));
    m_server->Get(R"(/1/[^/]+/lists/[0-9]+\.xml)", xml(kList));
    // The id is optional, so `/1/walker/lists.xml` and `/1/walker/lists/3.xml` get the same
    // answer.
    m_server->Post(R"(/1/[^/]+/lists(/[0-9]+)?\.xml)", xml(kList));
    // A signed multipart upload: the form fields stay out of the signature; the server's reader
    // takes the body only with its closing delimiter.
    m_server->Post("/1/account/update_profile_background_image.xml", [this](const httplib::Request& request,
                                                                            httplib::Response& response) {
        Received got = receivedOf(request);
        for (const auto& [name, part] : request.files) {
            // A part with a file name is recorded as name, colon and content: `bg.png` holding
            // `abc` becomes `bg.png:abc`. Its content type goes under the field's name plus
            // `.type`.
            got.fields[name] = part.filename.empty() ? part.content : part.filename + ":" + part.content;
            if (!part.content_type.empty())
                got.fields[name + ".type"] = part.content_type;
        }
        std::map<std::string, std::string> oauth;
        // The empty braces keep the recorded fields out of the check; passing `got.fields` here
        // would make a correctly signed upload fail.
        got.signatureValid = verifySignature(request.method, address() + request.path, got.authorization, {},
                                             m_consumerKey, m_consumerSecret, kAccessSecret, &oauth);
        // The upload must also bring an `image` field; without it even a well-signed request is
        // answered 401.
        const bool accepted =
            got.signatureValid && oauth["oauth_token"] == kAccessToken && got.fields.count("image");
        record(got);
        if (!accepted) {
            refuse(response, false);
            return;
        }
        answerWith(request.path, response, Reply{200, kUser, "application/xml"});
    });
    // Pictures are public: no signature, and nothing there until a test puts one.
    m_server->Get(R"(/images/.+)", [this](const httplib::Request& request, httplib::Response& response) {
        record(receivedOf(request));
        // A test's picture comes in as an override for this exact path; the 404 is only the
        // fallback.
        answerWith(request.path, response, Reply{404, "<html><body>Not found</body></html>", "text/html"});
    });
}

} // namespace sharetest
