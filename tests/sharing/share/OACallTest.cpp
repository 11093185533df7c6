/*
 * Exercises the OAuth client code end to end against a local peer that checks signatures and can
 * be told what to reply. The checks climb in layers: problem codes and multipart bodies need no
 * network, then single calls and fetches, then token storage, then the token manager that drives
 * sign-in, queueing and renewal. Two fixtures act as the delegate of what they test and only
 * record what they are told, so a test starts a request, spins the run loop until something is
 * recorded, and then compares records with what the peer received. Where a test claims that
 * something happens once or not at all, it drains the remaining transfers before counting.
 */
#include "sharing/oauth/OACall.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "sharing/oauth/OAParameterAdditions.h"
#include "sharing/oauth/OAProblem.h"
#include "sharing/oauth/OATokenManager.h"
#include "tests/sharing/share/ShareTestSupport.h"
#include "tests/sharing/share/SocialPeer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace sharetest {
namespace {

// Lets every transfer end and delivers what it left, to show nothing more arrives.
void drain() {
    // The order matters: transfers have to be over before the loop runs, or a late delivery would
    // arrive after the caller has already compared its counts.
    platform::URLConnection::waitForPendingConnections(30.0);
    platform::RunLoop::main().runFor(0.0);
}

// The expected numbers are positions in the list of known problems, 0 for
// signature_method_rejected up to 9 for token_not_renewable. The name must match the whole key and
// the value is case-sensitive, so "xoauth_problem" and "Nonce_used" find nothing, and
// oauth_problem_advice is not taken for oauth_problem.
TEST(OAProblemTest, readsTheProblemCodeOfAReplyBody) {
    struct Case {
        const char* body;
        std::optional<int> code;
    };
    const Case cases[] = {
        {"oauth_problem=signature_method_rejected", 0},
        {"oauth_problem=token_not_renewable", 9},
        {"x=1&oauth_problem=nonce_used&oauth_problem=token_expired", 6}, // the first one counts
        {"oauth_problem_advice=renew&oauth_problem=token_expired", 8},
        {"oauth_problem=bogus", std::nullopt},
        {"oauth_problem=", std::nullopt},
        {"xoauth_problem=nonce_used", std::nullopt},
        {"oauth_problem=Nonce_used", std::nullopt},
        {"", std::nullopt},
        {"Invalid signature or token", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::optional<OAProblem> problem = OAProblem::problemWithResponseBody(c.body);
        // Stops on a mismatch, because the code below is read from the problem and from the
        // expected value without a further check of the latter.
        ASSERT_EQ(problem.has_value(), c.code.has_value());
        if (problem) {
            EXPECT_EQ(problem->code(), *c.code);
        }
    }
}

TEST(OAProblemTest, namedProblemsMatchTheirCodesAndTexts) {
    // Listed in code order, since the loop takes the index as the expected code: TokenExpired is
    // at index 8 and must report 8. A problem added in the middle shifts the codes after it.
    const OAProblem named[] = {
        OAProblem::SignatureMethodRejected(),
        OAProblem::ParameterAbsent(),
        OAProblem::VersionRejected(),
        OAProblem::ConsumerKeyUnknown(),
        OAProblem::TokenRejected(),
        OAProblem::SignatureInvalid(),
        OAProblem::NonceUsed(),
        OAProblem::TimestampRefused(),
        OAProblem::TokenExpired(),
        OAProblem::TokenNotRenewable(),
    };
    // Equal sizes keep the index into the list of valid problems in range, and make a problem
    // added on one side only show up here.
    ASSERT_EQ(OAProblem::validProblems().size(), std::size(named));
    for (size_t i = 0; i < std::size(named); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(named[i].code(), static_cast<int>(i));
        EXPECT_TRUE(named[i].isEqualToString(OAProblem::validProblems()[i]));
        // Building a problem from its own text must lead back to an equal one, so text and code
        // stay a one-to-one pair.
        EXPECT_EQ(OAProblem::initWithProblem(named[i].problem()), named[i]);
    }
    EXPECT_FALSE(OAProblem::TokenExpired().isEqualToProblem(OAProblem::TokenRejected()));
    EXPECT_EQ(OAProblem::TokenExpired().description(), "OAuth Problem: token_expired");
}

// A request with form fields becomes multipart once a file is attached: the fields set earlier
// move into parts of the same body. Fields therefore have to be set first and the file attached
// afterwards, as here.
TEST(OAAttachmentTest, multipartBodyHoldsTheFieldsAndTheFileAndEndsWithTheClosingDelimiter) {
    sharenet::URLRequest request("http://127.0.0.1:1/up");
    request.HTTPMethod = "POST";
    setParameters(request, {{"title", "a b&c"}, {"caf\xC3\xA9", "1"}});
    // The length is given because the data holds a zero byte: 1 + 3 + 2 + 1 + 1 makes 8 bytes,
    // while a plain literal would end after the line feed and lose two of them.
    attachFileWithName(request, "image", "me.png", "image/png", std::string("\x89PNG\r\n\0x", 8));
    const auto type = request.valueForHTTPHeaderField("Content-Type");
    ASSERT_TRUE(type);
    EXPECT_EQ(*type, "multipart/form-data; boundary=-----------------------------------0xCoCoaouTHeBouNDaRy");
    EXPECT_TRUE(isMultipart(request));
    // Reading parameters back works on form bodies only; a multipart body gives none rather than a
    // wrong split at "&" and "=".
    EXPECT_FALSE(parameters(request).has_value());
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Length"), std::to_string(request.HTTPBody.size()));
    // Some readers (the peer's among them) want the line break after the closing delimiter.
    const std::string closing = "\r\n-------------------------------------0xCoCoaouTHeBouNDaRy--\r\n";
    // Without this check a body shorter than the delimiter would make the unsigned subtraction
    // below wrap around to a huge offset.
    ASSERT_GE(request.HTTPBody.size(), closing.size());
    EXPECT_EQ(request.HTTPBody.substr(request.HTTPBody.size() - closing.size()), closing);
    // Names and values are treated differently: the part's name is percent-encoded, the "é"
    // becoming %C3%A9, while the value "a b&c" goes in raw, since the delimiters and not "&"
    // separate multipart fields.
    EXPECT_NE(request.HTTPBody.find("name=\"caf%C3%A9\"\r\n\r\n1\r\n"), std::string::npos);
    EXPECT_NE(request.HTTPBody.find("name=\"title\"\r\n\r\na b&c\r\n"), std::string::npos);
    EXPECT_NE(request.HTTPBody.find("name=\"image\"; filename=\"me.png\"\r\nContent-Type: image/png\r\n\r\n"),
              std::string::npos);
}

// The fixture is its own call delegate. The problem callback, the error callback and the finish
// callback all raise the same counter, so a value of 1 proves that exactly one of the three ran,
// and the other members tell which.
class OACallTest : public ShareTest, public OACallDelegate {
protected:
    void callFailedWithProblem(OACall&, const OAProblem& problem) override {
        ++outcomes;
        failedProblem = problem;
    }
    // The error pointer may be null: it is set when the exchange itself broke and null when a
    // reply came back that was a failure without a known problem. Only its presence is kept, as
    // the pointer is not used after the callback.
    void callFailedWithError(OACall&, const platform::Error* error) override {
        ++outcomes;
        failedWithError = true;
        errorGiven = error != nullptr;
    }
    // The callback holds a pointer to the fixture, so a call using it must not deliver after the
    // test has ended.
    OACall::FinishCallback finished() {
        return [this](OACall&, const std::string& text) {
            ++outcomes;
            body = text;
        };
    }
    // Returns at the first outcome, which is too early to notice a second one; tests that claim a
    // single outcome drain before they compare the counter.
    bool settled() {
        return runUntil([this] { return outcomes > 0; });
    }
    // A request to the peer signed with the access token it knows.
    std::unique_ptr<OAMutableURLRequest> signedRequest(const std::string& path, const std::string& method) {
        // No realm and no signature provider are given, which leaves the request with HMAC-SHA1.
        // Nonce and timestamp are left out as well, so the request makes its own.
        auto request = std::make_unique<OAMutableURLRequest>(
            peer.address() + path, consumer, OAToken(SocialPeer::kAccessToken, SocialPeer::kAccessSecret),
            std::nullopt, nullptr);
        // Set before a caller adds parameters: they go into the body of a POST but into the query
        // of a GET.
        request->HTTPMethod = method;
        return request;
    }
    // Whether the fetch's ticket succeeded (an error counts as not); nothing if no outcome came.
    std::optional<bool> fetch(std::unique_ptr<OAMutableURLRequest> request) {
        // Lives on the stack for the whole wait below, so the transfer has its fetcher until an
        // outcome has come or the wait has given up.
        OADataFetcher fetcher;
        std::optional<bool> succeeded;
        fetcher.fetchDataWithRequest(
            std::move(request),
            [&](const OAServiceTicket& ticket, const std::string&) { succeeded = ticket.didSucceed; },
            [&](const OAServiceTicket&, const platform::Error&) { succeeded = false; });
        // If the wait runs out, the result stays empty. Callers therefore check has_value() first,
        // which keeps "no outcome" apart from "failed".
        runUntil([&] { return succeeded.has_value(); });
        return succeeded;
    }

    // Peer and consumer are made from the same key and secret, which is what lets the peer verify
    // the signatures. A test that wants a refusal signs with another consumer.
    SocialPeer peer{kConsumerKey, kConsumerSecret};
    OAConsumer consumer{kConsumerKey, kConsumerSecret};
    int outcomes = 0;
    std::optional<std::string> body;
    std::optional<OAProblem> failedProblem;
    bool failedWithError = false;
    bool errorGiven = false;
};

TEST_F(OACallTest, aSignedCallReachesThePeerAndGivesTheReplyBody) {
    OACall call(peer.address() + "/oauth/request_token", "POST",
                {{"oauth_callback", "kzstepcounter://oauth"}});
    // Neither a token nor a realm is needed for the first step of the sign-in; the consumer secret
    // alone signs it.
    call.perform(consumer, std::nullopt, std::nullopt, this, finished());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(body);
    // The reply body is parsed as a token to show that it arrived whole, not merely that some text
    // did.
    EXPECT_EQ(OAToken::initWithHTTPResponseBody(*body).secret, std::string(SocialPeer::kRequestSecret));
    // Has to hold before the first received request is looked at, as indexing an empty list would
    // be undefined.
    ASSERT_EQ(peer.count("/oauth/request_token"), 1u);
    EXPECT_TRUE(peer.received()[0].signatureValid);
    ASSERT_TRUE(call.ticket());
    EXPECT_TRUE(call.ticket()->didSucceed);
    EXPECT_EQ(call.ticket()->response.statusCode, 200);
}

// A failed reply takes one of two ways out: with a problem the library knows, the problem callback
// runs; otherwise the error callback runs with a null error. "token_expired" takes the first with
// code 8, the made-up "moon_phase" takes the second although its body has the same form.
TEST_F(OACallTest, failingRepliesGiveOneOutcomeEach) {
    struct Case {
        const char* what;
        std::optional<SocialPeer::Reply> reply;
        std::string consumerSecret;
        std::optional<int> problem;
        // What the log shows of the body; a token's secret never.
        const char* logged = nullptr;
    };
    // The entry without a reply is refused for its signature, because it signs with a secret the
    // peer does not hold. The 403 entry carries a token secret on purpose: the log must keep the
    // rest of the body and show <hidden> in its place.
    const Case cases[] = {
        {"problem in a 401", SocialPeer::Reply{401, "oauth_problem=token_expired&oauth_problem_advice=x"},
         kConsumerSecret, 8, "error body: oauth_problem=token_expired&oauth_problem_advice=x"},
        {"unknown problem", SocialPeer::Reply{401, "oauth_problem=moon_phase"}, kConsumerSecret,
         std::nullopt},
        {"server error", SocialPeer::Reply{500, "boom"}, kConsumerSecret, std::nullopt, "error body: boom"},
        {"empty 404", SocialPeer::Reply{404, ""}, kConsumerSecret, std::nullopt, "error body: "},
        {"token in a refusal", SocialPeer::Reply{403, "oauth_token=t1&oauth_token_secret=s3cr3t&x=1"},
         kConsumerSecret, std::nullopt, "error body: oauth_token=t1&oauth_token_secret=<hidden>&x=1"},
        {"wrong signature", std::nullopt, "not-the-secret", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round, so the count of one log line below covers this case alone.
        platform::LogCapture capture;
        // The fixture's records survive from round to round and must be cleared by hand.
        // errorGiven needs no reset, because the error callback overwrites it whenever it runs.
        outcomes = 0;
        body.reset();
        failedProblem.reset();
        failedWithError = false;
        if (c.reply)
            peer.override("/oauth/request_token", *c.reply);
        const OAConsumer signer{kConsumerKey, c.consumerSecret};
        OACall call(peer.address() + "/oauth/request_token", "POST", {{"oauth_callback", "x://y"}});
        call.perform(signer, std::nullopt, std::nullopt, this, finished());
        ASSERT_TRUE(settled());
        // Comes before the outcome is counted: a second callback for the same call would otherwise
        // arrive unseen.
        drain();
        EXPECT_EQ(outcomes, 1);
        EXPECT_FALSE(body);
        ASSERT_TRUE(call.ticket());
        EXPECT_FALSE(call.ticket()->didSucceed);
        EXPECT_GE(call.ticket()->response.statusCode, 400);
        if (c.problem) {
            ASSERT_TRUE(failedProblem);
            EXPECT_EQ(failedProblem->code(), *c.problem);
        } else {
            EXPECT_TRUE(failedWithError);
            EXPECT_FALSE(errorGiven); // a reply came back; no transport error
        }
        const auto lines = capture.lines();
        if (c.logged) {
            // Compares whole lines, so a body logged twice, cut short or with extra text would
            // fail. Cases without an expected line are not checked for one, only for the absence
            // of the secret.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.logged)), 1);
        }
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
        // An override stays until it is replaced. Without this, the last case, which sets no reply
        // of its own, would still meet the 403 of the case before it and could pass without its
        // signature being looked at.
        peer.override("/oauth/request_token", SocialPeer::Reply{200, "oauth_token=a&oauth_token_secret=b"});
    }
}

// Counterpart of the failing replies: here no HTTP reply exists at all, so the error callback must
// carry a non-null error.
TEST_F(OACallTest, aBrokenExchangeFailsWithAnError) {
    // Two ways to get no reply: a port on the local host where no service is expected to listen,
    // and a scheme that is not HTTP. The second shows that an address the client cannot use is
    // still reported through the callback instead of leaving the caller waiting.
    const std::string urls[] = {"http://127.0.0.1:1/oauth/request_token", "ftp://127.0.0.1/x"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        outcomes = 0;
        failedWithError = false;
        OACall call(url, "POST");
        call.perform(consumer, std::nullopt, std::nullopt, this, finished());
        ASSERT_TRUE(settled());
        EXPECT_EQ(outcomes, 1);
        EXPECT_TRUE(failedWithError);
        EXPECT_TRUE(errorGiven);
    }
}

// Multipart fields stay out of the OAuth base string, so client and peer must both leave them out.
// If the client signed "title" too, the peer would compute another signature and the check on
// signatureValid would fail.
TEST_F(OACallTest, aMultipartUploadIsSignedWithoutItsFormFields) {
    auto request = signedRequest("/1/account/update_profile_image.xml", "POST");
    setParameters(*request, {{"title", "walk & run"}});
    attachFileWithName(*request, "image", "me.png", "image/png", std::string("\x89PNG\r\n\0\x01", 8));
    const std::optional<bool> succeeded = fetch(std::move(request));
    // Tells a missing outcome from a failed one before the value is read.
    ASSERT_TRUE(succeeded.has_value());
    EXPECT_TRUE(*succeeded);
    ASSERT_EQ(peer.count("/1/account/update_profile_image.xml"), 1u);
    const SocialPeer::Received got = peer.received()[0];
    EXPECT_TRUE(got.signatureValid);
    EXPECT_EQ(got.fields.at("title"), "walk & run");
    // The peer reports a file as its name, a colon and its bytes: 7 characters for "me.png:" plus
    // the 8 data bytes make 15. The explicit length keeps the zero byte in the comparison.
    EXPECT_EQ(got.fields.at("image"), std::string("me.png:\x89PNG\r\n\0\x01", 15));
}

// Every status below 400 is a fetch that succeeded, 304 and the other 3xx included.
TEST_F(OACallTest, theTicketSucceedsForEveryStatusBelow400) {
    struct Case {
        int status;
        bool succeeded;
    };
    // The pair 399 and 400 pins the border exactly; a change to "2xx only" would break the five
    // entries from 300 to 399...
    constexpr Case kCases[] = {{200, true}, {201, true}, {204, true},  {300, true},  {302, true},
                               {304, true}, {399, true}, {400, false}, {401, false}, {500, false}};
    const std::string path = "/1/statuses/featured.xml";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.status);
        // Replaces the reply of the round before on the same path, so each round sees its own
        // status.
        peer.override(path, SocialPeer::Reply{c.status, "<user/>"});
        const std::optional<bool> succeeded = fetch(signedRequest(path, "GET"));
        ASSERT_TRUE(succeeded.has_value());
        EXPECT_EQ(*succeeded, c.succeeded);
    }
}

// The fetcher may go inside its own callback, as a caller that is done with it does.
TEST_F(OACallTest, aFetcherDestroyedInItsCallbackDeliversNothingMore) {
    // Held by pointer so that the callback can destroy it while its own delivery is still running.
    auto fetcher = std::make_unique<OADataFetcher>();
    auto request = std::make_unique<OAMutableURLRequest>(peer.address() + "/oauth/request_token", consumer,
                                                         std::nullopt, std::nullopt, nullptr);
    // Must precede the parameters, which otherwise would land in the query instead of the body.
    request->HTTPMethod = "POST";
    setParameters(*request, {{"oauth_callback", "x://y"}});
    int calls = 0;
    fetcher->fetchDataWithRequest(
        std::move(request),
        [&](const OAServiceTicket& ticket, const std::string& data) {
            ++calls;
            EXPECT_TRUE(ticket.didSucceed);
            EXPECT_EQ(ticket.body(), data);
            // Done last in the callback: the ticket and the data are references handed in by the
            // fetcher and are not touched once it is gone.
            fetcher.reset();
        },
        [&](const OAServiceTicket&, const platform::Error&) { ++calls; });
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    // Gives a second delivery its chance; one would raise the count to 2.
    drain();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(fetcher);
}

} // namespace
} // namespace sharetest

namespace sharetest {
namespace {

using OATokenStorageTest = ShareTest;

TEST_F(OATokenStorageTest, aStoredTokenReadsBackWithItsSecretOutOfTheDefaultsFile) {
    // Every stored field is filled in, so a field lost on the way shows up. The "é" in the secret
    // matters for the file check further down, since it decides how a property list would encode
    // the text.
    OAToken token("tok-1", "sec-\xC3\xA9-2", "handle-3", 7200, OAToken::Attributes{{"a", "b"}, {"c", "d"}},
                  platform::Calendar::localDate(2026, 3, 5, 9, 0), true);
    ASSERT_TRUE(token.storeInUserDefaultsWithServiceProviderName("P", "access:"));
    // Keys are built as OAUTH, provider, prefix and upper-case field name joined by underscores.
    // The colon belongs to the prefix passed in, and the renewable flag is kept as the text "t",
    // not as a boolean.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("OAUTH_P_access:_KEY"), std::string("tok-1"));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("OAUTH_P_access:_RENEWABLE"), std::string("t"));

    // The raw file is read straight after storing, with no synchronize() in between, so storing a
    // token has to bring the defaults to disk by itself.
    std::ifstream file(platform::UserDefaults::standard().path(), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Proves that the file was found and already holds this token; without it the two searches for
    // the secret would also succeed on an empty file.
    EXPECT_NE(written.find("tok-1"), std::string::npos);
    // Neither as UTF-8 nor as the UTF-16 a binary property list keeps a text with an "é" in.
    EXPECT_EQ(written.find("sec-"), std::string::npos);
    // "sec-" in big-endian UTF-16, a zero byte before each letter, 8 bytes in all. The length is
    // explicit because the text starts with a zero byte.
    EXPECT_EQ(written.find(std::string("\0s\0e\0c\0-", 8)), std::string::npos);

    const std::optional<OAToken> read = OAToken::initWithUserDefaultsUsingServiceProviderName("P", "access:");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, token);
    // Session, duration and attributes are compared by themselves too, so the test does not depend
    // on which fields the equality of tokens takes in.
    EXPECT_EQ(read->session, token.session);
    EXPECT_EQ(read->duration, token.duration);
    EXPECT_EQ(read->attributes, token.attributes);
    EXPECT_TRUE(read->renewable);
    // Another prefix or provider is another token.
    EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderName("P", "request:"));
    EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderName("Q", "access:"));

    // Removal is checked twice: the token no longer reads back, and its key entry is really gone
    // from the defaults instead of merely making an invalid token.
    ASSERT_TRUE(OAToken::removeFromUserDefaultsWithServiceProviderName("P", "access:"));
    EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderName("P", "access:"));
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey("OAUTH_P_access:_KEY"));
}

// One field at a time: each under its settings key in the defaults, the secret in the keychain
// only; saving none removes the field.
TEST_F(OATokenStorageTest, oneFieldSavedAndLoaded) {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    ASSERT_TRUE(OAToken::saveSetting("duration", platform::Value(int64_t{3600}), "P", "x"));
    EXPECT_EQ(defaults.objectForKey("OAUTH_P_x_DURATION"), platform::Value(int64_t{3600}));
    EXPECT_EQ(OAToken::loadSetting("duration", "P", "x"), platform::Value(int64_t{3600}));
    // The prefix is part of the settings key, so the same field under "y" is a separate and still
    // empty entry.
    EXPECT_FALSE(OAToken::loadSetting("duration", "P", "y"));

    ASSERT_TRUE(OAToken::saveSetting("secret", platform::Value("sec-9"), "P", "x"));
    EXPECT_EQ(OAToken::loadSetting("secret", "P", "x"), platform::Value("sec-9"));
    EXPECT_FALSE(defaults.objectForKey("OAUTH_P_x_SECRET"));
    // The keychain splits the name that the defaults use as one key: "OAUTH_P_x" is the service
    // and "SECRET" the account.
    EXPECT_EQ(platform::Keychain::standard().password("OAUTH_P_x", "SECRET")->value_or(""), "sec-9");
    // Saving a single field is followed by an explicit write here, so that the file read next
    // holds the current values.
    ASSERT_TRUE(defaults.synchronize());
    std::ifstream file(defaults.path(), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Shows that the file is up to date, which gives the absence of the secret its meaning.
    EXPECT_NE(written.find("OAUTH_P_x_DURATION"), std::string::npos);
    EXPECT_EQ(written.find("sec-9"), std::string::npos);
    // The secret has to be text. A number is refused with false instead of being converted.
    EXPECT_FALSE(OAToken::saveSetting("secret", platform::Value(int64_t{5}), "P", "x"));

    ASSERT_TRUE(OAToken::saveSetting("duration", std::nullopt, "P", "x"));
    ASSERT_TRUE(OAToken::saveSetting("secret", std::nullopt, "P", "x"));
    EXPECT_FALSE(OAToken::loadSetting("duration", "P", "x"));
    EXPECT_FALSE(OAToken::loadSetting("secret", "P", "x"));
}

// Storing an incomplete token succeeds; it is the reading that turns it down. A caller can
// therefore not take a successful store as proof that a token can be loaded later.
TEST_F(OATokenStorageTest, anInvalidStoredTokenReadsAsNone) {
    const OAToken cases[] = {OAToken("key", std::nullopt), OAToken("key", ""),
                             OAToken(std::nullopt, "secret"), OAToken()};
    // All rounds store under the same name, so a store must also clear fields the new token lacks.
    // If the third round left the old "key" in place, it would join the new "secret" and read back
    // as a valid token.
    for (const OAToken& token : cases) {
        SCOPED_TRACE(token.description());
        ASSERT_TRUE(token.storeInUserDefaultsWithServiceProviderName("P", "x"));
        EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderName("P", "x"));
    }
    // A plain token: not renewable, no extension fields.
    ASSERT_TRUE(OAToken("k", "s").storeInUserDefaultsWithServiceProviderName("P", "x"));
    const std::optional<OAToken> read = OAToken::initWithUserDefaultsUsingServiceProviderName("P", "x");
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->renewable);
    EXPECT_FALSE(read->duration);
    EXPECT_FALSE(read->created);
    EXPECT_EQ(OAToken::settingsKey("key", "P", "x"), "OAUTH_P_x_KEY");
}

} // namespace
} // namespace sharetest

namespace sharetest {
namespace {

// The fixture is the manager's delegate and keeps results in order: bodies of finished calls in
// one list, failures in another as the call's address followed by the problem text or "error".
// Tests compare whole lists, which checks order and number at once.
class OATokenManagerTest : public ShareTest, public OATokenManagerDelegate {
protected:
    // Asked when a call has no access token to go with. Answering false keeps the manager from
    // starting a sign-in.
    bool tokenManagerNeedsToken(OATokenManager&) override { return needsToken; }
    bool tokenManagerFailedCallWithProblem(OATokenManager&, OACall& call, const OAProblem& problem) override {
        failures.push_back(call.url() + " " + problem.problem());
        return true;
    }
    void tokenManagerFailedCallWithError(OATokenManager&, OACall& call, const platform::Error*) override {
        failures.push_back(call.url() + " error");
    }
    // The trailing slash is needed, because the manager appends step names such as "authorize"
    // directly. The same text also serves as the provider name under which the access token is
    // stored.
    std::string base() const { return peer.address() + "/oauth/"; }
    std::string update() const { return peer.address() + "/1/statuses/update.xml"; }
    std::unique_ptr<OATokenManager> makeManager() {
        return std::make_unique<OATokenManager>(consumer, std::nullopt, base(), "", "kzstepcounter://oauth",
                                                this);
    }
    OATokenManager::Finished record() {
        return [this](const std::string& body) { replies.push_back(body); };
    }
    // Looks at the application object shared by the tests, so it is true at once if an earlier
    // address is still listed. A test that waits for the browser more than once must reset the
    // application in between.
    bool browserOpened() {
        return runUntil([] { return !platform::Application::shared().openedURLs().empty(); });
    }

    SocialPeer peer{kConsumerKey, kConsumerSecret};
    OAConsumer consumer{kConsumerKey, kConsumerSecret};
    bool needsToken = true;
    std::vector<std::string> replies;
    std::vector<std::string> failures;
};

// Walks through the whole sign-in: two calls wait in the queue, one request token is fetched, the
// browser opens, the callback is exchanged for an access token, and then the queue runs.
TEST_F(OATokenManagerTest, signsInThroughTheBrowserThenRunsTheQueuedCallsInOrder) {
    platform::LogCapture capture;
    auto manager = makeManager();
    manager->fetchData(update(), "POST", {{"status", "first"}}, {}, record());
    manager->fetchData(update(), "POST", {{"status", "second"}}, {}, record());
    ASSERT_TRUE(browserOpened());
    // The callback address is percent-encoded as a query value, so "://" turns into %3A%2F%2F.
    EXPECT_EQ(platform::Application::shared().openedURLs().back(),
              base() + "authorize?oauth_token=" + SocialPeer::kRequestToken +
                  "&oauth_callback=kzstepcounter%3A%2F%2Foauth");
    // Two calls are waiting but only one request token was asked for: a call that arrives during a
    // sign-in joins the queue instead of starting another.
    EXPECT_EQ(peer.count("/oauth/request_token"), 1u);

    // A callback for a token we never asked for is not exchanged.
    manager->authorizedToken("planted-token", SocialPeer::kVerifier);
    manager->authorizedToken(SocialPeer::kRequestToken, SocialPeer::kVerifier);
    ASSERT_TRUE(runUntil([&] { return replies.size() == 2; }));
    EXPECT_TRUE(failures.empty());
    // Two callbacks were handed in and one exchange took place, which shows that the one for the
    // unknown token was ignored.
    EXPECT_EQ(peer.count("/oauth/access_token"), 1u);
    std::vector<std::string> statuses;
    for (const SocialPeer::Received& got : peer.received()) {
        // Covers the token steps as well as the calls, although they are signed with different
        // secrets.
        EXPECT_TRUE(got.signatureValid) << got.path;
        if (got.path == "/1/statuses/update.xml")
            statuses.push_back(got.fields.at("status"));
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"first", "second"}));
    ASSERT_TRUE(manager->accessToken());
    EXPECT_EQ(manager->accessToken()->secret, std::string(SocialPeer::kAccessSecret));
    EXPECT_EQ(manager->queuedCalls(), 0u);
    EXPECT_FALSE(manager->isDispatching());
    // Its steps on the log, the request token without its secret.
    const auto lines = capture.lines();
    // The lines are compared whole with the log. The request token must appear with its key, while
    // its secret is replaced by <hidden>; the loop after this one makes sure it is nowhere else in
    // the log either.
    for (const std::string& line :
         {"Received request for: " + update(), std::string("Started dispatching"),
          "Received request token Key \"" + std::string(SocialPeer::kRequestToken) + "\" Secret:\"<hidden>\"",
          std::string("Performing call")}) {
        SCOPED_TRACE(line);
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
    }
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(SocialPeer::kRequestSecret), std::string::npos) << line;

    // The access token outlives the manager: the next one calls at once.
    manager = makeManager();
    // The new manager finds the access token that the first one stored, so this call is sent
    // without a new request token and without the browser, as the unchanged counts below show.
    manager->fetchData(update(), "POST", {{"status", "third"}}, {}, record());
    ASSERT_TRUE(runUntil([&] { return replies.size() == 3; }));
    EXPECT_EQ(peer.count("/oauth/request_token"), 1u);
    EXPECT_EQ(platform::Application::shared().openedURLs().size(), 1u);
}

// The manager keeps its own consumer: one made from a consumer that is gone before any call still
// signs every step with it.
TEST_F(OATokenManagerTest, aManagerMadeWithATemporaryConsumerSignsWithIt) {
    // The temporary consumer is destroyed at the end of this statement, before the first call is
    // queued. A manager that kept a reference to it would sign with a dead object.
    auto manager = std::make_unique<OATokenManager>(OAConsumer(kConsumerKey, kConsumerSecret), std::nullopt,
                                                    base(), "", "kzstepcounter://oauth", this);
    manager->fetchData(update(), "POST", {{"status", "first"}}, {}, record());
    ASSERT_TRUE(browserOpened());
    manager->authorizedToken(SocialPeer::kRequestToken, SocialPeer::kVerifier);
    ASSERT_TRUE(runUntil([&] { return replies.size() == 1; }));
    EXPECT_TRUE(failures.empty());
    // Keeps the loop below from passing without having checked a single request.
    ASSERT_FALSE(peer.received().empty());
    for (const SocialPeer::Received& got : peer.received())
        EXPECT_TRUE(got.signatureValid) << got.path;
}

TEST_F(OATokenManagerTest, aFailingTokenStepFailsEachWaitingCallOnce) {
    struct Case {
        const char* what;
        SocialPeer::Reply reply;
    };
    // Each reply breaks the first step in its own way. The two with status 200 matter most:
    // success by status is not enough, the body must also hold a key and a secret.
    const Case cases[] = {
        {"server error", {500, "boom"}},
        {"2xx without a token", {200, "oauth_callback_confirmed=true"}},
        {"token without secret", {200, "oauth_token=abc"}},
        {"problem", {401, "oauth_problem=consumer_key_unknown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        failures.clear();
        peer.override("/oauth/request_token", c.reply);
        auto manager = makeManager();
        manager->fetchData(update(), "POST", {{"status", "a"}}, {}, record());
        manager->fetchData(update(), "POST", {{"status", "b"}}, {}, record());
        // Stops at two failures, one for each waiting call; the drain that follows would bring out
        // a third.
        ASSERT_TRUE(runUntil([&] { return failures.size() == 2; }));
        drain();
        // Both are plain errors even in the round with a known OAuth problem: the problem belongs
        // to the token step, and the waiting calls only learn that they could not be made.
        EXPECT_EQ(failures, (std::vector<std::string>{update() + " error", update() + " error"}));
        EXPECT_EQ(manager->queuedCalls(), 0u);
        EXPECT_FALSE(manager->isDispatching());
        EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    }
    EXPECT_TRUE(replies.empty());
}

// A rejected token is different from a failed call: the manager forgets the token, keeps the call
// and goes back to the sign-in. The caller hears nothing yet, so there is no failure and one call
// stays queued.
TEST_F(OATokenManagerTest, aRejectedAccessTokenIsDroppedAndSignInStartsAgain) {
    ASSERT_TRUE(OAToken(SocialPeer::kAccessToken, SocialPeer::kAccessSecret)
                    .storeInUserDefaultsWithServiceProviderName(base(), "access:"));
    // The service has withdrawn the stored token.
    peer.override("/1/statuses/update.xml", SocialPeer::Reply{401, "oauth_problem=token_rejected"});
    auto manager = makeManager();
    manager->fetchData(update(), "POST", {{"status", "a"}}, {}, record());
    // The browser opening is the sign that the refusal was handled: the stored token was used,
    // turned down, and a new request token fetched.
    ASSERT_TRUE(browserOpened());
    EXPECT_FALSE(manager->accessToken());
    // The stored copy must go too, or the next manager would load the rejected token again.
    EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderName(base(), "access:"));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(manager->queuedCalls(), 1u);
}

// A signed-in user's call that the service turns down once: an expired token is renewed by its
// session, or signed in for again when it cannot be; a nonce already seen is sent again with a
// new one. Either way the call is not lost.
TEST_F(OATokenManagerTest, aCallTurnedDownForItsTokenOrNonceIsSentAgain) {
    struct Case {
        const char* what;
        const char* problem;
        bool renewable;
        size_t renewals;   // access-token requests carrying the session handle
        size_t calls;      // times the call reached the service
        bool signsInAgain; // the browser opens for a new request token
    } cases[] = {
        {"expired, renewable", "token_expired", true, 1, 2, false},
        {"expired, not renewable", "token_expired", false, 0, 1, true},
        {"nonce used", "nonce_used", false, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A service of its own for each round starts with empty records, so the counts below need
        // no offset. It is declared before the manager and thus outlives it.
        SocialPeer service{kConsumerKey, kConsumerSecret};
        const std::string base = service.address() + "/oauth/";
        const std::string update = service.address() + "/1/statuses/update.xml";
        // Clears the addresses opened in the round before, which would otherwise make the wait for
        // the browser end at once.
        platform::Application::shared().reset();
        replies.clear();
        failures.clear();
        // No duration and no creation date are given, so the token does not expire by the local
        // clock. The client learns of the expiry from the service's reply alone.
        ASSERT_TRUE(OAToken(SocialPeer::kAccessToken, SocialPeer::kAccessSecret, SocialPeer::kSessionHandle,
                            std::nullopt, std::nullopt, std::nullopt, c.renewable)
                        .storeInUserDefaultsWithServiceProviderName(base, "access:"));
        // Only the first attempt is refused. The repeated call meets the normal reply, which
        // checks its signature and token.
        service.overrideOnce("/1/statuses/update.xml",
                             SocialPeer::Reply{401, std::string("oauth_problem=") + c.problem});
        platform::LogCapture capture;
        OATokenManager manager(consumer, std::nullopt, base, "", "kzstepcounter://oauth", this);
        manager.fetchData(update, "POST", {{"status", "once"}}, {}, record());
        // With a token that cannot be renewed the round ends at the open browser and the call is
        // still waiting. In the other two rounds the call is repeated without the user and
        // finishes.
        if (c.signsInAgain) {
            ASSERT_TRUE(browserOpened());
            EXPECT_FALSE(manager.accessToken());
            EXPECT_EQ(manager.queuedCalls(), 1u);
        } else {
            ASSERT_TRUE(runUntil([&] { return replies.size() == 1; }));
            EXPECT_EQ(manager.queuedCalls(), 0u);
        }
        // Lets late requests reach the service first, so a call repeated once too often is counted
        // below.
        drain();
        EXPECT_TRUE(failures.empty());
        size_t renewals = 0;
        std::vector<std::string> nonces;
        for (const SocialPeer::Received& got : service.received()) {
            EXPECT_TRUE(got.signatureValid) << got.path;
            // Both the exchange after a sign-in and a renewal use this path; the session handle in
            // the header is what marks a renewal.
            if (got.path == "/oauth/access_token" &&
                got.authorization.find("oauth_session_handle") != std::string::npos)
                ++renewals;
            if (got.path == "/1/statuses/update.xml")
                nonces.push_back(got.authorization.substr(got.authorization.find("oauth_nonce")));
        }
        EXPECT_EQ(renewals, c.renewals);
        ASSERT_EQ(nonces.size(), c.calls);
        if (nonces.size() == 2) {
            // The compared 50 characters are exactly the nonce item: 13 for oauth_nonce=" , 36 for
            // the UUID and 1 for the closing quote. What follows it in the header cannot make two
            // equal nonces look different.
            EXPECT_NE(nonces[0].substr(0, 50), nonces[1].substr(0, 50)) << "a fresh nonce";
        }
        EXPECT_EQ(service.count("/oauth/request_token"), c.signsInAgain ? 1u : 0u);
        // The line is logged for both expired tokens, also for the one that cannot be renewed,
        // where no renewal request follows. The log line alone is thus no proof that a renewal was
        // sent.
        EXPECT_EQ(capture.contains("Renewing token"), std::string(c.problem) == "token_expired");
    }
}

// Each shorter form reaches the service with what it names and the rest left out: the form with
// files and no method posts.
TEST_F(OATokenManagerTest, theShorterFormsFillInTheRest) {
    // With an access token in store the calls need no sign-in, so each form causes exactly one
    // request.
    ASSERT_TRUE(OAToken(SocialPeer::kAccessToken, SocialPeer::kAccessSecret)
                    .storeInUserDefaultsWithServiceProviderName(base(), "access:"));
    auto manager = makeManager();
    const std::vector<OARequestParameter> status{{"status", "short"}};
    const std::string timeline = peer.address() + "/1/statuses/home_timeline.xml";
    struct Case {
        const char* what;
        // The call is wrapped so that it runs inside the loop, after the records are cleared and
        // the count is taken, and not while the table is built.
        std::function<void()> fetch;
        const char* method;
        const char* path;
        const char* status;
    };
    const Case cases[] = {
        {"method and parameters", [&] { manager->fetchData(update(), "POST", status, record()); }, "POST",
         "/1/statuses/update.xml", "short"},
        {"parameters and files",
         [&] { manager->fetchData(update(), status, std::map<std::string, OAAttachment>{}, record()); },
         "POST", "/1/statuses/update.xml", "short"},
        {"address only", [&] { manager->fetchData(timeline, record()); }, "GET",
         "/1/statuses/home_timeline.xml", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        replies.clear();
        // The peer keeps the requests of all rounds, so the new one is recognised by the list
        // growing by exactly one.
        const size_t before = peer.received().size();
        c.fetch();
        // Ends on a failure too, so a broken form is reported at once instead of after the full
        // waiting time.
        ASSERT_TRUE(runUntil([&] { return replies.size() == 1 || !failures.empty(); }));
        ASSERT_EQ(replies.size(), 1u);
        const std::vector<SocialPeer::Received> received = peer.received();
        ASSERT_EQ(received.size(), before + 1);
        const SocialPeer::Received& got = received.back();
        EXPECT_EQ(got.method, c.method);
        EXPECT_EQ(got.path, c.path);
        EXPECT_TRUE(got.signatureValid);
        // A request without the field compares as empty text, which lets the address-only form
        // share this check.
        EXPECT_EQ(got.fields.count("status") ? got.fields.at("status") : "", c.status);
    }
    EXPECT_TRUE(failures.empty());
}

// When the delegate declines, the call is neither sent nor failed: it stays queued, and the
// manager is not dispatching. The caller gets no callback.
TEST_F(OATokenManagerTest, aDelegateThatNeedsNoTokenStopsTheRequest) {
    needsToken = false;
    auto manager = makeManager();
    manager->fetchData(update(), record());
    // Gives an unwanted request time to reach the peer, without which a count of zero would prove
    // little.
    drain();
    EXPECT_EQ(peer.count("/oauth/request_token"), 0u);
    EXPECT_EQ(manager->queuedCalls(), 1u);
    EXPECT_FALSE(manager->isDispatching());
}

} // namespace
} // namespace sharetest
