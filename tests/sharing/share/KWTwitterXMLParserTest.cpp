/*
 * Exercises the reader classes whose parserWithXML reads the whole reply and tells the delegate
 * once, with success or failure, before handing the parser back. Recorder logs those calls, and
 * the tests compare them with what the parser kept for itself. Values are less strictly typed than
 * in the libxml family: an id stays text, while dates, truncated and remaining_hits are converted.
 * One test goes through KWTwitterParseMisc directly, and the last passes no delegate at all.
 */
#include "sharing/twitter/KWTwitterStatusesParser.h"

#include <gtest/gtest.h>

namespace {

// Records every outcome a reader tells, in order.
struct Recorder : KWTwitterParserDelegate {
    // One record serves both outcomes: a success leaves the error at its default, and a failure
    // leaves the objects empty.
    struct Call {
        bool succeeded;
        std::string identifier;
        int responseType;
        std::vector<platform::Dictionary> objects;
        platform::Error error;
    };
    // Keeping a list instead of the last call lets the tests demand exactly one outcome for each
    // reading.
    std::vector<Call> calls;

    void parsingSucceededForRequest(const std::string& identifier, int responseType,
                                    const std::vector<platform::Dictionary>& parsedObjects) override {
        calls.push_back({true, identifier, responseType, parsedObjects, {}});
    }
    void parsingFailedForRequest(const std::string& identifier, int responseType,
                                 const platform::Error& error) override {
        calls.push_back({false, identifier, responseType, {}, error});
    }
};

TEST(KWTwitterXMLParserTest, tellsTheStatusesBeforeItIsReturned) {
    Recorder recorder;
    const std::string reply = "<status><id>4711</id><created_at>Thu Mar 05 10:00:00 +0000 2026</created_at>"
                              "<truncated>true</truncated><user><name>Ann</name></user></status>";
    // The two numbers are the request type, 6, and the response type, 1. They differ on purpose in
    // what they reach: the first marks the items, the second goes to the delegate.
    auto parser = KWTwitterStatusesParser::parserWithXML(reply, &recorder, "REQ-1", 6, 1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    // A reference into the list of calls, valid only while nothing more is recorded, since another
    // push_back could move the records.
    const Recorder::Call& call = recorder.calls[0];
    EXPECT_TRUE(call.succeeded);
    EXPECT_EQ(call.identifier, "REQ-1");
    EXPECT_EQ(call.responseType, 1);
    ASSERT_EQ(call.objects.size(), 1u);
    const platform::Dictionary& status = call.objects[0];
    // The id is compared as text here, where the libxml readers give an integer.
    EXPECT_EQ(status.at("id").asString(), "4711");
    EXPECT_EQ(status.at("created_at").asDate(), platform::Date::fromUnixTime(1772704800));
    EXPECT_EQ(status.at("truncated").asBoolean(), true);
    EXPECT_EQ(status.at("user").asDictionary().at("name").asString(), "Ann");
    EXPECT_EQ(status.at("source_api_request_type").asInteger(), 6);

    // The reader keeps what it was given and what it made; no element is left open.
    EXPECT_EQ(parser->delegate(), &recorder);
    EXPECT_EQ(parser->identifier(), "REQ-1");
    EXPECT_EQ(parser->requestType(), 6);
    EXPECT_EQ(parser->responseType(), 1);
    EXPECT_EQ(parser->xml(), reply);
    EXPECT_EQ(parser->parsedObjects(), call.objects);
    EXPECT_EQ(parser->lastOpenedElement(), std::nullopt);
}

TEST(KWTwitterXMLParserTest, tellsTheReadersErrorAndDropsWhatItHadRead) {
    // The second reply holds a complete status before the one left open. That first status has
    // already been read when the error comes, and must not survive it.
    for (const char* broken : {"", "<statuses><status><id>1</id></status><status>", "<a></b>"}) {
        SCOPED_TRACE(broken);
        Recorder recorder;
        auto parser = KWTwitterStatusesParser::parserWithXML(broken, &recorder, "REQ-2", 6, 0);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_FALSE(recorder.calls[0].succeeded);
        EXPECT_EQ(recorder.calls[0].identifier, "REQ-2");
        EXPECT_EQ(recorder.calls[0].responseType, 0);
        EXPECT_FALSE(recorder.calls[0].error.message.empty());
        // The parser itself is still usable after the failure, but keeps no partial result: the
        // finished status with id 1 is gone too.
        EXPECT_TRUE(parser->parsedObjects().empty());
    }
}

// Each class reads its own reply kind; the request type marks each item once, and an item that
// carries the key itself keeps its own.
TEST(KWTwitterXMLParserTest, eachClassReadsItsKindThroughTheDelegate) {
    using Make = std::unique_ptr<KWTwitterXMLParser> (*)(Recorder&, const std::string&);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing, and returning
        // the base class lets six calls on different parsers share one table.
        Make make;
        const char* xml;
        const char* key;
        std::string value;
    };
    // Some rows place nested elements around the value looked up. In the users row the name
    // follows an inner status, so "Ann" is found only if the reader returns to the user
    // afterwards. The last row asks with request type 6 while the reply says 2, and the reply's
    // own "2" has to win.
    const Case cases[] = {
        {"users",
         [](Recorder& r, const std::string& x) -> std::unique_ptr<KWTwitterXMLParser> {
             return KWTwitterUsersParser::parserWithXML(x, &r, "U", 14, 3);
         },
         "<user><id>5</id><status><text>hi</text></status><name>Ann</name></user>", "name", "Ann"},
        {"messages",
         [](Recorder& r, const std::string& x) -> std::unique_ptr<KWTwitterXMLParser> {
             return KWTwitterMessagesParser::parserWithXML(x, &r, "M", 18, 5);
         },
         "<direct_message><text>yo</text><sender><id>2</id></sender></direct_message>", "text", "yo"},
        {"user lists",
         [](Recorder& r, const std::string& x) -> std::unique_ptr<KWTwitterXMLParser> {
             return KWTwitterUserListsParser::parserWithXML(x, &r, "L", 38, 12);
         },
         "<lists><list><slug>walks</slug></list></lists>", "slug", "walks"},
        {"misc",
         [](Recorder& r, const std::string& x) -> std::unique_ptr<KWTwitterXMLParser> {
             return KWTwitterMiscParser::parserWithXML(x, &r, "X", 22, 8);
         },
         "<friends>true</friends>", "friends", "true"},
        {"social graph",
         [](Recorder& r, const std::string& x) -> std::unique_ptr<KWTwitterXMLParser> {
             return KWTwitterSocialGraphParser::parserWithXML(x, &r, "G", 36, 10);
         },
         "<id_list><ids><id>1</id></ids><next_cursor>9</next_cursor></id_list>", "next_cursor", "9"},
        {"a status marked by the reply itself",
         [](Recorder& r, const std::string& x) -> std::unique_ptr<KWTwitterXMLParser> {
             return KWTwitterStatusesParser::parserWithXML(x, &r, "S", 6, 1);
         },
         "<status><source_api_request_type>2</source_api_request_type></status>", "source_api_request_type",
         "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        auto parser = c.make(recorder, c.xml);
        ASSERT_EQ(recorder.calls.size(), 1u);
        ASSERT_TRUE(recorder.calls[0].succeeded) << recorder.calls[0].error.message;
        EXPECT_EQ(recorder.calls[0].identifier, parser->identifier());
        EXPECT_EQ(recorder.calls[0].responseType, parser->responseType());
        // A bare user, message or status without a surrounding list is accepted as a reply and
        // gives one item.
        ASSERT_EQ(recorder.calls[0].objects.size(), 1u);
        const platform::Dictionary& item = recorder.calls[0].objects[0];
        // The expected value is built from a string, so the social graph's next_cursor must still
        // be the text "9" and not a number.
        EXPECT_EQ(item.at(c.key), platform::Value(c.value));
        // The one-dictionary reply of miscellaneous values is not marked.
        if (std::string(c.what) != "misc" && std::string(c.key) != "source_api_request_type") {
            // The row with its own mark is left out as well, because it holds the text "2" and not
            // the integer 6 given with the request.
            EXPECT_EQ(item.at("source_api_request_type").asInteger(), parser->requestType());
        }
    }
}

// A value read as a number and then closed once more is not read as a number again.
TEST(KWTwitterXMLParserTest, aNestedRemainingHitsIsReadOnce) {
    // Both elements bear the same name and therefore the same key. Closing the inner one gives the
    // number 7; closing the outer one then meets a number where it would expect text, and must
    // leave it alone.
    const auto misc = KWTwitterParseMisc("<hash><remaining_hits><remaining_hits>7</remaining_hits>"
                                         "</remaining_hits></hash>");
    ASSERT_TRUE(misc) << misc.error().message;
    EXPECT_EQ(misc->at(0).at("remaining_hits").asInteger(), 7);
}

// A reader without a delegate reads all the same and tells no one.
TEST(KWTwitterXMLParserTest, readsWithoutADelegate) {
    // A null delegate is allowed: reading happens just the same, and the result is fetched from
    // the parser afterwards.
    auto parser = KWTwitterSocialGraphParser::parserWithXML(
        "<id_list><ids><id>3</id><id>4</id></ids></id_list>", nullptr, "G", 37, 10);
    ASSERT_EQ(parser->parsedObjects().size(), 1u);
    // Both ids are kept in one array under "ids", inside the single item that the id_list makes.
    EXPECT_EQ(parser->parsedObjects()[0].at("ids").asArray().size(), 2u);
    EXPECT_EQ(parser->delegate(), nullptr);
}

} // namespace
