/*
 * Checks the parts of the Twitter code that work without a network: cutting, escaping, query
 * building and parameter filtering on KWTwitterEngine, then the readers that turn XML replies into
 * dictionaries. The helpers are called directly, and the one engine that is built opens no
 * connection. A reader takes a whole reply as text and gives a list of items or an error. Most
 * readers also take a request type, which comes back in the items under "source_api_request_type".
 * Flags and creation times are converted on the way, and what does not fit their form stays text.
 */
#include "sharing/twitter/KWTwitterEngine.h"

#include "sharing/twitter/KWTwitterConnection.h"
#include "sharing/twitter/KWTwitterLibXMLParser.h"
#include "sharing/twitter/KWTwitterStatusesParser.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <regex>

namespace {

// The 140-unit cut counts UTF-16 units after composing, and never splits a surrogate pair.
TEST(KWTwitterEngineTest, cutsTheTextAt140Utf16Units) {
    const std::string a139(139, 'a');
    const std::string emoji = "\xF0\x9F\x98\x80"; // outside the BMP: two units
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // With 139 letters and a pair the text is 141 units, and a cut at 140 would leave half the
    // pair, so 139 remain. With 138 letters the pair ends exactly at 140 and just the "b" goes. An
    // "e" with a combining accent is two units but composes into one, so 139 + 1 fits; counting
    // first would cut off the accent.
    const Case cases[] = {
        {"exactly 140", std::string(140, 'x'), std::string(140, 'x')},
        {"141 loses one", std::string(141, 'x'), std::string(140, 'x')},
        {"pair across the cut is dropped whole", a139 + emoji, a139},
        {"pair that fits stays", std::string(138, 'a') + emoji + "b", std::string(138, 'a') + emoji},
        {"composed before counting", std::string(139, 'a') + "e\xCC\x81", std::string(139, 'a') + "\xC3\xA9"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KWTwitterEngine::truncatedUTF16(c.in, 140), c.out);
    }
}

TEST(KWTwitterEngineTest, aConnectionDescribesItselfWithItsTypeAndIdentifier) {
    KWTwitterEngine::Connection connection;
    connection.requestType = 6;
    connection.identifier = "0B8E5C6A-3F1D-4E2B-9A7C-5D4E3F2A1B0C";
    // The address differs from run to run, so a pattern stands in for it. regex_match needs the
    // whole text to fit, which also rules out anything before or after the description.
    EXPECT_TRUE(std::regex_match(connection.description(),
                                 std::regex("<KWTwitterHTTPURLConnection: 0x[0-9a-f]+> \\(requestType = 6, "
                                            "identifier = 0B8E5C6A-3F1D-4E2B-9A7C-5D4E3F2A1B0C\\)")))
        << connection.description();
}

TEST(KWTwitterEngineTest, escapesQueryValuesAndRestoresTheDefaultDomain) {
    // An unescaped "&" or "=" inside a value would break the query into other pairs. Letters and
    // "~" pass unchanged, and a blank becomes %20 rather than "+".
    EXPECT_EQ(KWTwitterEngine::_encodeString("a b&c=d;/?:@$+{}<>,~"),
              "a%20b%26c%3Dd%3B%2F%3F%3A%40%24%2B%7B%7D%3C%3E%2C~");
    // Nothing is sent from this engine, so a null pointer is enough to build it.
    KWTwitterEngine engine(nullptr);
    // The default is read from the engine instead of being written here, so the test holds
    // whatever that domain is.
    const std::string standard = engine.APIDomain();
    engine.setAPIDomain("example.com/2");
    EXPECT_EQ(engine.APIDomain(), "example.com/2");
    // Setting an empty domain brings back the default instead of leaving the engine without a
    // host.
    engine.setAPIDomain("");
    EXPECT_EQ(engine.APIDomain(), standard);
    EXPECT_EQ(engine.clientVersion(), "1.0");
    engine.setClientName("walker", "2.1", "https://example.com/walker", "walker");
    EXPECT_EQ(engine.clientName(), "walker");
    EXPECT_EQ(engine.clientVersion(), "2.1");
    EXPECT_EQ(engine.clientURL(), "https://example.com/walker");
    // An absent text stops the call before a connection is made, so the engine's count stays at
    // zero.
    EXPECT_EQ(engine.sendUpdate(std::nullopt), std::nullopt);
    EXPECT_EQ(engine.numberOfConnections(), 0u);
}

// The pairs keep the order given; "?" comes only when asked for, "&" between pairs, and the base
// goes first unchanged.
TEST(KWTwitterEngineTest, buildsAQueryOnItsBase) {
    // The keys are deliberately not in alphabetical order, so sorting the pairs would be noticed.
    // The value "=" must become %3D to be told from the separator.
    const KWTwitterEngine::Parameters pairs = {{"status", "a b&c"}, {"lat", "1.5"}, {"a", "="}};
    struct Case {
        const char* what;
        std::optional<std::string> base;
        KWTwitterEngine::Parameters params;
        // Asks for "?" before the first pair. With no pairs it has no effect, and the base comes
        // back bare.
        bool prefixed;
        std::string out;
    };
    // Nothing is put between an unprefixed base and the first key, so "p" and k=v give "pk=v".
    const Case cases[] = {
        {"form body", std::nullopt, pairs, false, "status=a%20b%26c&lat=1.5&a=%3D"},
        {"URL query", "https://h/x.xml", pairs, true, "https://h/x.xml?status=a%20b%26c&lat=1.5&a=%3D"},
        {"prefixed without base", std::nullopt, {{"k", "v"}}, true, "?k=v"},
        {"base not prefixed", "p", {{"k", "v"}, {"l", "w"}}, false, "pk=v&l=w"},
        {"no pairs", "https://h/x.xml", {}, true, "https://h/x.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KWTwitterEngine::_queryStringWithBase(c.base, c.params, c.prefixed), c.out);
    }
}

TEST(KWTwitterEngineTest, removesAKeyFromACopyOfTheParameters) {
    // The key to remove occurs twice, and both entries must go while the remaining pairs keep
    // their order.
    const KWTwitterEngine::Parameters params = {
        {"Content-Type", "text/plain"}, {"status", "hi"}, {"Content-Type", "x"}, {"count", "2"}};
    EXPECT_EQ(KWTE_dictionaryByRemovingObjectForKey(params, "Content-Type"),
              (KWTwitterEngine::Parameters{{"status", "hi"}, {"count", "2"}}));
    EXPECT_EQ(KWTE_dictionaryByRemovingObjectForKey(params, "absent"), params);
    // Without a key there is nothing to match, so the result equals the input.
    EXPECT_EQ(KWTE_dictionaryByRemovingObjectForKey(params, std::nullopt), params);
    // The list passed in must still hold its four pairs, since callers go on using it.
    EXPECT_EQ(params.size(), 4u);
}

TEST(KWTwitterStatusesParserTest, readsStatusesAsDictionaries) {
    const std::string reply = R"(<?xml version="1.0" encoding="UTF-8"?>
<statuses type="array">
  <status>
    <created_at>Thu Mar 05 10:00:00 +0000 2026</created_at>
    <id>4711</id>
    <text>fish &amp; <![CDATA[chips]]></text>
    <truncated>false</truncated>
    <favorited>true</favorited>
    <in_reply_to_status_id></in_reply_to_status_id>
    <user>
      <id>1</id>
      <protected>true</protected>
    </user>
    <place><bounding_box><coordinates>1 2</coordinates></bounding_box></place>
  </status>
  <status><created_at>yesterday</created_at><id>2</id></status>
  <status/>
</statuses>)";
    // The 6 is an arbitrary request type to be found again in the items, even in the empty third
    // status.
    auto statuses = KWTwitterParseStatuses(reply, 6);
    ASSERT_TRUE(statuses.ok()) << statuses.error().message;
    ASSERT_EQ(statuses->size(), 3u);
    const platform::Dictionary& first = (*statuses)[0];
    // 1772704800 is 10:00 UTC on 5 March 2026, the time written in the reply.
    EXPECT_EQ(first.at("created_at").asDate(), platform::Date::fromUnixTime(1772704800));
    // The nested user has an id of its own, 1, which must not overwrite the status's id.
    EXPECT_EQ(first.at("id").asString(), "4711");
    // The entity and the CDATA section split the text into several runs, which the reader has to
    // join in order.
    EXPECT_EQ(first.at("text").asString(), "fish & chips");
    EXPECT_EQ(first.at("truncated").asBoolean(), false);
    // Unlike "truncated" just above, this flag is not converted and stays the text "true".
    EXPECT_EQ(first.at("favorited").asString(), "true");
    EXPECT_EQ(first.at("in_reply_to_status_id").asString(), "");
    EXPECT_EQ(first.at("user").asDictionary().at("protected").asBoolean(), true);
    EXPECT_EQ(first.at("user").asDictionary().at("id").asString(), "1");
    // Elements inside a nested dictionary are flattened into it: the coordinates sit within
    // bounding_box in the reply but are found directly under "place".
    EXPECT_EQ(first.at("place").asDictionary().at("coordinates").asString(), "1 2");
    EXPECT_EQ(first.at("source_api_request_type").asInteger(), 6);
    // A creation time that does not match the date pattern is kept as its text rather than dropped
    // or made an error.
    EXPECT_EQ((*statuses)[1].at("created_at").asString(), "yesterday");
    EXPECT_EQ((*statuses)[2].at("source_api_request_type").asInteger(), 6);

    // The second text begins well and breaks off, so what was read up to that point must not be
    // returned as a result.
    for (const char* broken : {"", "<status><text>open", "not xml at all", "<a></b>"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(KWTwitterParseStatuses(broken, 6).ok());
    }
}

// Only a text that is the whole pattern, on a day the month has, becomes a date; the rest stays text.
TEST(KWTwitterStatusesParserTest, onlyTheWholePatternOnARealDayIsADate) {
    // A -1 marks a text that has to stay text, which works because the real dates here are
    // positive. 29 February exists in 2024 but not in 2026, and a lenient conversion would roll 31
    // February over into March instead of refusing it.
    const std::pair<const char*, double> cases[] = {
        {"Thu Mar 05 10:00:00 +0000 2026", 1772704800.0}, {"Thu Feb 29 10:00:00 +0000 2024", 1709200800.0},
        {"Thu Feb 29 10:00:00 +0000 2026", -1},           {"Thu Feb 31 10:00:00 +0000 2026", -1},
        {"Thu Apr 31 10:00:00 +0000 2026", -1},           {"Xyz Mar 05 10:00:00 +0000 2026", -1},
        {"Thu Mar 05 10:00:00 +0000 2026 UTC", -1},       {"Thu Mar 05 10:00:00 +0000 2026Z", -1},
    };
    for (const auto& [text, seconds] : cases) {
        SCOPED_TRACE(text);
        // The root is a bare status without the surrounding list, and it must still give one item.
        auto statuses =
            KWTwitterParseStatuses(std::string("<status><created_at>") + text + "</created_at></status>", 6);
        ASSERT_TRUE(statuses);
        const platform::Value& createdAt = (*statuses)[0].at("created_at");
        if (seconds < 0) {
            EXPECT_TRUE(createdAt.isString());
            // Reading the value as the wrong type is avoided without an ASSERT, which would end
            // the loop and hide the remaining cases.
            if (createdAt.isString()) {
                EXPECT_EQ(createdAt.asString(), text);
            }
        } else {
            EXPECT_TRUE(createdAt.isDate());
            if (createdAt.isDate()) {
                EXPECT_EQ(createdAt.asDate(), platform::Date::fromUnixTime(seconds));
            }
        }
    }
}

TEST(KWTwitterStatusesParserTest, datesAreUtcWhateverTheZone) {
    const char* previous = std::getenv("TZ");
    // The text is copied because changing the environment may invalidate the pointer getenv
    // returned.
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "America/Los_Angeles", 1);
    ::tzset();
    // Read as Los Angeles time this would be off by eight hours, or 28800 seconds. The year 2039
    // also lies beyond what a signed 32-bit count of seconds can hold, which ends in January 2038.
    EXPECT_EQ(KWTwitterParseDate("Sat Jan 01 00:00:00 +0000 2039"),
              platform::Date::fromUnixTime(2177452800.0));
    // Just the offset +0000 is accepted; another one is refused rather than converted.
    EXPECT_FALSE(KWTwitterParseDate("Sat Jan 01 00:00:00 +0100 2039"));
    EXPECT_FALSE(KWTwitterParseDate("Sat Foo 01 00:00:00 +0000 2039"));
    // The checks above are EXPECTs, so a failure still reaches this point and later tests get
    // their zone back. A variable that was not set before is removed, not set to an empty text.
    if (previous)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace

namespace {

// Gives a marker for a missing key or a value of another type, so neither can be mistaken for an
// empty text and the test goes on instead of failing on the lookup.
std::string textOf(const platform::Dictionary& d, const std::string& key) {
    auto found = d.find(key);
    return found != d.end() && found->second.isString() ? found->second.asString() : "<none>";
}

TEST(KWTwitterReplyParsersTest, usersAndMessagesKeepTheirNestedDictionaries) {
    // The status stands in the middle of the user and has an id of its own, 9. The reader must
    // keep it apart and return to the user for the name that follows.
    const auto users = KWTwitterParseUsers(
        "<users><user><id>1</id><screen_name>ann</screen_name><protected>true</protected><status><id>9</id>"
        "<text>hi</text></status><name>Ann</name></user><user><id>2</id></user></users>",
        12);
    ASSERT_TRUE(users);
    ASSERT_EQ(users->size(), 2u);
    const platform::Dictionary& ann = (*users)[0];
    EXPECT_EQ(textOf(ann, "screen_name"), "ann");
    EXPECT_TRUE(ann.at("protected").asBoolean());
    EXPECT_EQ(textOf(ann.at("status").asDictionary(), "text"), "hi");
    EXPECT_EQ(textOf(ann, "name"), "Ann"); // after the nested status closes, back in the user
    EXPECT_EQ(textOf(ann, "id"), "1");
    EXPECT_EQ(ann.at("source_api_request_type").asInteger(), 12);

    // Sender and recipient both have a screen_name, so each needs its own dictionary or the second
    // would replace the first.
    const auto messages = KWTwitterParseMessages(
        "<direct-messages><direct_message><id>5</id><text>a &amp; "
        "b</text><sender><screen_name>ann</screen_name>"
        "</sender><recipient><screen_name>bob</screen_name></recipient><created_at>Thu Mar 05 10:00:00 +0000 "
        "2026</created_at></direct_message></direct-messages>",
        16);
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 1u);
    const platform::Dictionary& message = (*messages)[0];
    EXPECT_EQ(textOf(message, "text"), "a & b");
    EXPECT_EQ(textOf(message.at("sender").asDictionary(), "screen_name"), "ann");
    EXPECT_EQ(textOf(message.at("recipient").asDictionary(), "screen_name"), "bob");
    ASSERT_TRUE(message.at("created_at").isDate());
    EXPECT_EQ(message.at("created_at").asDate().timeIntervalSinceReferenceDate(),
              platform::Date::fromUnixTime(1772704800.0).timeIntervalSinceReferenceDate());
}

// The flags and the creation time are read the same whichever reader meets them.
TEST(KWTwitterReplyParsersTest, miscAndSocialGraphRepliesConvertFlagsAndDates) {
    // Three of the four flags are converted and "favorited" is not. The same fields go to both
    // readers, so a difference between them shows up at once.
    const std::string fields = "<following>true</following><protected>false</protected>"
                               "<truncated>TRUE</truncated><favorited>true</favorited>"
                               "<created_at>Thu Mar 05 10:00:00 +0000 2026</created_at>";
    const auto misc = KWTwitterParseMisc("<hash>" + fields + "</hash>");
    const auto graph =
        KWTwitterParseSocialGraph("<id_list><ids><id>7</id></ids>" + fields + "</id_list>", 36);
    // A creation time in another layout must come through as text and must not make the reply an
    // error.
    const auto stale = KWTwitterParseMisc("<hash><created_at>2026-03-05 10:00:00</created_at></hash>");
    ASSERT_TRUE(misc && graph && stale);
    ASSERT_EQ(misc->size(), 1u);
    ASSERT_EQ(graph->size(), 1u);
    struct Case {
        const char* reader;
        // Refers to the dictionaries inside `misc` and `graph`, which outlive the table.
        const platform::Dictionary& reply;
    };
    const Case cases[] = {{"misc", (*misc)[0]}, {"social graph", (*graph)[0]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        const platform::Dictionary& d = c.reply;
        ASSERT_TRUE(d.at("following").isBoolean());
        EXPECT_TRUE(d.at("following").asBoolean());
        ASSERT_TRUE(d.at("protected").isBoolean());
        EXPECT_FALSE(d.at("protected").asBoolean());
        ASSERT_TRUE(d.at("truncated").isBoolean());
        EXPECT_FALSE(d.at("truncated").asBoolean()) << "only the exact text true is true";
        EXPECT_EQ(textOf(d, "favorited"), "true");
        ASSERT_TRUE(d.at("created_at").isDate());
        EXPECT_EQ(d.at("created_at").asDate().timeIntervalSinceReferenceDate(),
                  platform::Date::fromUnixTime(1772704800.0).timeIntervalSinceReferenceDate());
    }
    EXPECT_EQ(textOf((*stale)[0], "created_at"), "2026-03-05 10:00:00");
}

// Names stay as written, prefix and all, and a value made only of blanks keeps them, while the
// blanks laying out a reply never enter a value, in every reader.
TEST(KWTwitterReplyParsersTest, namesKeepTheirPrefixAndBlankValuesTheirBlanks) {
    const std::string statusBody =
        "\n  <id>1</id>\n  <geo:point>5 6</geo:point>\n  <text>  </text>\n"
        "  <place>\n   <bounding_box>\n    <type>Polygon</type>\n   </bounding_box>\n"
        "  </place>\n";
    // The prefix is declared on the root so that "geo:point" is a properly bound name; the key
    // must still keep the prefix instead of being reduced to "point".
    const std::string statuses = "<statuses xmlns:geo=\"http://www.georss.org/georss\">\n <status>" +
                                 statusBody + " </status>\n</statuses>";
    const std::string hash = "<hash xmlns:a=\"urn:a\">\n <a:b>x</a:b>\n <note> \t </note>\n</hash>";
    const std::string graph = "<id_list xmlns:x=\"urn:x\">\n <ids>\n  <id>1</id>\n </ids>\n"
                              " <next_cursor> </next_cursor>\n <x:y>z</x:y>\n</id_list>";
    struct Case {
        const char* reader;
        // The replies are parsed while the table is being built, so a reader's error is reported
        // in the loop under that reader's name.
        platform::Expected<std::vector<platform::Dictionary>> reply;
        std::vector<std::pair<std::string, std::string>> texts;
    };
    // The misc reader enters the root element itself as "hash" with an empty text. The typed misc
    // row makes no claim about such an entry.
    const Case cases[] = {
        {"statuses", KWTwitterParseStatuses(statuses, 6), {{"geo:point", "5 6"}, {"text", "  "}}},
        {"misc", KWTwitterParseMisc(hash), {{"hash", ""}, {"a:b", "x"}, {"note", " \t "}}},
        {"social graph", KWTwitterParseSocialGraph(graph, 36), {{"next_cursor", " "}, {"x:y", "z"}}},
        {"typed statuses",
         KWTwitterLibXMLParse(KWTwitterLibXMLKind::Statuses, statuses, 6),
         {{"geo:point", "5 6"}, {"text", "  "}}},
        {"typed misc",
         KWTwitterLibXMLParse(KWTwitterLibXMLKind::Misc, hash, 26),
         {{"a:b", "x"}, {"note", " \t "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        ASSERT_TRUE(c.reply) << c.reply.error().message;
        ASSERT_EQ(c.reply->size(), 1u);
        for (const auto& [key, value] : c.texts)
            EXPECT_EQ(textOf(c.reply->front(), key), value) << key;
    }
    // A field holding elements gets none of the blanks around them.
    const platform::Dictionary& place = (*cases[0].reply)[0].at("place").asDictionary();
    // The newline and blanks before the inner element must not become the value of bounding_box,
    // and "type" lands beside it in the same dictionary.
    EXPECT_EQ(textOf(place, "bounding_box"), "");
    EXPECT_EQ(textOf(place, "type"), "Polygon");
    // The line breaks around the one id must not be taken for further ids.
    EXPECT_EQ((*cases[2].reply)[0].at("ids").asArray().size(), 1u);
}

TEST(KWTwitterReplyParsersTest, miscAndSocialGraphReplies) {
    const auto misc = KWTwitterParseMisc(
        "<hash><remaining_hits>147</remaining_hits><hourly_limit>150</hourly_limit><reset_time>x</reset_time>"
        "</hash>");
    ASSERT_TRUE(misc);
    ASSERT_EQ(misc->size(), 1u);
    // Of the numbers in this reply, the remaining hits become an integer while the hourly limit
    // stays text.
    EXPECT_EQ((*misc)[0].at("remaining_hits").asInteger(), 147);
    EXPECT_EQ(textOf((*misc)[0], "hourly_limit"), "150");
    EXPECT_EQ(textOf((*misc)[0], "hash"), "");

    const auto graph = KWTwitterParseSocialGraph(
        "<id_list><ids><id>11</id><id>18446744073709551615</id></ids><next_cursor>123</next_cursor>"
        "<previous_cursor>0</previous_cursor></id_list>",
        36);
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->size(), 1u);
    const platform::Array& ids = (*graph)[0].at("ids").asArray();
    ASSERT_EQ(ids.size(), 2u);
    // Ids are kept as text, so 18446744073709551615, the largest unsigned 64-bit value, comes
    // through without overflow or rounding.
    EXPECT_EQ(ids[0].asString(), "11");
    EXPECT_EQ(ids[1].asString(), "18446744073709551615");
    EXPECT_EQ(textOf((*graph)[0], "next_cursor"), "123");
    EXPECT_EQ((*graph)[0].at("source_api_request_type").asInteger(), 36);

    // Broken or empty replies are errors for every parser.
    for (const char* bad : {"", "<users><user>", "not xml"}) {
        // The unclosed list of users is given to every reader: broken XML has to be an error
        // whatever kind of reply was expected.
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KWTwitterParseUsers(bad, 0));
        EXPECT_FALSE(KWTwitterParseMessages(bad, 0));
        EXPECT_FALSE(KWTwitterParseMisc(bad));
        EXPECT_FALSE(KWTwitterParseSocialGraph(bad, 0));
    }
}

} // namespace
