/*
 * Checks what an ad request sends about the device and its user. Setters fill an ADNRequest,
 * parameters() merges that with device facts and the shared settings, and the tests look at the
 * resulting keys, including those that must be absent. Locations get the closest look: they are
 * coarsened, written as text, and either encoded or enciphered. Device, screen, audio and
 * application state is shared by the whole process, so tests that change it set it before building
 * a request, and several put it back at the end.
 */
#include "ads/adnet/ADNRequest.h"

#include "AdNetTestSupport.h"
#include "ads/adnet/ADNMacros.h"
#include "ads/adnet/ADNPrivateUtilities.h"
#include "ads/adnet/ADN_TKStringEncoding.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceOrientation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <tuple>

namespace {

class AdnRequestTest : public AdNetTest {};

// Gender, birthday and location are set on purpose: without the user's consent they must not show
// up in the parameters. The other absent keys have had nothing set that would produce them.
TEST_F(AdnRequestTest, emptyRequestCarriesDeviceFactsAndNothingPersonal) {
    ADNRequest request;
    request.gender = 1;
    request.setBirthdayWithMonth(4, 3, 1980);
    request.setLocationWithLatitude(48.85f, 2.35f, 30.0f);
    auto p = request.parameters();
    EXPECT_EQ(p.at("js").asString(), "afma-sdk-i-v5.0.5");
    EXPECT_EQ(p.at("preqs"), platform::Value(0));
    EXPECT_EQ(p.at("u_sd").asString(), "2");
    EXPECT_EQ(p.at("u_w").asString(), "320");
    EXPECT_EQ(p.at("u_so").asString(), "p");
    EXPECT_NE(p.at("app_name").asString().find("iphone."), std::string::npos);
    EXPECT_TRUE(p.count("session_id"));
    for (const char* absent : {"cust_gender", "cust_age", "kw", "uule", "extras", "adtest", "testing", "isu",
                               "ios_metadata", "cap_bs"}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(p.count(absent));
    }
}

// The same kinds of facts as in the test above, now with consent given before parameters() is
// called. The birthday arrives as month, day, year and leaves as year, month, day: (4, 3, 1980)
// becomes "19800403".
TEST_F(AdnRequestTest, personalFactsNeedTheUsersConsent) {
    ADNSettings::setPersonalisedAdsAllowed(true);
    ADNSettings::shared().locationKey = platform::Data(16, 7);
    ADNRequest request;
    request.gender = 2;
    request.setBirthdayWithMonth(4, 3, 1980);
    request.setLocationWithDescription("Paris");
    auto p = request.parameters();
    EXPECT_EQ(p.at("cust_gender").asString(), "2");
    EXPECT_EQ(p.at("cust_age").asString(), "19800403");
    EXPECT_EQ(p.at("uule").asString().substr(0, 2), "a+");
    EXPECT_EQ(p.at("isu").asString().size(), 32u);
}

// Only 1 and 2 are known values. Anything else is left out of both the request and its description
// rather than sent as a number.
TEST_F(AdnRequestTest, genderOutsideOneAndTwoIsNotSent) {
    ADNSettings::setPersonalisedAdsAllowed(true);
    for (int gender : {0, 3, -1}) {
        ADNRequest request;
        request.gender = gender;
        EXPECT_FALSE(request.parameters().count("cust_gender"));
        EXPECT_EQ(request.description().find("gender"), std::string::npos);
    }
}

// Latitude may run to 90 and longitude to 180 in either direction, limits included. A zero in
// either coordinate counts as no location, and NaN is refused as well.
TEST_F(AdnRequestTest, preciseLocationsAndTheirLimits) {
    struct Case {
        float lat, lon;
        bool precise;
    } cases[] = {
        {0.0f, 10.0f, false},     {10.0f, 0.0f, false},    {90.0f, -180.0f, true},
        {90.0001f, 10.0f, false}, {10.0f, 180.01f, false}, {NAN, 10.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lat);
        ADNRequest request;
        // A valid location goes in first so that a refused call has something to clear; otherwise
        // an empty result would prove nothing.
        request.setLocationWithLatitude(1.0f, 1.0f, 5.0f);
        request.setLocationWithLatitude(c.lat, c.lon, 5.0f);
        EXPECT_EQ(request.location().has_value(), c.precise); // an invalid call also clears the old one
    }
    ADNRequest request;
    request.setLocationWithDescription("");
    EXPECT_FALSE(request.location());
}

// The place name sits between double quotes in the text, so a double quote inside it would end the
// field early; each is turned into a single one. A described location needs no key: "a+" is
// followed by plain web-safe Base64.
TEST_F(AdnRequestTest, descriptiveLocationSwapsDoubleQuotes) {
    auto location = ADNLocation::withDescription("the \"old\" town");
    ASSERT_TRUE(location);
    auto text = location->oolongRepresentation(std::nullopt);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->substr(0, 2), "a+");
    auto decoded =
        ADN_TKStringEncoding::rfc4648Base64WebsafeStringEncoding()->stringByDecoding(text->substr(2));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, "role: 6 producer: 24 historical_role: 1 historical_producer: 12 timestamp: "
                        "1796990400000000 loc: \"the 'old' town\"");
}

// Undoes the enciphered form: three characters of prefix, then Base64 of a 16-byte IV followed by
// AES-128-CBC blocks. Returns an empty string when the data cannot be decoded or is shorter than
// the IV plus one block, 32 bytes.
std::string decipher(const std::string& uule, const platform::Data& key) {
    auto bytes = ADN_TKStringEncoding::rfc4648Base64WebsafeStringEncoding()->decode(uule.substr(3));
    if (!bytes || bytes->size() < 32)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), bytes->data());
    // Padding is left in the result, because the callers check its bytes; OpenSSL would otherwise
    // strip it.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    std::string out(bytes->size(), '\0');
    int written = 0, last = 0;
    EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                      bytes->data() + 16, int(bytes->size() - 16));
    // With padding off the update has already written the whole blocks, so this adds nothing, but
    // its count is still included in the final size.
    EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    out.resize(size_t(written + last));
    return out;
}

// The same location is enciphered twice under one key. The results must differ, since each carries
// its own IV, yet both must decipher to the same padded text.
TEST_F(AdnRequestTest, preciseLocationIsEncipheredUnderTheConfiguredKeyWithAFreshIv) {
    // Sent coarsened: a tenth of a degree, and at least 10 km of accuracy.
    auto location = ADNLocation::withLatitude(48.8584f, 2.2945f, 12.5f);
    ASSERT_TRUE(location);
    EXPECT_FALSE(location->oolongRepresentation(std::nullopt)); // no key, nothing sent
    platform::Data key(16);
    // Gives 0, 17, 34 up to 255: sixteen different bytes that still fit in a byte, so a key used
    // in the wrong order would not decipher.
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t(i * 17);
    auto first = location->oolongRepresentation(key);
    auto second = location->oolongRepresentation(key);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->substr(0, 3), "e1+");
    EXPECT_NE(*first, *second);
    std::string clear = decipher(*first, key);
    std::string text = location->preciseText();
    EXPECT_EQ(text,
              "role: 6 producer: 24 historical_role: 1 historical_producer: 12 timestamp: 1796990400000000 "
              "latlng <latitude_e7: 489000000 longitude_e7: 23000000> radius: 10000000");
    // The text here has 163 characters, 3 over ten blocks, so 13 bytes of value 13 are added and
    // the clear text is 176 bytes long.
    size_t pad = 16 - text.size() % 16;
    EXPECT_EQ(clear, text + std::string(pad, char(pad)));
    EXPECT_EQ(decipher(*second, key), clear);
}

// Each coordinate is rounded to the nearest tenth and the accuracy is raised to at least 10 km,
// whereas 25 km stays as it is. The radius is written in thousandths of a metre, so 10000 m reads
// 10000000.
TEST_F(AdnRequestTest, aLocationLeavesCoarsenedToATownsSize) {
    struct Case {
        const char* name;
        float lat, lon, metres;
        const char* latlng;
        const char* description;
    } cases[] = {
        {"street", 48.8584f, 2.2945f, 12.5f,
         "latitude_e7: 489000000 longitude_e7: 23000000> radius: 10000000", "48.900002,2.300000"},
        {"south-west", -33.8688f, -151.2093f, 3.0f,
         "latitude_e7: -339000000 longitude_e7: -1512000000> radius: 10000000", "-33.900002,-151.199997"},
        {"near the meridian", 51.4779f, 0.0015f, 20.0f,
         "latitude_e7: 515000000 longitude_e7: 0> radius: 10000000", "51.500000,0.000000"},
        {"already vague", 10.04f, 20.06f, 25000.0f,
         "latitude_e7: 100000000 longitude_e7: 201000000> radius: 25000000", "10.000000,20.100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto location = ADNLocation::withLatitude(c.lat, c.lon, c.metres);
        ASSERT_TRUE(location);
        EXPECT_NE(location->preciseText().find(c.latlng), std::string::npos) << location->preciseText();
        // The description prints the stored float, hence 48.900002, although the text that is sent
        // has exactly 489000000 for the same latitude.
        EXPECT_EQ(location->description(), c.description);
        EXPECT_GE(location->accuracy(), ADNLocation::kCoarseRadius);
    }
}

TEST_F(AdnRequestTest, textOfWholeBlocksGetsAFullBlockOfPadding) {
    // The digits of the coordinates and the accuracy make the length vary; find a text that fills
    // whole blocks.
    for (float latitude : {0.01f, 0.5f, 1.5f, 15.5f, -15.5f})
        for (float longitude : {0.01f, 0.5f, 1.5f, 15.5f, 150.5f, -150.5f})
            for (float metres : {10001.0f, 100001.0f, 1000001.0f}) {
                // Apart from its three numbers the text has 138 characters, so their digits and
                // signs must add up to 22 to reach 160. Latitude 0.01, longitude -150.5 and
                // 1000001 m do: 1 + 11 + 10. The accuracies lie above 10 km because smaller ones
                // would be raised to the same number.
                auto location = ADNLocation::withLatitude(latitude, longitude, metres);
                if (location->preciseText().size() % 16 != 0)
                    continue;
                platform::Data key(16, 1);
                std::string clear = decipher(*location->oolongRepresentation(key), key);
                // A text that already fills its blocks still gets sixteen more bytes, each of
                // value 16. Without them a reader could not tell padding from text.
                ASSERT_EQ(clear.size(), location->preciseText().size() + 16);
                EXPECT_EQ(clear.back(), char(16));
                return;
            }
    // Reached when no combination fits, so the test cannot pass without having checked a padded
    // text.
    FAIL() << "no location gave a text of whole blocks";
}

// The list is compared with deviceIdentifierOrSimulator(), not with the value deviceIdentifier()
// returns, so listing the latter does not switch test ads on. The match may stand anywhere in the
// list.
TEST_F(AdnRequestTest, testDevicesMatchTheRawIdentifierOnly) {
    ADNSettings::setPersonalisedAdsAllowed(true);
    ADNRequest request;
    request.testDevices =
        std::vector<std::string>{ADNIdentifierUtilities::sharedInstance().deviceIdentifier()};
    EXPECT_FALSE(request.parameters().count("adtest"));
    request.testDevices =
        std::vector<std::string>{"x", ADNIdentifierUtilities::deviceIdentifierOrSimulator()};
    EXPECT_EQ(request.parameters().at("adtest").asString(), "on");
}

TEST_F(AdnRequestTest, installIdentifierIsKeptAndNotTheMachines) {
    std::string first = ADNIdentifierUtilities::deviceIdentifierOrSimulator();
    // Dropping the shared state makes the next call find the identifier again. Getting the same
    // one shows that it outlives the reset.
    ADNIdentifierUtilities::reset();
    EXPECT_EQ(ADNIdentifierUtilities::deviceIdentifierOrSimulator(), first);
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

// A copy for loading uses the same keyword list as its source, so a word added to either appears
// in both. The counter is not carried over: the copy starts at 0 although the source stands at 5.
// Empty keywords are ignored.
TEST_F(AdnRequestTest, copiesShareTheirKeywords) {
    ADNRequest request;
    request.addKeyword("run");
    ADNRequest copy = request.copyForLoad();
    copy.addKeyword("walk");
    request.addKeyword("");
    EXPECT_EQ(request.keywords(), (std::vector<std::string>{"run", "walk"}));
    request.setCounter(5);
    EXPECT_EQ(request.copyForLoad().counter(), 0);
    EXPECT_EQ(request.parameters().at("kw"), platform::Value(platform::Array{"run", "walk"}));
}

// A closing script tag in a value has to survive the trip through script-ready JSON and back
// unchanged. Additional parameters travel nested under "extras", and the counter stays a number,
// not a string.
TEST_F(AdnRequestTest, parametersBecomeJsonWithNestedValues) {
    ADNRequest request;
    request.additionalParameters = platform::Dictionary{{"q", "</script>"}};
    request.setCounter(3);
    std::string json = ADNMacros::jsonForScript(request.parameters());
    auto back = ADNMacros::readJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->find("extras")->find("q")->asString(), "</script>");
    EXPECT_EQ(back->find("preqs")->asDecimal(), platform::Decimal::fromInteger(3));
}

TEST_F(AdnRequestTest, deprecatedTestingFlagIsLoggedAndSent) {
    ADNRequest request;
    request.testing = true;
    // Capturing has to begin before parameters() is called, because the warning is logged during
    // that call.
    platform::LogCapture capture;
    auto p = request.parameters();
    EXPECT_EQ(p.at("testing").asString(), "1");
    EXPECT_TRUE(
        capture.contains("<AdNet> \"testing\" property has been deprecated.  Use \"testDevices\" instead."));
}

TEST_F(AdnRequestTest, descriptionListsOnlyWhatIsSet) {
    ADNRequest request;
    request.gender = 2;
    request.setLocationWithDescription(std::string("Paris"));
    request.addKeyword("run");
    std::string text = request.description();
    // rfind with position 0 tests for a prefix. The object's address follows, so the rest is
    // searched for from the closing bracket on.
    EXPECT_EQ(text.rfind("ADNRequest<0x", 0), 0u);
    EXPECT_NE(text.find(">: \ngender:Female\nlocation:Paris\nkeywords:"), std::string::npos) << text;
    EXPECT_EQ(text.find("birthday"), std::string::npos);
    EXPECT_EQ(text.find("additionalParameters"), std::string::npos);
}

// A part missing from the version counts as 0, so "4.3" is 4, 3, 0. The major number decides
// first: 4.3 satisfies a minimum of 3.9 although 3 is less than 9.
TEST_F(AdnRequestTest, systemVersionComparisons) {
    std::string saved = platform::Device::current().systemVersion;
    platform::Device::current().systemVersion = "4.3";
    int major = -1, minor = -1, bug = -1;
    ADNIdentifierUtilities::getOSMajor(&major, &minor, &bug);
    EXPECT_EQ(std::make_tuple(major, minor, bug), std::make_tuple(4, 3, 0));
    EXPECT_TRUE(ADNRequest::deviceAtLeastMinimumOSMajorVersion(4, 3));
    EXPECT_TRUE(ADNRequest::deviceAtLeastMinimumOSMajorVersion(3, 9));
    EXPECT_FALSE(ADNRequest::deviceAtLeastMinimumOSMajorVersion(4, 4));
    EXPECT_TRUE(ADNIdentifierUtilities::isOSAtLeastMajor(4, 3, 0));
    EXPECT_FALSE(ADNIdentifierUtilities::isOSAtLeastMajor(4, 3, 1));
    EXPECT_FALSE(ADNIdentifierUtilities::isOSAtLeastMajor(5, 0, 0));
    platform::Device::current().systemVersion = saved;
}

// The flag "ios_ipadc" needs both an iPad machine name and the phone idiom. The platform name
// comes from the machine alone, so the idiom does not change it.
TEST_F(AdnRequestTest, aPhoneApplicationOnATabletSaysSo) {
    std::string saved = platform::Device::current().model;
    ADNScreenFacts& screen = ADNIdentifierUtilities::sharedInstance().screen;
    struct Case {
        const char* machine;
        bool phoneIdiom;
        const char* platform;
        bool tabletRunningPhoneApp;
    };
    const Case cases[] = {
        {"iPad2,1", true, "iPad", true},
        {"iPad2,1", false, "iPad", false},
        {"iPhone4,1", true, "iPhone", false},
        {"iPod4,1", true, "iPod touch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + (c.phoneIdiom ? " phone idiom" : " tablet idiom"));
        platform::Device::current().model = c.machine;
        screen.phoneIdiom = c.phoneIdiom;
        auto p = ADNRequest().parameters();
        EXPECT_EQ(p.at("platform").asString(), c.platform);
        // An absent key is read as an empty string, so one comparison covers both the flag being
        // "1" and its not being sent.
        EXPECT_EQ(p.count("ios_ipadc") ? p.at("ios_ipadc").asString() : "",
                  c.tabletRunningPhoneApp ? "1" : "");
    }
    screen.phoneIdiom = true;
    platform::Device::current().model = saved;
}

// "u_so" follows the status bar as the phone is turned; lying flat keeps the way it was.
TEST_F(AdnRequestTest, orientationIsTheStatusBars) {
    auto& phone = platform::DeviceOrientation::shared();
    struct Case {
        int turn;
        const char* so;
    };
    // The order of the rows matters. Turns 3 and 4 are landscape, 1 and 2 upright, 5 and 6 flat; 5
    // keeps the "l" left by 4, and 6 keeps the "p" left by 2.
    const Case cases[] = {{3, "l"}, {1, "p"}, {4, "l"}, {5, "l"}, {2, "p"}, {6, "p"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        ASSERT_TRUE(phone.turn(c.turn));
        EXPECT_EQ(ADNRequest().parameters().at("u_so").asString(), c.so);
    }
    phone.turn(1);
    phone.reset();
}

// "u_audio" reads the audio session's route at every request, as a headset goes in and out.
TEST_F(AdnRequestTest, audioRouteIsTheSessionsRoute) {
    auto& session = platform::AudioSession::shared();
    // Builds a new request for each reading, so an answer cannot be left over from an earlier
    // route.
    auto audio = [] { return ADNRequest().parameters().at("u_audio").asString(); };
    EXPECT_EQ(audio(), "1") << "the built-in speaker";
    session.plugHeadset();
    EXPECT_EQ(audio(), "5") << "a route of another name";
    struct Case {
        const char* route;
        const char* code;
    };
    // Names are matched exactly: "Speaker" is 1, but "speaker" falls to 5 with the unknown routes.
    // An empty name has its own code, 3.
    const Case cases[] = {
        {"Headphone", "2"}, {"Headset", "2"}, {"", "3"}, {"Speaker", "1"}, {"speaker", "5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        session.setRoute(c.route, platform::AudioSession::RouteChangeReasonNewDeviceAvailable);
        EXPECT_EQ(audio(), c.code);
    }
    // A headphone route is set before the failures. If it were still read the answer would be "2",
    // so "1" shows that a failed query falls back to the speaker's code.
    session.setRoute("Headphone", platform::AudioSession::RouteChangeReasonNewDeviceAvailable);
    session.failProperty(platform::AudioSession::PropertyAudioRoute,
                         platform::AudioSession::ErrorUnsupportedProperty);
    EXPECT_EQ(audio(), "1") << "a session that cannot tell";
    session.failProperty(platform::AudioSession::PropertyAudioRoute, -50);
    EXPECT_EQ(audio(), "1") << "a failure without a route";
    session.reset();
}

TEST_F(AdnRequestTest, localeIsTheFirstLanguageLowerCased) {
    platform::UserDefaults::standard().setObject("AppleLanguages", platform::Array{"en-GB", "fr"});
    EXPECT_EQ(ADNRequest().parameters().at("hl").asString(), "en-gb");
    // Shared device facts are dropped before the list is emptied, so the second request cannot
    // answer from the first language list. With no language the key is left out.
    ADNIdentifierUtilities::reset();
    platform::UserDefaults::standard().setObject("AppleLanguages", platform::Array{});
    EXPECT_FALSE(ADNRequest().parameters().count("hl"));
}

TEST_F(AdnRequestTest, storeMetadataIsReadBesideTheSandboxFoldersButNeverSent) {
    std::string documents = platform::Home::documents();
    // Cutting the documents path at its last slash gives the folder that holds it, and the
    // metadata file is placed there, next to Documents.
    std::string path = documents.substr(0, documents.rfind('/')) + "/iTunesMetadata.plist";
    auto& device = ADNIdentifierUtilities::sharedInstance();
    // A file whose root is not a dictionary reads as empty, just like a missing file, so callers
    // need not tell the two apart.
    ASSERT_TRUE(platform::writePropertyListFile(path, platform::Array{"not", "a dictionary"},
                                                platform::PropertyListFormat::Xml));
    EXPECT_TRUE(ADNIdentifierUtilities::readITunesMetadataFileAt(path).empty());
    EXPECT_TRUE(ADNIdentifierUtilities::readITunesMetadataFileAt(path + ".missing").empty());
    ASSERT_TRUE(platform::writePropertyListFile(path, platform::Dictionary{{"itemName", "Zirezudiz"}},
                                                platform::PropertyListFormat::Xml));
    EXPECT_EQ(device.iTunesMetadata(), (platform::Dictionary{{"itemName", "Zirezudiz"}}));
    EXPECT_FALSE(ADNRequest().parameters().count("ios_metadata"));
}

// Companions are filed under the address of their owner, not its contents: the three owners hold
// the same value, yet each finds its own companion or none.
TEST(AdnPrivateObjects, eachObjectKeepsItsOwnCompanionUntilItRemovesIt) {
    struct Owner {
        int same = 1;
    };
    const Owner first, second, never; // alike, yet three objects
    auto record = std::make_shared<std::string>("first's");
    std::weak_ptr<std::string> firstRecord = record;
    // The pointer is moved in, so the test keeps only a weak one. Whether that has expired then
    // tells whether the store still holds the object.
    ADNPrivateUtilities::setPrivateObject(std::move(record), &first);
    ADNPrivateUtilities::setPrivateObject(std::make_shared<std::string>("second's"), &second);
    EXPECT_FALSE(firstRecord.expired()) << "held while stored";
    EXPECT_EQ(*ADNPrivateUtilities::privateObjectForKey<std::string>(&first), "first's");
    EXPECT_EQ(*ADNPrivateUtilities::privateObjectForKey<std::string>(&second), "second's");
    EXPECT_EQ(ADNPrivateUtilities::privateObjectForKey(&never), nullptr);

    ADNPrivateUtilities::setPrivateObject(std::make_shared<std::string>("first's again"), &first);
    EXPECT_TRUE(firstRecord.expired()) << "a replaced companion is let go";
    EXPECT_EQ(*ADNPrivateUtilities::privateObjectForKey<std::string>(&first), "first's again");

    // Removing one entry must leave the other alone. Both are removed before the owners go out of
    // scope, since a later object at the same address would otherwise find the old companion.
    ADNPrivateUtilities::removePrivateObjectForKey(&first);
    EXPECT_EQ(ADNPrivateUtilities::privateObjectForKey(&first), nullptr);
    EXPECT_EQ(*ADNPrivateUtilities::privateObjectForKey<std::string>(&second), "second's");
    ADNPrivateUtilities::removePrivateObjectForKey(&second);
    EXPECT_EQ(ADNPrivateUtilities::privateObjectForKey(&second), nullptr);
}

// Checks fixed codes and number texts without building a request. Whole floats lose their
// decimals, so 10.0 is "10". A route that could not be read (nullopt) gives 1, whereas one read as
// empty gives 3.
TEST(AdnRequestStatic, typesAndVersions) {
    EXPECT_EQ(ADNRequest::requestTypeFromString("adnet"), 4);
    EXPECT_EQ(ADNRequest::requestTypeFromString("xfp"), 5);
    EXPECT_EQ(ADNRequest::requestTypeFromString("adsense"), 1);
    EXPECT_EQ(ADNRequest::requestTypeFromString("gwhirl"), 0);
    EXPECT_EQ(ADNNumberUtilities::stringWithFloat(10.0f), "10");
    EXPECT_EQ(ADNNumberUtilities::stringWithFloat(0.5f), "0.5");
    EXPECT_EQ(ADNNumberUtilities::stringWithFloat(1.5f), "1.5");
    EXPECT_EQ(ADNIdentifierUtilities::audioRouteCode(std::nullopt), 1);
    EXPECT_EQ(ADNIdentifierUtilities::audioRouteCode(""), 3);
    EXPECT_EQ(ADNIdentifierUtilities::audioRouteCode("Headset"), 2);
    EXPECT_EQ(ADNIdentifierUtilities::audioRouteCode("speaker"), 5);
}

} // namespace

// Which of a list of addresses the application could open, asked of the application itself: the
// answer changes with it, each text is answered once, and a request still carries none of it.
// (Outside the anonymous namespace: a fixture there breaks g++'s unity batches.)
class AdnOpenableURLsTest : public AdNetTest {};

TEST_F(AdnOpenableURLsTest, eachTextIsAnsweredByWhetherTheApplicationCanOpenIt) {
    struct Case {
        const char* name;
        bool opensURLs;
        std::vector<std::string> urls;
        platform::Dictionary answer;
    };
    const Case cases[] = {
        {"a phone that opens links",
         true,
         {"itms-books://", "kindle://home", "", "kindle://home"},
         {{"itms-books://", true}, {"kindle://home", true}, {"", false}}},
        {"a phone that opens nothing",
         false,
         {"itms-books://", "https://a.test/x"},
         {{"itms-books://", false}, {"https://a.test/x", false}}},
        {"no texts", true, {}, {}},
    };
    auto& application = platform::Application::shared();
    application.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application.setOpensURLs(c.opensURLs);
        const platform::Dictionary answer = ADNIdentifierUtilities::sharedInstance().canOpenURLs(c.urls);
        EXPECT_EQ(answer, c.answer);
        // Values must be true booleans, not the numbers 0 and 1.
        for (const auto& [url, value] : answer)
            EXPECT_TRUE(value.isBoolean()) << url;
        EXPECT_TRUE(application.openedURLs().empty()) << "asking opens nothing";
        EXPECT_FALSE(ADNIdentifierUtilities::sharedInstance().parameters().count("cap_bs"));
    }
    // The application object is shared, so its link setting is put back for whichever test runs
    // next.
    application.reset();
}
