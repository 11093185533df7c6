/*
 * Checks the OAuth building blocks against known answers, without a network. The first part builds
 * requests and follows them through the chain that turns parameters into a sorted, encoded base
 * string, signs it with both secrets and writes the Authorization header. The rest takes the
 * pieces of that chain one by one: parameter and text encoding, tokens and their expiry, SHA-1,
 * HMAC and Base64. Expected values come from published examples or, for lengths those do not
 * cover, from the platform's own implementation. Nonce and timestamp are fixed wherever a
 * signature or base string is compared, as both are part of what is signed.
 */
#include "platform/crypto/Crypto.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "sharing/oauth/OABase64.h"
#include "sharing/oauth/OAMutableURLRequest.h"
#include "sharing/oauth/OAParameterAdditions.h"
#include "sharing/oauth/OASHA1.h"
#include "sharing/oauth/OAToken.h"
#include "sharing/oauth/OAURLEncoding.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>

namespace {

// Key and secret of the example in the OAuth specification; the published signatures below hold
// for this pair only.
const OAConsumer kPhotosConsumer("dpx95u4j0o4d8s18", "kd24iq12o263ja94");

// The photo-printing example of OAuth Core 1.0 (appendix A), which carries oauth_version: the
// whole request signs to the published signature.
TEST(OAuthRequestTest, signsTheOAuthCoreExampleRequest) {
    // The last two arguments fix the nonce and the timestamp, without which the signature would
    // differ on every run.
    OAMutableURLRequest request("http://photos.example.net/photos?file=vacation.jpg&size=original",
                                kPhotosConsumer, OAToken("nnpp935s01sl7vtp", "pfsferu6ol9j7j98"),
                                std::nullopt, nullptr, "kllo9940pd9333jh", "1191242096");
    request.prepare();
    // Three parts joined by "&": the method, the address without its query, and the parameters.
    // The query's "file" and "size" are sorted in among the oauth items, so one comes first and
    // the other last.
    EXPECT_EQ(request._signatureBaseString(),
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
              "3Ddpx95u4j0o4d8s18%"
              "26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%"
              "3D1191242096%"
              "26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal");
    EXPECT_EQ(request.signature(), "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    // In the header the signature is percent-encoded once more: its "+", "/" and "=" appear as
    // %2B, %2F and %3D. The signature item itself is not part of the base string.
    EXPECT_EQ(
        request.valueForHTTPHeaderField("Authorization"),
        "OAuth realm=\"\", oauth_consumer_key=\"dpx95u4j0o4d8s18\", oauth_token=\"nnpp935s01sl7vtp\", "
        "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", "
        "oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\"");
}

// A request keeps its own consumer: one built from a consumer that is gone by the time it is
// prepared still signs with that consumer's key and secret.
TEST(OAuthRequestTest, aRequestMadeWithATemporaryConsumerSignsWithIt) {
    const std::string key = "dpx95u4j0o4d8s18", secret = "kd24iq12o263ja94";
    // The consumer passed here is gone when the declaration ends, one statement before prepare()
    // needs its secret. The signature is the same as in the example above, so key and secret must
    // have been copied.
    OAMutableURLRequest request("http://photos.example.net/photos?file=vacation.jpg&size=original",
                                OAConsumer(key, secret), OAToken("nnpp935s01sl7vtp", "pfsferu6ol9j7j98"),
                                std::nullopt, nullptr, "kllo9940pd9333jh", "1191242096");
    request.prepare();
    EXPECT_EQ(request.signature(), "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
}

// RFC 5849 section 1.2: the three steps of the example, with the RFC's published signatures.
// Those requests carry no oauth_version, so the signature is checked over the base string the
// RFC's request gives; the request class's own base string is that one plus the version pair.
TEST(OAuthRequestTest, signaturesOfRfc5849Section12) {
    struct Case {
        const char* what;
        const char* baseString;
        const char* tokenSecret;
        const char* signature;
    };
    // The callback is encoded twice, ":" becoming %3A in the pair and %253A in the base string.
    // The order of the cases matters, as the code after the loop refers to the first two by index.
    const Case cases[] = {
        {"temporary credentials",
         "POST&https%3A%2F%2Fphotos.example.net%2Finitiate&oauth_callback%3Dhttp%253A%252F%252Fprinter."
         "example.com%"
         "252Fready%26oauth_consumer_key%3Ddpx95u4j0o4d8s18%26oauth_nonce%3DwIjqoS%26oauth_signature_method%"
         "3DHMAC-"
         "SHA1%26oauth_timestamp%3D137131200",
         "", "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
        {"token credentials",
         "POST&https%3A%2F%2Fphotos.example.net%2Ftoken&oauth_consumer_key%3Ddpx95u4j0o4d8s18%26oauth_nonce%"
         "3Dwalatlh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%"
         "3Dhh5s93j4hdidpola%26oauth_verifier%3Dhfdp7dh39dks9884",
         "hdro6908p8h5va26", "gKgrFCywp7rO0OXSjdot/IHF7IU="},
        {"protected resource",
         "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
         "3Ddpx95u4j0o4d8s18%"
         "26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131202%26oauth_"
         "token%"
         "3Dnnpp935s01sl7vtp%26size%3Doriginal",
         "pfsferu6ol9j7j98", "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The "&" between the secrets stays even when there is no token secret yet: the first case
        // signs with "kd24iq12o263ja94&".
        const std::string key = "kd24iq12o263ja94&" + std::string(c.tokenSecret);
        EXPECT_EQ(OAHMAC_SHA1SignatureProvider().signClearText(c.baseString, key), c.signature);
    }

    // The same two POST steps built by the request class: the callback and the verifier are
    // form parameters, the temporary secret signs the second step.
    OAMutableURLRequest initiate("https://photos.example.net/initiate", kPhotosConsumer, std::nullopt,
                                 "Photos", nullptr, "wIjqoS", "137131200");
    initiate.HTTPMethod = "POST";
    setParameters(initiate, {OARequestParameter("oauth_callback", "http://printer.example.com/ready")});
    // The version pair can simply be appended, because oauth_version sorts after oauth_timestamp,
    // the last item of this step.
    EXPECT_EQ(initiate._signatureBaseString(), std::string(cases[0].baseString) + "%26oauth_version%3D1.0");
    OAMutableURLRequest token("https://photos.example.net/token", kPhotosConsumer,
                              OAToken("hh5s93j4hdidpola", "hdro6908p8h5va26"), "Photos", nullptr, "walatlh",
                              "137131201");
    token.HTTPMethod = "POST";
    setParameters(token, {OARequestParameter("oauth_verifier", "hfdp7dh39dks9884")});
    const std::string base = token._signatureBaseString();
    // Compares the part in front of the verifier, which covers the method, the address and the
    // items up to the token.
    EXPECT_EQ(base.substr(0, base.find("%26oauth_verifier")),
              std::string(cases[1].baseString)
                  .substr(0, std::string(cases[1].baseString).find("%26oauth_verifier")));
    token.prepare();
    // The extra version pair changes the signature, so the RFC's value cannot be used here. The
    // expected one is made from the request's own base string with the temporary secret written
    // out in the key.
    EXPECT_EQ(token.signature(),
              OAHMAC_SHA1SignatureProvider().signClearText(base, "kd24iq12o263ja94&hdro6908p8h5va26"));
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(token.valueForHTTPHeaderField("Authorization")->rfind("OAuth realm=\"Photos\", ", 0), 0u);
}

// Both secrets enter the signing key percent-encoded, each on its side of the "&": left raw, a
// secret holding "&", "=", "+" or "/" signs with another key than the one the server checks.
TEST(OAuthRequestTest, theSecretsEnterTheSigningKeyPercentEncoded) {
    // Worked through, "s+e/c&r=t" becomes s%2Be%2Fc%26r%3Dt and "t%k n~" becomes t%25k%20n~; the
    // "~" is an unreserved character and stays. The only raw "&" left in the key is the separator.
    const OAConsumer consumer("dpx95u4j0o4d8s18", "s+e/c&r=t");
    OAMutableURLRequest request("http://photos.example.net/photos?size=original", consumer,
                                OAToken("nnpp935s01sl7vtp", "t%k n~"), std::nullopt, nullptr,
                                "kllo9940pd9333jh", "1191242096");
    request.prepare();
    EXPECT_EQ(request.signature(), OAHMAC_SHA1SignatureProvider().signClearText(
                                       request._signatureBaseString(), "s%2Be%2Fc%26r%3Dt&t%25k%20n~"));
}

TEST(OAuthRequestTest, aRequestWithoutTokenHasAnEmptyRealmAndNoTokenItem) {
    OAMutableURLRequest request("https://api.example.com/oauth/request_token", kPhotosConsumer, std::nullopt,
                                std::nullopt, nullptr);
    request.HTTPMethod = "POST";
    request.prepare();
    const std::string header = *request.valueForHTTPHeaderField("Authorization");
    EXPECT_EQ(header.rfind("OAuth realm=\"\", oauth_consumer_key=", 0), 0u);
    // This also rules out an empty oauth_token item, which the peer of a first step could read as
    // a token.
    EXPECT_EQ(header.find("oauth_token"), std::string::npos);
    EXPECT_NE(header.find("oauth_signature_method=\"HMAC-SHA1\""), std::string::npos);
    // Nonce: a new UUID; timestamp: whole seconds since 1970, no leading zeros.
    EXPECT_TRUE(std::regex_match(request.nonce(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    EXPECT_TRUE(std::regex_match(request.timestamp(), std::regex("[1-9][0-9]*")));
    const std::string first = header;
    // Preparing again must give the same header, so nonce and timestamp are chosen once for a
    // request and kept. Sending a request anew with a fresh nonce takes more than another
    // prepare().
    request.prepare();
    EXPECT_EQ(request.valueForHTTPHeaderField("Authorization"), first);
}

TEST(OAuthRequestTest, multipartBodiesAndQueriesEnterTheBaseStringAsTheRulesSay) {
    OAMutableURLRequest multipart("https://api.example.com/upload", kPhotosConsumer, OAToken("t", "s"),
                                  std::nullopt, nullptr, "n", "1");
    multipart.HTTPMethod = "POST";
    multipart.setValueForHTTPHeaderField("multipart/form-data; boundary=x", "Content-Type");
    // Looks like a form pair on purpose: only the content type tells that it must not be signed,
    // and the base string below has no "a".
    multipart.HTTPBody = "a=b";
    EXPECT_EQ(
        multipart._signatureBaseString(),
        "POST&https%3A%2F%2Fapi.example.com%2Fupload&oauth_consumer_key%3Ddpx95u4j0o4d8s18%26oauth_nonce%3Dn%"
        "26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1%26oauth_token%3Dt%26oauth_version%3D1.0");

    // Same names sort by encoded value; a value with blank, "&", "=", "+" and a non-ASCII
    // letter is escaped once in the pair and its "%" once more in the base string.
    OAMutableURLRequest get("https://api.example.com/x?z=1", kPhotosConsumer, std::nullopt, std::nullopt,
                            nullptr, "n", "1");
    // One parameter shows both levels of escaping: the blank is %20 in the address and %2520 in
    // the base string.
    setParameters(get, {OARequestParameter("b", "2"), OARequestParameter("a", "a b&c=d+\xC3\xA9"),
                        OARequestParameter("b", "1")});
    // Setting parameters replaces the old query "z=1" and keeps the given order, b=2 before b=1.
    // Sorting happens only in the base string, where b=1 comes first.
    EXPECT_EQ(get.URL, "https://api.example.com/x?b=2&a=a%20b%26c%3Dd%2B%C3%A9&b=1");
    const std::string base = get._signatureBaseString();
    EXPECT_EQ(base.substr(0, base.find("%26oauth")),
              "GET&https%3A%2F%2Fapi.example.com%2Fx&a%3Da%2520b%2526c%253Dd%252B%25C3%25A9%26b%3D1%26b%3D2");
}

TEST(OAuthParametersTest, emptyParameterListsAndReadingBack) {
    sharenet::URLRequest post("https://api.example.com/x");
    post.HTTPMethod = "POST";
    // An empty list still makes a complete form request, with a content type and a length of 0.
    // Reading it back gives no list at all rather than an empty one.
    setParameters(post, {});
    EXPECT_EQ(post.HTTPBody, "");
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Length"), "0");
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(parameters(post));

    sharenet::URLRequest get("https://api.example.com/x?old=1");
    setParameters(get, {});
    // The old query is dropped, but the "?" remains even with nothing behind it.
    EXPECT_EQ(get.URL, "https://api.example.com/x?");

    sharenet::URLRequest form("https://api.example.com/x");
    form.HTTPMethod = "POST";
    // Percent escapes are decoded, "+" is not turned into a blank, and a name without "=" reads
    // like one with an empty value, so "c" and "d=" give the same result.
    form.HTTPBody = "a=1+2&b=%C3%A9&c&d=";
    const auto read = parameters(form);
    ASSERT_TRUE(read);
    const std::vector<OARequestParameter> expected = {{"a", "1+2"}, {"b", "\xC3\xA9"}, {"c", ""}, {"d", ""}};
    EXPECT_EQ(*read, expected);
}

// A body set from text is ASCII: each character ASCII cannot hold becomes one "?", and the length
// counts what is sent.
TEST(OAuthParametersTest, aTextBodyIsSentAsAscii) {
    struct Case {
        const char* what;
        std::string text;
        std::string body;
    };
    // A character counts once however many bytes it has: the three bytes of the euro sign give one
    // "?", and so do the two left of a cut sequence. The split literals keep the following "5" and
    // "b" from being read as further digits of the hex escape.
    const Case cases[] = {
        {"plain", "status=hi%20there", "status=hi%20there"},
        {"two-byte letter", "caf\xC3\xA9!", "caf?!"},
        {"three-byte sign",
         "\xE2\x82\xAC"
         "5",
         "?5"},
        {"four-byte emoji between letters",
         "a\xF0\x9F\x8F\x83"
         "b",
         "a?b"},
        {"stray continuation byte", "x\x80y", "x?y"},
        {"sequence cut by the end", "z\xE2\x82", "z?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sharenet::URLRequest request("https://api.example.com/x");
        request.HTTPMethod = "POST";
        setHTTPBodyWithString(request, c.text);
        EXPECT_EQ(request.HTTPBody, c.body);
        // Measured after the conversion: the text with "é" has 6 bytes, but 5 are sent.
        EXPECT_EQ(request.valueForHTTPHeaderField("Content-Length"), std::to_string(c.body.size()));
    }
}

TEST(OAuthEncodingTest, theTwoEncodingsAndDecoding) {
    // The parameter encoding escapes everything but letters, digits and "-._~", as OAuth signing
    // demands. A single character treated otherwise would give a signature the server does not
    // accept.
    EXPECT_EQ(encodedURLParameterString("Aa0-._~ !*'();:@&=+$,/?#[]%"),
              "Aa0-._~%20%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25");
    // The looser encoding escapes "=", "&", "%", "?", "+", "#" and the blank but leaves characters
    // such as "!", ":" and "/" alone, so it cannot stand in for the one above when signing.
    EXPECT_EQ(encodedURLString("a=b&c%d !*'();:@$,/?+#"), "a%3Db%26c%25d%20!*'();:@$,/%3F%2B%23");
    // Hex digits may be of either case. What is not a full escape stays as it is: "%G1" has a
    // wrong digit and "%4" ends too early; "+" is not a blank.
    EXPECT_EQ(decodedURLString("%41%c3%a9+%G1%4"), "A\xC3\xA9+%G1%4");
    EXPECT_EQ(URLStringWithoutQuery("http://h/p?a=1?b"), "http://h/p");
    EXPECT_EQ(removeQuotes("\"x\""), "x");
}

TEST(OAuthTokenTest, readsReplyBodies) {
    // The confirmation field is not one the token keeps and does not get in the way of the others.
    const OAToken token =
        OAToken::initWithHTTPResponseBody("oauth_token=a&oauth_token_secret=b&oauth_callback_confirmed=true");
    EXPECT_EQ(token.key, "a");
    EXPECT_EQ(token.secret, "b");
    EXPECT_FALSE(token.session);
    EXPECT_FALSE(token.duration);
    EXPECT_TRUE(token.isValid());

    struct Renewable {
        const char* value;
        bool renewable;
    };
    // These bodies hold no key, so the tokens are invalid; the flag is read all the same. "yes"
    // does not count as true.
    for (const Renewable& r : {Renewable{"TRUE", true}, Renewable{"t", true}, Renewable{"yes", false}}) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(
            OAToken::initWithHTTPResponseBody(std::string("oauth_token_renewable=") + r.value).renewable,
            r.renewable);
    }
    // Pieces without "=" are skipped; a reply without the fields gives an invalid token.
    const OAToken broken = OAToken::initWithHTTPResponseBody("oauth_token&garbage&=x&oauth_token_secret=");
    // "oauth_token" without "=" leaves the key unset, while "oauth_token_secret=" sets the secret
    // to empty text. The two are kept apart, yet both make a token invalid.
    EXPECT_FALSE(broken.key);
    EXPECT_EQ(broken.secret, "");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(OAToken::initWithHTTPResponseBody("<html>error</html>").isValid());
}

TEST(OAuthTokenTest, durationsAndTheParametersATokenContributes) {
    struct Duration {
        const char* text;
        int64_t seconds;
    };
    // The unit multiplies the number: 2H is 2 × 3600, 1w is 7 × 86400 and 1Y is 365 × 86400
    // seconds. An unknown unit is ignored, so 5X stays 5, and text without a leading number gives
    // 0.
    const Duration durations[] = {{"3600", 3600}, {"2H", 7200}, {"1w", 604800}, {"1Y", 31536000},
                                  {"5X", 5},      {"", 0},      {"abc", 0}};
    for (const Duration& d : durations) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(OAToken::durationWithString(d.text), d.seconds);
    }
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(OAToken().parameters(), Pairs{});
    OAToken keyed("k", "s");
    keyed.session = "h";
    // The session handle is sent only when the token is marked for renewal, so ordinary calls do
    // not expose it.
    EXPECT_EQ(keyed.parameters(), (Pairs{{"oauth_token", "k"}}));
    keyed.forRenewal = true;
    EXPECT_EQ(keyed.parameters(), (Pairs{{"oauth_token", "k"}, {"oauth_session_handle", "h"}}));
    // A token without a key stands for one still to be asked for, so it contributes the wished
    // duration and attributes instead of oauth_token.
    OAToken keyless;
    keyless.duration = 3600;
    keyless.setAttribute("a", "b");
    EXPECT_EQ(keyless.parameters(),
              (Pairs{{"oauth_token_duration", "3600"}, {"oauth_token_attributes", "a:b"}}));
    // A token's description is for logs, so its secret stays out of it.
    EXPECT_EQ(OAToken("k", "the-secret").description().find("the-secret"), std::string::npos);
}

// A token's end comes from its age since it was made and its duration; without either it has
// none. Renewable means marked so and not yet at its end.
TEST(OAuthTokenTest, expiryAndRenewalFollowTheAgeAndTheDuration) {
    // Declared before the object that installs it, so the clock is still there when the scope ends
    // and that object is destroyed.
    platform::VirtualClock clock;
    platform::ScopedClock useClock(clock);
    // Set before the reply is parsed, because the token takes this time as its creation date.
    clock.setNow(platform::Date(1000.0));
    const OAToken reply = OAToken::initWithHTTPResponseBody(
        "oauth_token=k&oauth_token_secret=s&oauth_token_duration=1H&oauth_token_renewable=true");
    struct Case {
        const char* what;
        double age;
        bool expired;
        bool renewable;
    };
    // Made at 1000 with 3600 seconds to live, the token ends at 4600. At 4599 it is still good and
    // at 4600 it has expired, so the end itself no longer counts as valid.
    const Case cases[] = {{"new", 0, false, true},
                          {"a second before its end", 3599, false, true},
                          {"at its end", 3600, true, false},
                          {"long past", 86400, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.setNow(platform::Date(1000.0 + c.age));
        EXPECT_EQ(reply.hasExpired(), c.expired);
        EXPECT_EQ(reply.isRenewable(), c.renewable);
    }
    // A copy with the same dates, so that the missing mark is the only reason why it cannot be
    // renewed.
    OAToken notRenewable = reply;
    notRenewable.renewable = false;
    clock.setNow(platform::Date(1000.0));
    EXPECT_FALSE(notRenewable.isRenewable());
    // No duration, or no date it was made: never expires.
    OAToken open("k", "s");
    open.renewable = true;
    EXPECT_FALSE(open.hasExpired());
    EXPECT_TRUE(open.isRenewable());
    // A duration without a creation date gives no end to compare with, so even a very late clock
    // does not make the token expire.
    open.duration = 10;
    clock.setNow(platform::Date(1e9));
    EXPECT_FALSE(open.hasExpired());
}

std::string hex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        // The high half of the byte comes first, which makes the text comparable with published
        // digests; the digits are lower case for the same reason.
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

const uint8_t* bytesOf(const std::string& text) {
    // The pointer is valid only as long as the text is, so a temporary may be passed only within
    // the call that uses the bytes.
    return reinterpret_cast<const uint8_t*>(text.data());
}

// SHA-1 digests fed in pieces of every awkward size: one byte, a block less one, a block, a block
// and one, all at once.
std::string sha1Hex(const std::string& message, size_t piece) {
    SHA1_CTX context;
    SHA1Init(&context);
    // The last piece is cut to what remains. An empty message skips the loop and goes straight
    // from start to finish, and a piece size of 0 would never end.
    for (size_t at = 0; at < message.size(); at += piece)
        SHA1Update(&context, bytesOf(message) + at, std::min(piece, message.size() - at));
    uint8_t digest[20];
    SHA1Final(digest, &context);
    // Finishing wipes the context.
    const SHA1_CTX zero{};
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(zero)), 0);
    return hex(digest, sizeof(digest));
}

// The FIPS 180 examples, and the message lengths around the padding boundary (55, 56, 64 bytes)
// against the system library.
TEST(OAuthSignatureTest, sha1KnownAnswers) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrst"
         "nopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases)
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, c.message.size() + 1}) {
            // Feeding a million letters one at a time would take a million updates; the short
            // messages already cover that piece size.
            if (piece == 1 && c.message.size() > 1000)
                continue;
            EXPECT_EQ(sha1Hex(c.message, piece), c.digest) << c.message.size() << " bytes by " << piece;
        }
    // Padding adds one byte and an 8-byte length, so 55 bytes just fill a block of 64 and 56 need
    // a second one. The same step comes again at 119 and 120.
    for (size_t length : {55, 56, 57, 63, 64, 65, 119, 120, 128}) {
        const std::string message(length, 'x');
        const platform::Sha1Digest expected = platform::sha1(message);
        // Pieces of 7 do not divide 64, so block borders fall inside a piece and the buffered rest
        // is exercised too.
        EXPECT_EQ(sha1Hex(message, 7), hex(expected.data(), expected.size())) << length;
    }
}

// RFC 2202's HMAC-SHA1 test cases, and keys at the block size: 64 bytes are used as they are,
// 65 are hashed first.
TEST(OAuthSignatureTest, hmacSha1KnownAnswers) {
    std::string key4;
    // Builds the bytes 1 to 25, the key of the fourth RFC case.
    for (int i = 1; i <= 25; ++i)
        key4 += static_cast<char>(i);
    const struct {
        std::string key;
        std::string data;
        const char* digest;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    // The two keys of 80 bytes are longer than a block and are hashed before use; one of them
    // comes with data longer than a block as well.
    for (const auto& c : cases) {
        uint8_t digest[20];
        hmac_sha1(bytesOf(c.data), c.data.size(), bytesOf(c.key), c.key.size(), digest);
        EXPECT_EQ(hex(digest, sizeof(digest)), c.digest) << c.data;
    }
    for (size_t length : {0, 63, 64, 65}) {
        const std::string key(length, 'k');
        uint8_t digest[20];
        // The temporary text lives until the end of this statement, long enough for the call; 4 is
        // its length.
        hmac_sha1(bytesOf(std::string("text")), 4, bytesOf(key), key.size(), digest);
        const platform::Sha1Digest expected = platform::hmacSha1(key, "text");
        EXPECT_EQ(hex(digest, sizeof(digest)), hex(expected.data(), expected.size())) << length;
    }
    // The provider signs with it: Base64 of the RFC's second case.
    EXPECT_EQ(OAHMAC_SHA1SignatureProvider().signClearText("what do ya want for nothing?", "Jefe"),
              "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}

TEST(OAuthSignatureTest, providersAndBase64) {
    // The plaintext method ignores the text and returns the key itself, so its signature is
    // nothing but the two joined secrets.
    EXPECT_EQ(OAPlaintextSignatureProvider().signClearText("", "s&t"), "s&t");
    EXPECT_EQ(OAPlaintextSignatureProvider().name(), "PLAINTEXT");
    for (const char* text : {"", "x", "a much longer clear text than one block of sixty-four bytes......"}) {
        const std::string signature = OAHMAC_SHA1SignatureProvider().signClearText(text, "key");
        // A digest has 20 bytes whatever the text length: six groups of three and two bytes left
        // over give 7 × 4 = 28 characters, the last one a single "=".
        ASSERT_EQ(signature.size(), 28u);
        EXPECT_EQ(signature.back(), '=');
    }

    // RFC 4648 section 10 vectors through the buffer routine.
    struct Vector {
        const char* in;
        const char* out;
    };
    const Vector vectors[] = {{"", ""},
                              {"f", "Zg=="},
                              {"fo", "Zm8="},
                              {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="},
                              {"fooba", "Zm9vYmE="},
                              {"foobar", "Zm9vYmFy"}};
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.in);
        const std::string in = v.in;
        char out[16];
        // Passed in as the room available and set by the call to the number of characters written.
        // No terminating zero is relied on, so the text is built with that length.
        size_t length = sizeof(out);
        ASSERT_TRUE(OABase64Encode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out, &length));
        EXPECT_EQ(std::string(out, length), v.out);
        // A line length of 0 means one line without any break, not even at the end.
        EXPECT_EQ(base64EncodingWithLineLength(platform::Data(in.begin(), in.end()), 0), v.out);
        const platform::Data back = dataWithBase64EncodedString(v.out);
        EXPECT_EQ(std::string(back.begin(), back.end()), in);
    }

    // Lines of 72 characters with CR LF; a buffer one byte short fails untouched.
    const std::vector<uint8_t> bytes57(57, 0xFF);
    // 54 bytes give 72 characters, one full line, plus its line break: 74. 57 bytes give 76
    // characters and one break: 78.
    EXPECT_EQ(OABase64EncodeEstimate(54), 74u);
    EXPECT_EQ(OABase64EncodeEstimate(57), 78u);
    std::string buffer(78, '#');
    // One less than needed. The routine must notice this before it writes, so the buffer still
    // holds only its filler afterwards.
    size_t length = 77;
    EXPECT_FALSE(OABase64Encode(bytes57.data(), 57, buffer.data(), &length));
    EXPECT_EQ(buffer, std::string(78, '#'));
    length = 78;
    ASSERT_TRUE(OABase64Encode(bytes57.data(), 57, buffer.data(), &length));
    EXPECT_EQ(buffer.substr(72, 2), "\r\n");
    // Three bytes of 0xFF are 24 one-bits, which encode as four "/"; they are the rest behind the
    // first line.
    EXPECT_EQ(buffer.substr(74), "////");
    length = 74;
    // Exactly one full line still ends with a line break, although nothing follows it.
    ASSERT_TRUE(OABase64Encode(bytes57.data(), 54, buffer.data(), &length));
    EXPECT_EQ(buffer.substr(72, 2), "\r\n");

    // Every byte value, across several lines and ending short of a full group: the lines put
    // together are the plain encoding.
    std::vector<uint8_t> every(256);
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<uint8_t>(i);
    // 256 bytes make 86 groups or 344 characters. Four full lines with a break each add 8, so the
    // size is 352; a larger estimate would leave filler in the joined text and fail the
    // comparison.
    std::string lines(OABase64EncodeEstimate(every.size()), '#');
    length = lines.size();
    ASSERT_TRUE(OABase64Encode(every.data(), every.size(), lines.data(), &length));
    std::string joined;
    // Steps over 72 characters and the 2 of the line break. The fifth line starts at 296 and has
    // only 56 characters, so no break is looked for behind it.
    for (size_t at = 0; at < lines.size(); at += 74) {
        joined += lines.substr(at, 72);
        if (at + 72 < lines.size()) {
            EXPECT_EQ(lines.substr(at + 72, 2), "\r\n") << at;
        }
    }
    EXPECT_EQ(joined, platform::base64Encode(platform::Data(every.begin(), every.end())));

    // Lenient decoding: skips what is not in the alphabet, stops at the first "=".
    const platform::Data lenient = dataWithBase64EncodedString("Zm9v\nYm*Fy=Zm9v");
    EXPECT_EQ(std::string(lenient.begin(), lenient.end()), "foobar");
    // Line lengths count in groups of four characters.
    EXPECT_EQ(base64EncodingWithLineLength(platform::Data(6, 'a'), 4), "YWFh\nYWFh\n");
    // With a limit of 6 the first group of four is still below it, so the second is added and the
    // line breaks at 8 characters. Groups are not split.
    EXPECT_EQ(base64EncodingWithLineLength(platform::Data(6, 'a'), 6), "YWFhYWFh\n");
}

} // namespace
