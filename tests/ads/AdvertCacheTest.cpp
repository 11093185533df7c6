/*
 * Tests the advert cache end to end: a local peer serves the replies and pictures, a check
 * downloads them, and the tests look at the outcome text, the files under the home folder and the
 * adverts read back. `publish` sets both replies a check asks for, the short one naming the block
 * and the full one carrying it. Stored files and settings carry over between the checks of one
 * test, which lets a later check be compared with an earlier one.
 */
#include "AdvertTest.h"
#include "ads/inhouse/AdvertServiceInternal.h"
#include "ads/inhouse/RTAdvertService.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URLError.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// One advert entry; `id` is JSON (a number or a quoted text).
std::string advert(const std::string& id, const std::string& pictures) {
    // The quotes go only from the copy used in the title, text and link, so a text id stays text
    // in `id_ad`: an id of "12" in quotes gives "id_ad":"12" but the title T12 and the link
    // /buy/12.
    std::string plain = id;
    std::erase(plain, '"');
    return R"({"id_ad":)" + id + R"(,"title":"T)" + plain + R"(","text":"X)" + plain +
           R"(","yesbuttonlink":"/buy/)" + plain + "\"" + pictures + "}";
}

class AdvertCacheTest : public ListeningAdvertTest<AdvertListener> {
protected:
    void SetUp() override {
        ListeningAdvertTest::SetUp();
        peer.answer("/img/p.png", {200, "PORTRAIT", 0.0, "image/png"});
        peer.answer("/img/l.png", {200, "LANDSCAPE", 0.0, "image/png"});
        peer.answer("/img/i.png", {200, "ICON", 0.0, "image/png"});
    }
    void publish(const std::string& blockId, const std::string& adverts) {
        peer.answer("/json/", {200, R"({"id_adblock":")" + blockId + R"(","adverts":[)" + adverts + "]}"});
        // The short reply, picked by the onlyid=1 query, is an array holding the id alone, while
        // the full reply is an object. A case can replace one of them after this call and leave
        // the other valid.
        peer.answer("/json/", {200, R"([{"id_adblock":")" + blockId + R"("}])"}, "onlyid=1");
    }
    // The outcome of one check: "downloaded" or the failure's code and message.
    std::string check() { return advertCheck(listener); }
    std::string read(const std::string& path) {
        auto bytes = platform::readFile(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
    }
    // Every file under the home folder, relative to it.
    std::vector<std::string> filesUnderHome() {
        std::vector<std::string> files;
        for (auto& e : std::filesystem::recursive_directory_iterator(m_root))
            if (e.is_regular_file())
                files.push_back(std::filesystem::relative(e.path(), m_root).string());
        // Directory order is unspecified, so sorting is what makes two snapshots comparable.
        // Folders are left out, so an empty one would not show.
        std::sort(files.begin(), files.end());
        return files;
    }
};

// Starts with a comma because `advert` places it straight after the link's closing quote.
const std::string kPortrait = R"(,"image_portraite":"/img/p.png")";
const std::string kAll =
    R"(,"image_icon":"/img/i.png","image_landscape":"/img/l.png","image_portraite":"/img/p.png")";

} // namespace

// Covers a numeric id, a quoted id and an advert with only an icon. The third has no portrait or
// landscape picture and is dropped without failing the block.
TEST_F(AdvertCacheTest, aNewBlockIsStoredWithItsPicturesAndReadBack) {
    publish("b1", advert("11", kAll) + "," + advert("\"12\"", kPortrait) + "," +
                      advert("13", R"(,"image_icon":"/img/i.png")"));
    EXPECT_EQ(check(), "downloaded");
    std::string folder = RTAdvertService::getAdvertPath() + "/iPhone";
    EXPECT_EQ(read(folder + "/11/portrait.png"), "PORTRAIT");
    EXPECT_EQ(read(folder + "/11/landscape.png"), "LANDSCAPE");
    EXPECT_EQ(read(folder + "/11/icon.png"), "ICON");
    EXPECT_EQ(read(folder + "/12/portrait.png"), "PORTRAIT");
    EXPECT_FALSE(platform::FileManager::fileExists(folder + "/13"));

    auto adverts = RTAdvertService::getAdverts();
    ASSERT_EQ(adverts.size(), 2u);
    EXPECT_EQ(adverts[0].advertId, "11");
    EXPECT_EQ(adverts[0].advertHeader, "T11");
    EXPECT_EQ(adverts[0].advertText, "X11");
    EXPECT_EQ(adverts[0].buyUrl, peer.address() + "/buy/11");
    EXPECT_EQ(adverts[0].portraitImage, folder + "/11/portrait.png");
    EXPECT_EQ(adverts[0].landscapeImage, folder + "/11/landscape.png");
    EXPECT_EQ(adverts[1].landscapeImage, "");
    // The icon path is given whether or not the file exists.
    EXPECT_EQ(adverts[1].iconImage, folder + "/12/icon.png");

    // The block file is a plain XML property list an outside tool reads.
    std::string command = "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                          "sys.exit(0 if d['id_adblock']=='b1' and d['device']=='iPhone' and "
                          "[a['id_ad'] for a in d['adverts']]==['11','12'] else 1)\" '" +
                          RTAdvertService::getLastAdvertPath() + "'";
    // The script exits with 0 only when the block id, the device and the two kept advert ids
    // match, so the dropped 13 must be absent from the file too.
    EXPECT_EQ(std::system(command.c_str()), 0);

    // The same block again is nothing new.
    EXPECT_EQ(check(), "14 No new adverts received");
}

// Stores block b1 once, then runs a table of failing checks against it. Each row must give its
// exact code and message, and must leave the same files and the same readable advert.
TEST_F(AdvertCacheTest, aFailedCheckLeavesTheStoredBlockAsItWas) {
    publish("b1", advert("11", kPortrait));
    ASSERT_EQ(check(), "downloaded");
    auto before = filesUnderHome();

    // `arrange` runs just before the row's check, not when the table is built. Answers set by one
    // row stay on the peer, so later rows publish b2 afresh.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string outcome;
    };
    const std::string bad = "13 No adverts received";
    const Case cases[] = {
        {"id reply garbage",
         [&] {
             peer.answer("/json/", {200, "{{"}, "onlyid=1");
         },
         bad},
        {"id reply empty",
         [&] {
             peer.answer("/json/", {200, "[]"}, "onlyid=1");
         },
         bad},
        {"block reply an array",
         [&] {
             publish("b2", "");
             // Set after `publish`, which would otherwise overwrite it. The id reply still names
             // b2, so the check has a new block to ask for.
             peer.answer("/json/", {200, "[1]"});
         },
         bad},
        {"block without adverts", [&] { publish("b2", ""); }, bad},
        {"adverts not an array",
         [&] {
             publish("b2", "");
             peer.answer("/json/", {200, R"({"id_adblock":"b2","adverts":{"a":1}})"});
         },
         bad},
        {"advert not a dictionary", [&] { publish("b2", "7"); }, bad},
        {"only icons", [&] { publish("b2", advert("21", R"(,"image_icon":"/img/i.png")")); }, bad},
        {"missing title",
         [&] {
             publish("b2", R"({"id_ad":21,"text":"x","yesbuttonlink":"/b","image_portraite":"/img/p.png"})");
         },
         "13 Advert title parse error"},
        {"missing link",
         [&] { publish("b2", R"({"id_ad":21,"title":"t","text":"x","image_portraite":"/img/p.png"})"); },
         "13 Advert url parse error"},
        {"missing id", [&] { publish("b2", R"({"title":"t","text":"x","yesbuttonlink":"/b"})"); },
         "15 Advert advertId parse error"},
        {"id climbing out", [&] { publish("b2", advert("\"../../../Documents/x\"", kPortrait)); },
         "15 Advert advertId parse error"},
        {"id with a slash", [&] { publish("b2", advert("\"a/b\"", kPortrait)); },
         "15 Advert advertId parse error"},
        {"id twice", [&] { publish("b2", advert("21", kPortrait) + "," + advert("21", kPortrait)); },
         "15 Advert advertId parse error"},
        {"picture missing on the server",
         [&] { publish("b2", advert("21", R"(,"image_portraite":"/img/none.png")")); },
         "13 Advert portrait image parse error"},
        {"picture empty",
         [&] {
             peer.answer("/img/empty.png", {200, ""});
             publish("b2", advert("21", R"(,"image_landscape":"/img/empty.png")"));
         },
         "13 Advert landscape image parse error"},
        {"picture too big",
         [&] {
             // 5 << 20 is 5,242,880 bytes. The valid portrait beside it does not save the advert:
             // an icon that is named must arrive.
             peer.answer("/img/huge.png", {200, std::string(5 << 20, 'x')});
             publish("b2", advert("21", R"(,"image_icon":"/img/huge.png")" + kPortrait));
         },
         "13 Advert icon parse error"},
        {"picture on another scheme",
         [&] { publish("b2", advert("21", R"(,"image_portraite":"file:///etc/passwd")")); },
         "13 Advert portrait image parse error"},
        {"second picture fails after the first arrived",
         [&] {
             // The first picture is already fetched when /img/x.png, which has no answer, fails;
             // the file comparison then shows that the first was not kept.
             publish("b2",
                     advert("21", kPortrait) + "," + advert("22", R"(,"image_portraite":"/img/x.png")"));
         },
         "13 Advert portrait image parse error"},
        // Each advert is checked and its pictures fetched before the next is looked at.
        {"first advert's icon fails, second lacks its title",
         [&] {
             // If all fields were checked before any picture was fetched, this would report the
             // missing title instead of the icon.
             publish("b2",
                     advert("21", R"(,"image_icon":"/img/none.png")" + kPortrait) + "," +
                         R"({"id_ad":22,"text":"x","yesbuttonlink":"/b","image_portraite":"/img/p.png"})");
         },
         "13 Advert icon parse error"},
        {"first advert's portrait fails, second has no id",
         [&] {
             publish("b2", advert("21", R"(,"image_portraite":"/img/none.png")") + "," +
                               R"({"title":"t","text":"x","yesbuttonlink":"/b"})");
         },
         "13 Advert portrait image parse error"},
        {"first advert's landscape fails, second is no advert",
         [&] { publish("b2", advert("21", R"(,"image_landscape":"/img/none.png")") + ",7"); },
         "13 Advert landscape image parse error"},
        {"first advert lacks its text, second's picture fails",
         [&] {
             publish("b2",
                     R"({"id_ad":21,"title":"t","yesbuttonlink":"/b","image_portraite":"/img/p.png"},)" +
                         advert("22", R"(,"image_portraite":"/img/none.png")"));
         },
         "13 Advert text parse error"},
        {"the list cannot be put in place once the pictures are swapped",
         [&] {
             publish("b2", advert("21", kPortrait));
             // Fails the placing of the list after the new pictures have been swapped in, so the
             // old ones must be put back for the snapshot to match. The code 5 in the outcome is
             // EIO.
             advertservice::failNextBlockPlacement(std::make_error_code(std::errc::io_error));
         },
         "5 cannot put the advert block in place: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(check(), c.outcome);
        EXPECT_EQ(filesUnderHome(), before);
        const auto adverts = RTAdvertService::getAdverts();
        ASSERT_EQ(adverts.size(), 1u);
        EXPECT_EQ(adverts[0].advertId, "11");
        EXPECT_EQ(read(adverts[0].portraitImage), "PORTRAIT");
    }
    // Nothing is left over to trip the next check.
    publish("b2", advert("21", kPortrait));
    // The failure armed in the last row must be used up by now, or this placement would fail as
    // well.
    EXPECT_EQ(check(), "downloaded");
    EXPECT_EQ(RTAdvertService::getAdverts().at(0).advertId, "21");
}

TEST_F(AdvertCacheTest, transportFailuresAreTheFetchError) {
    AdvertSettings::shared().serviceAddress = "http://127.0.0.1:9";
    std::string outcome = check();
    EXPECT_NE(outcome, "downloaded");
    // The wording of a connection error can differ between systems, so only the address in the
    // message is checked.
    EXPECT_NE(outcome.find("127.0.0.1:9"), std::string::npos) << outcome;

    AdvertSettings::shared().serviceAddress = peer.address();
    AdvertSettings::shared().requestTimeout = 0.2;
    AdvertPeer::Answer silent{200, "[]"};
    silent.held = true; // until the test ends: only the time-out answers
    peer.answer("/json/", silent, "onlyid=1");
    outcome = check();
    // rfind with position 0 can match only at the start, so this asks for the time-out code and a
    // space as the prefix.
    EXPECT_EQ(outcome.rfind(std::to_string(platform::urlerror::kTimedOut) + " ", 0), 0u) << outcome;
}

// The device class follows from the model, and each class has its own picture folder. Changing the
// model in mid-test leaves a stored block that was made for another class.
TEST_F(AdvertCacheTest, aBlockOfAnotherDeviceClassCountsAsNone) {
    publish("b1", advert("11", kPortrait));
    ASSERT_EQ(check(), "downloaded");
    // The same phone turns out to be a Retina one: its pictures are named and kept apart.
    platform::Device::current().model = "iPhone3,1";
    EXPECT_EQ(RTAdvertService::getDeviceIdenty(), "iPhone4");
    // The advert is still listed from the stored block, but without a portrait, as the iPhone4
    // folder has no such file yet.
    EXPECT_EQ(RTAdvertService::getAdverts()[0].portraitImage, "");
    // Block b1 is published unchanged, yet it is downloaded again: its id does not count as known
    // for the new class.
    EXPECT_EQ(check(), "downloaded");
    std::string folder = RTAdvertService::getAdvertPath() + "/iPhone4/11/";
    EXPECT_EQ(read(folder + "portrait@2x.png"), "PORTRAIT");
    EXPECT_EQ(RTAdvertService::getAdverts()[0].portraitImage, folder + "portrait@2x.png");
    // The other class's pictures stay.
    EXPECT_TRUE(
        platform::FileManager::fileExists(RTAdvertService::getAdvertPath() + "/iPhone/11/portrait.png"));

    // "-1" published and "-1" stored: nothing new.
    platform::Device::current().model = "iPad2,1";
    // The stored block now belongs to iPhone4, so for an iPad it counts as none.
    publish("-1", advert("11", kPortrait));
    EXPECT_EQ(check(), "14 No new adverts received");
}

// Writes the block file by hand, past the checks that a download makes, to show that reading it
// back checks the entries again.
TEST_F(AdvertCacheTest, hostileStoredEntriesNeverBecomePathsAndOldFoldersGo) {
    std::string docs = platform::Home::documents();
    std::filesystem::create_directories(docs + "/rtadvert");
    std::filesystem::create_directories(docs + "/advert/x");
    std::filesystem::create_directories(RTAdvertService::getAdvertPath());
    // The first id climbs out of the folder and costs the whole entry. The second entry has a
    // usable id but a script link, so it stays and loses only its link.
    platform::Array entries{
        platform::Dictionary{{"id_ad", "../../x"}, {"title", "t"}, {"text", "x"}, {"yesbuttonlink", "/b"}},
        platform::Dictionary{
            {"id_ad", "5"}, {"title", "t"}, {"text", "x"}, {"yesbuttonlink", "javascript:alert(1)"}}};
    ASSERT_TRUE(
        platform::writePropertyListFile(RTAdvertService::getLastAdvertPath(),
                                        platform::Dictionary{{"id_adblock", "9"}, {"adverts", entries}},
                                        platform::PropertyListFormat::Xml)
            .ok());
    auto adverts = RTAdvertService::getAdverts();
    ASSERT_EQ(adverts.size(), 1u);
    EXPECT_EQ(adverts[0].advertId, "5");
    EXPECT_EQ(adverts[0].buyUrl, "");
    // Reading the adverts is what removed the old folders; no check has run in this test.
    EXPECT_FALSE(platform::FileManager::fileExists(docs + "/rtadvert"));
    EXPECT_FALSE(platform::FileManager::fileExists(docs + "/advert"));
}

TEST_F(AdvertCacheTest, theBlockCountIsCappedAndNewsReachesEveryDelegate) {
    AdvertSettings::shared().maxAdverts = 2;
    publish("b1", advert("1", kPortrait) + "," + advert("2", kPortrait) + "," + advert("3", kPortrait));
    AdvertListener other;
    // Registered by pointer to a local object, so it has to be removed before the test returns.
    // Only EXPECTs follow, which do not return early, so the removal is reached.
    RTAdvertService::addDelegate(&other);
    EXPECT_EQ(check(), "downloaded");
    EXPECT_EQ(other.downloads, 1);
    EXPECT_EQ(RTAdvertService::getAdverts().size(), 2u);
    // A failure goes to the requester only.
    EXPECT_EQ(check(), "14 No new adverts received");
    EXPECT_TRUE(other.failures.empty());
    RTAdvertService::removeDelegate(&other);
    // One request for each advert kept: the third advert's picture was never fetched, and the
    // second check stopped before the pictures.
    EXPECT_EQ(peer.seen("/img/p.png").size(), 2u);
}

// A scratch folder an earlier run could not remove (the old block's pictures in it) goes at the
// next look at the stored block and at the next check, and only when no check is building one.
TEST_F(AdvertCacheTest, aScratchFolderLeftByAnEarlierRunIsRemovedLater) {
    publish("b1", advert("1", kPortrait));
    ASSERT_EQ(check(), "downloaded");
    const std::string advertPath = RTAdvertService::getAdvertPath();
    const std::string left = advertPath + "/.incoming-0123ABCD";
    auto leave = [&] {
        ASSERT_TRUE(platform::FileManager::createDirectory(left + "/retired/1"));
        ASSERT_TRUE(platform::writeFileAtomically(left + "/retired/1/portrait@2x.png", "OLD"));
    };
    leave();
    EXPECT_EQ(RTAdvertService::getAdverts().size(), 1u);
    EXPECT_FALSE(platform::FileManager::fileExists(left));

    // The folder is put back for the second route, and b2 is published so that the check goes on
    // to a download instead of stopping at a known block.
    leave();
    publish("b2", advert("2", kPortrait));
    EXPECT_EQ(check(), "downloaded");
    EXPECT_FALSE(platform::FileManager::fileExists(left));
    for (const auto& file : filesUnderHome())
        EXPECT_EQ(file.find(".incoming-"), std::string::npos) << file;
    EXPECT_EQ(read(advertPath + "/iPhone/2/portrait.png"), "PORTRAIT");
}
