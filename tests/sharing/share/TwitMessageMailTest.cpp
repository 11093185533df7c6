/*
 * Checks the stored message, the configured-token checks and the mail path of one share object.
 * The mail tests set the shared config or the device's mail account, call updateEmail, then
 * inspect the composer it leaves in mailComposer. Ending that composer with a chosen result lets
 * them check which alerts appear and whether the host still shows it. The last test follows a sent
 * message to disk and has Python parse it.
 */
#include "sharing/TwitMessage.h"
#include "tests/platform/foundation/OutsideTool.h"
#include "tests/sharing/share/ShareTestSupport.h"

namespace {

using sharetest::ShareTest;

class TwitMessageMailTest : public ShareTest {
protected:
    // Tests change config after this object is built from it, so each call must see the current
    // values, not a copy taken at construction.
    TwitMessage share{config};
};

TEST_F(TwitMessageMailTest, messageIsNoneUntilStored) {
    EXPECT_EQ(share.getMessage(), std::nullopt);
    share.setMessage("");
    EXPECT_EQ(share.getMessage(), std::optional<std::string>(""));
    share.setMessage("I walked 5,000 steps");
    EXPECT_EQ(share.getMessage(), "I walked 5,000 steps");
}

TEST_F(TwitMessageMailTest, tokensOfAtLeastTwoCharactersCountAsConfigured) {
    struct Case {
        std::optional<std::string> token;
        bool configured;
    };
    // Characters, not bytes: one accented letter is two bytes of UTF-8 and still one character.
    const Case cases[] = {{std::nullopt, false}, {"", false}, {"a", false}, {"\u00e9", false}, {"ab", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.value_or("<none>"));
        // Both services get the same token, so one table checks that they share the two-character
        // minimum.
        config.twitterToken = c.token;
        config.facebookAccessToken = c.token;
        EXPECT_EQ(share.isTwitterConfigured(), c.configured);
        EXPECT_EQ(share.isFacebookConfigured(), c.configured);
    }
}

TEST_F(TwitMessageMailTest, withoutAMailAccountOnlyAnAlertShows) {
    // The other mail tests open a composer without setting an account, so this change must not
    // outlast the test.
    platform::Device::current().mailAccount.clear();
    share.updateEmail("text");
    EXPECT_EQ(share.mailComposer, nullptr);
    EXPECT_EQ(host.modalViewController(), nullptr);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].first, localized("main__ Your device can not send email"));
    EXPECT_EQ(alerts()[0].second, localized("main__ Please setup email in your device and try again"));
}

TEST_F(TwitMessageMailTest, theDefaultRecipientNeedsSixCharacters) {
    struct Case {
        std::optional<std::string> shareEmail;
        std::vector<std::string> recipients;
    };
    const Case cases[] = {{std::nullopt, {}},
                          {"a@b.c", {}},
                          {"\u00e9@b.c", {}},
                          {"a@b.cd", {"a@b.cd"}},
                          {"\u00e9@b.cd", {"\u00e9@b.cd"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shareEmail.value_or("<none>"));
        config.shareEmail = c.shareEmail;
        share.updateEmail("text");
        ASSERT_NE(share.mailComposer, nullptr);
        EXPECT_EQ(share.mailComposer->message().to, c.recipients);
        // Ends this round's composer before the next updateEmail opens another.
        ASSERT_TRUE(share.mailComposer->finish(platform::MailComposeResult::Cancelled).ok());
    }
}

TEST_F(TwitMessageMailTest, eachResultShowsItsAlertAndDismissesTheComposer) {
    struct Case {
        platform::MailComposeResult result;
        const char* title; // nullptr: no alert
    };
    const Case cases[] = {
        {platform::MailComposeResult::Cancelled, nullptr},
        {platform::MailComposeResult::Sent, nullptr},
        {platform::MailComposeResult::Saved, "main__ Email saved as draft"},
        {platform::MailComposeResult::Failed, "main__ Email send error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        // Alerts pile up over the rounds, so each round compares with its own starting count:
        // Saved takes it from 0 to 1, Failed from 1 to 2.
        const size_t before = alerts().size();
        share.updateEmail("text");
        ASSERT_EQ(host.modalViewController(), share.mailComposer.get());
        // The composer answers a failed send with its error; the share object shows it.
        (void)share.mailComposer->finish(c.result);
        EXPECT_EQ(host.modalViewController(), nullptr);
        if (!c.title) {
            EXPECT_EQ(alerts().size(), before);
            // Leaves before localized() could be given a null title.
            continue;
        }
        ASSERT_EQ(alerts().size(), before + 1);
        EXPECT_EQ(alerts().back().first, localized(c.title));
    }
}

TEST_F(TwitMessageMailTest, aMissingTextOpensAnEmptyBody) {
    share.updateEmail(std::nullopt);
    ASSERT_NE(share.mailComposer, nullptr);
    EXPECT_EQ(share.mailComposer->message().body, "");
    EXPECT_FALSE(share.mailComposer->message().bodyIsHTML);
    EXPECT_EQ(share.mailComposer->message().subject, localized("main__ Message from my pedometer"));
}

// The sent message lands in the outbox as a file that Python's e-mail parser reads back whole.
TEST_F(TwitMessageMailTest, aSentMessageIsAnRfc5322FileInTheOutbox) {
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "no python3";
    config.shareEmail = "walker@example.com";
    share.updateEmail("Today: 8,000 steps \xE2\x80\x94 5.6 km");
    auto written = share.mailComposer->finish(platform::MailComposeResult::Sent);
    // The result wraps an optional path: ok() is tested first, and the double dereference below
    // needs both layers filled.
    ASSERT_TRUE(written.ok() && written->has_value());
    const std::string path = **written;
    EXPECT_EQ(std::filesystem::path(path).parent_path(), platform::MailMessage::outboxFolder());
    // The default policy decodes headers and body, so the output compares with plain text.
    // Stripping the body's line ends leaves just the newline that print adds.
    const char* script = R"(
import sys, email, email.policy
m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
print(m['To']); print(m['Subject']); print(m.get_content_type())
print(m.get_content().rstrip('\r\n'))
)";
    auto result = testing_support::runPython(script, {path});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "walker@example.com\n" + localized("main__ Message from my pedometer") +
                                 "\ntext/plain\nToday: 8,000 steps \xE2\x80\x94 5.6 km\n");
}

} // namespace
