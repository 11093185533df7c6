/*
 * Exercises the libxml readers by two routes: KWTwitterLibXMLParse, which returns the items or an
 * error, and the parser classes, whose parserWithXML has already told the delegate by the time it
 * returns. Either way the raw reply goes in together with a request type, and dictionaries with
 * typed values come out, marked with that type under source_api_request_type. Told stands in as
 * the delegate and keeps the last outcome, so what was told can be compared with what the parser
 * itself kept. The remaining cases cover malformed replies, an external entity, and the state of a
 * parser after its reading is over.
 */
#include "sharing/twitter/KWTwitterLibXMLParser.h"

#include <gtest/gtest.h>

namespace {

using Kind = KWTwitterLibXMLKind;

// Hands back a reference, not a copy, so the outer dictionary has to outlive the result. Calls can
// be nested to go deeper, as with retweeted_status and then its user.
const platform::Dictionary& dict(const platform::Dictionary& d, const std::string& key) {
    return d.at(key).asDictionary();
}

// One dense reply covers the typed fields of a status. The id is the largest signed 64-bit
// integer, which a detour through a double would round. The text is unescaped twice: XML turns
// &amp;gt; into &gt;, a second step turns that into >, and the CDATA part is joined on unchanged.
TEST(KWTwitterLibXMLParserTest, statusesComeTypedWithTheirUsersAndRetweets) {
    const auto statuses = KWTwitterLibXMLParse(Kind::Statuses, R"(<?xml version="1.0" encoding="UTF-8"?>
<statuses type="array">
  <status>
    <created_at>Thu Mar 05 10:00:00 +0000 2026</created_at>
    <id>9223372036854775807</id>
    <text>a &amp;gt; b &amp;lt; c <![CDATA[& d]]></text>
    <truncated>false</truncated>
    <favorited>true</favorited>
    <in_reply_to_status_id></in_reply_to_status_id>
    <user><id>1</id><protected>true</protected><followers_count>12</followers_count></user>
    <place><name>Park</name><country>NZ</country></place>
    <retweeted_status><id>7</id><user><id>2</id></user><text>inner</text></retweeted_status>
    <source>web</source>
  </status>
  <status/>
</statuses>)",
                                               6);
    ASSERT_TRUE(statuses) << statuses.error().message;
    // The self-closing status counts as an item too, so a reply with one filled and one empty
    // status gives two.
    ASSERT_EQ(statuses->size(), 2u);
    const platform::Dictionary& first = (*statuses)[0];
    // 10:00:00 +0000 on 5 March 2026 is 1772704800 seconds after the Unix epoch, so the date text
    // is compared as a moment in time.
    EXPECT_EQ(first.at("created_at").asDate(), platform::Date::fromUnixTime(1772704800));
    EXPECT_EQ(first.at("id").asInteger(), 9223372036854775807ll);
    EXPECT_EQ(first.at("text").asString(), "a > b < c & d");
    EXPECT_EQ(first.at("truncated").asBoolean(), false);
    EXPECT_EQ(first.at("favorited").asBoolean(), true);
    // An empty number element still leaves its key behind, with the value 0, so at() finds it.
    EXPECT_EQ(first.at("in_reply_to_status_id").asInteger(), 0);
    EXPECT_EQ(dict(first, "user").at("protected").asBoolean(), true);
    EXPECT_EQ(dict(first, "user").at("followers_count").asInteger(), 12);
    // place does not become a nested dictionary here. The texts of its children are run together
    // without a separator: "Park" and "NZ" give "ParkNZ".
    EXPECT_EQ(first.at("place").asString(), "ParkNZ");
    // The retweet is a status of its own: its user and text stay inside it.
    EXPECT_EQ(dict(first, "retweeted_status").at("id").asInteger(), 7);
    EXPECT_EQ(dict(dict(first, "retweeted_status"), "user").at("id").asInteger(), 2);
    EXPECT_EQ(dict(first, "retweeted_status").at("text").asString(), "inner");
    // source follows the retweet in the reply, so finding it here shows that the reader came back
    // to the outer status after the inner one closed.
    EXPECT_EQ(first.at("source").asString(), "web");
    EXPECT_EQ(first.at("source_api_request_type").asInteger(), 6);
    // The mark does not depend on content: even the status without a single child carries it.
    EXPECT_EQ((*statuses)[1].at("source_api_request_type").asInteger(), 6);
}

TEST(KWTwitterLibXMLParserTest, eachKindReadsItsOwnItems) {
    struct Case {
        const char* what;
        Kind kind;
        const char* xml;
        // Counts top-level items only. The status inside the first user adds none, and a whole
        // hash or id_list makes one item.
        size_t items;
        const char* key;
        platform::Value value;
    };
    // The order of the rows matters: cases[0], cases[2] and cases[5] are read again by index after
    // the loop, so a new row belongs at the end. The values pin down the typing as well: "yes" is
    // not taken for true, remaining-hits becomes a number, while next_cursor and the one-value
    // reply stay text.
    const Case cases[] = {
        {"users", Kind::Users,
         "<users><user><id>5</id><statuses_count>40</statuses_count><status><id>8</id></status></user>"
         "<user><id>6</id></user></users>",
         2, "statuses_count", platform::Value(int64_t{40})},
        {"a user's protection", Kind::Users, "<user><protected>yes</protected></user>", 1, "protected",
         platform::Value(false)},
        {"messages", Kind::Messages,
         "<direct-messages><direct_message><id>3</id><sender_id>5</sender_id><sender><id>5</id></sender>"
         "</direct_message></direct-messages>",
         1, "sender_id", platform::Value(int64_t{5})},
        {"rate limit", Kind::Misc,
         "<hash><remaining-hits>147</remaining-hits><hourly-limit>150</hourly-limit></hash>", 1,
         "remaining-hits", platform::Value(int64_t{147})},
        {"a one-value reply", Kind::Misc, "<friends>true</friends>", 1, "friends", platform::Value("true")},
        {"id list", Kind::SocialGraph,
         "<id_list><ids><id>4</id><id>5</id></ids><next_cursor>1300794057949944903</next_cursor>"
         "<previous_cursor>0</previous_cursor></id_list>",
         1, "next_cursor", platform::Value("1300794057949944903")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto items = KWTwitterLibXMLParse(c.kind, c.xml, 12);
        ASSERT_TRUE(items) << items.error().message;
        // Has to stop the test on a mismatch, because front() on an empty list is undefined.
        ASSERT_EQ(items->size(), c.items);
        EXPECT_EQ(items->front().at(c.key), c.value);
        // Every kind in the table is marked, Misc included, which differs from the reader family
        // that tells through KWTwitterMiscParser.
        EXPECT_EQ(items->front().at("source_api_request_type").asInteger(), 12);
    }
    const auto users = KWTwitterLibXMLParse(Kind::Users, cases[0].xml, 2);
    EXPECT_EQ(dict(users->front(), "status").at("id").asInteger(), 8);
    const auto message = KWTwitterLibXMLParse(Kind::Messages, cases[2].xml, 16);
    EXPECT_EQ(dict(message->front(), "sender").at("id").asInteger(), 5);
    const auto graph = KWTwitterLibXMLParse(Kind::SocialGraph, cases[5].xml, 37);
    // The id elements are gathered into one array of integers in document order, instead of
    // overwriting each other under a shared key.
    EXPECT_EQ(graph->front().at("ids"), platform::Value(platform::Array{int64_t{4}, int64_t{5}}));
    // The parser keeps the ids it read as well.
    KWTwitterParserOutcome outcome;
    auto graphParser =
        KWTwitterSocialGraphLibXMLParser::parserWithXML(cases[5].xml, &outcome, "G", 37, 10, "");
    ASSERT_NE(graphParser, nullptr);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma between the braces.
    EXPECT_EQ(graphParser->twitterIDs(), (platform::Array{int64_t{4}, int64_t{5}}));
}

TEST(KWTwitterLibXMLParserTest, aReplyThatIsNotXmlIsAnError) {
    for (Kind kind : {Kind::Statuses, Kind::Users, Kind::Messages, Kind::Misc, Kind::SocialGraph}) {
        // Four ways of not being a document: nothing at all, an element left open, bare text, and
        // a closing tag that does not match. Each kind has to refuse all four.
        for (const char* broken : {"", "<status><id>1</id>", "not xml", "<a></b>"}) {
            SCOPED_TRACE(broken);
            EXPECT_FALSE(KWTwitterLibXMLParse(kind, broken, 0));
        }
    }
    // An outside entity is never fetched: the reply fails or leaves it out.
    const auto parsed = KWTwitterLibXMLParse(
        Kind::Misc, "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>", 0);
    // Both outcomes are accepted, since a reader may reject the entity or drop it. If it yields an
    // item, the text must not contain "root:", which would appear if the contents of the passwd
    // file had been pulled in.
    if (parsed) {
        ASSERT_EQ(parsed->size(), 1u);
        EXPECT_EQ(parsed->front().at("x").asString().find("root:"), std::string::npos);
    }
}

// The readers as objects tell through the same delegate as the first family, with the request's
// address as the document's base.
struct Told : KWTwitterParserDelegate {
    // Successes and failures are counted apart, so a repeated call or a call of the wrong sort
    // shows up even though the other fields hold only the latest one.
    int successes = 0;
    int failures = 0;
    std::string identifier;
    // Starts at -1 because 0 is a response type in use below; a parser that told nothing could
    // otherwise pass for one that told 0.
    int responseType = -1;
    std::vector<platform::Dictionary> objects;
    platform::Error error;
    void parsingSucceededForRequest(const std::string& id, int type,
                                    const std::vector<platform::Dictionary>& parsedObjects) override {
        ++successes;
        identifier = id;
        responseType = type;
        objects = parsedObjects;
    }
    void parsingFailedForRequest(const std::string& id, int type, const platform::Error& e) override {
        ++failures;
        identifier = id;
        responseType = type;
        error = e;
    }
};

// Follows one status from reply to delegate, then checks that the parser holds the same objects,
// along with the reply, address, delegate and request type it was given.
TEST(KWTwitterLibXMLParserTest, aParserTellsItsTypedItemsThroughTheDelegate) {
    Told told;
    const std::string reply = "<statuses><status><id>12</id><favorited>true</favorited>"
                              "<created_at>Thu Mar 05 10:00:00 +0000 2026</created_at>"
                              "<text>a &amp;lt;b&amp;gt;</text><user><id>3</id></user></status></statuses>";
    auto parser = KWTwitterStatusesLibXMLParser::parserWithXML(reply, &told, "REQ", 0, 0,
                                                               "https://api.example/1/statuses/home.xml");
    ASSERT_NE(parser, nullptr);
    // No separate start call is made: parserWithXML reads the reply and tells the outcome before
    // it returns, and does so exactly once.
    EXPECT_EQ(told.successes, 1);
    EXPECT_EQ(told.failures, 0);
    EXPECT_EQ(told.identifier, "REQ");
    EXPECT_EQ(told.responseType, 0);
    ASSERT_EQ(told.objects.size(), 1u);
    const platform::Dictionary& status = told.objects[0];
    EXPECT_EQ(status.at("id").asInteger(), 12);
    EXPECT_EQ(status.at("favorited").asBoolean(), true);
    EXPECT_EQ(status.at("created_at").asDate(), platform::Date::fromUnixTime(1772704800));
    EXPECT_EQ(status.at("text").asString(), "a <b>");
    EXPECT_EQ(dict(status, "user").at("id").asInteger(), 3);
    EXPECT_EQ(status.at("source_api_request_type").asInteger(), 0);
    EXPECT_EQ(parser->parsedObjects(), told.objects);
    EXPECT_EQ(parser->URL(), "https://api.example/1/statuses/home.xml");
    EXPECT_EQ(parser->xml(), reply);
    EXPECT_EQ(parser->delegate(), &told);
    EXPECT_EQ(parser->requestType(), 0);
    // The reader is closed once the reply is read: nothing more comes from it.
    EXPECT_EQ(parser->_nodeValue(), "");
    // With no node to read from, the accessors fall back to an empty string, zero and false.
    EXPECT_EQ(parser->_nodeValueAsInt(), 0);
    EXPECT_FALSE(parser->_nodeValueAsBool());
}

TEST(KWTwitterLibXMLParserTest, eachParserClassReadsItsKindAndTellsAFailure) {
    using Make = std::unique_ptr<KWTwitterLibXMLParser> (*)(Told&, const std::string&);
    struct Case {
        const char* what;
        // The lambdas capture nothing and so convert to this plain function pointer. Their
        // spelled-out return type turns each parser class into a pointer to the shared base,
        // letting one table hold them all.
        Make make;
        const char* xml;
        const char* key;
        platform::Value value;
    };
    const Case cases[] = {
        {"users",
         [](Told& t, const std::string& x) -> std::unique_ptr<KWTwitterLibXMLParser> {
             return KWTwitterUsersLibXMLParser::parserWithXML(x, &t, "U", 2, 2, "");
         },
         "<users><user><friends_count>4</friends_count></user></users>", "friends_count",
         platform::Value(int64_t{4})},
        {"messages",
         [](Told& t, const std::string& x) -> std::unique_ptr<KWTwitterLibXMLParser> {
             return KWTwitterMessagesLibXMLParser::parserWithXML(x, &t, "M", 16, 4, "");
         },
         "<direct-messages><direct_message><recipient_id>8</recipient_id></direct_message></direct-messages>",
         "recipient_id", platform::Value(int64_t{8})},
        {"misc",
         [](Told& t, const std::string& x) -> std::unique_ptr<KWTwitterLibXMLParser> {
             return KWTwitterMiscLibXMLParser::parserWithXML(x, &t, "X", 26, 8, "");
         },
         "<hash><hourly-limit>150</hourly-limit></hash>", "hourly-limit", platform::Value(int64_t{150})},
        {"social graph",
         [](Told& t, const std::string& x) -> std::unique_ptr<KWTwitterLibXMLParser> {
             return KWTwitterSocialGraphLibXMLParser::parserWithXML(x, &t, "G", 36, 10, "");
         },
         "<id_list><ids><id>6</id></ids></id_list>", "ids", platform::Value(platform::Array{int64_t{6}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Told told;
        auto parser = c.make(told, c.xml);
        ASSERT_NE(parser, nullptr);
        ASSERT_EQ(told.successes, 1);
        ASSERT_EQ(told.objects.size(), 1u);
        EXPECT_EQ(told.objects[0].at(c.key), c.value);
        // The item is marked with the request type, while the delegate is handed the response
        // type. The messages row has 16 and 4, so a mix-up of the two would show there.
        EXPECT_EQ(told.objects[0].at("source_api_request_type").asInteger(), parser->requestType());
        EXPECT_EQ(told.responseType, parser->responseType());

        Told broken;
        // Cutting the last three characters breaks the closing tag of the root, for instance
        // "</users>" becomes "</use". The items before it are intact, yet the reply as a whole has
        // to fail.
        auto failed = c.make(broken, std::string(c.xml).substr(0, std::string(c.xml).size() - 3));
        // A failed reading still returns a parser; the failure is known only through the delegate
        // and the empty list of objects.
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(broken.successes, 0);
        EXPECT_EQ(broken.failures, 1);
        EXPECT_EQ(broken.identifier, failed->identifier());
        EXPECT_FALSE(broken.error.message.empty());
        EXPECT_TRUE(failed->parsedObjects().empty());
    }
}

} // namespace
