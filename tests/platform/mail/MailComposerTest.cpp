// The composer's results as the person (the device script) chooses them: where the message
// goes, what the delegate hears, and that a failed filing is never reported as sent.

#include "../foundation/TemporaryHome.h"
#include "platform/device/TouchScript.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileIO.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/mail/MessageComposeViewController.h"
#include "platform/ui/Window.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Serves as delegate for both composers, noting each result in the order heard. It also dismisses
// the composer, which is what leaves the root without a modal controller afterwards.
struct Heard : MailComposeViewControllerDelegate, MessageComposeViewControllerDelegate {
    void didFinishWithResult(MailComposeViewController& composer, MailComposeResult result,
                             const Error* error) override {
        mailResults.push_back(result);
        // Only whether an error came is kept, so nothing here depends on how long the error object
        // lives.
        hadError.push_back(error != nullptr);
        composer.dismissModalViewControllerAnimated(true);
    }
    void didFinishWithResult(MessageComposeViewController& composer, MessageComposeResult result) override {
        textResults.push_back(result);
        composer.dismissModalViewControllerAnimated(true);
    }
    std::vector<MailComposeResult> mailResults;
    std::vector<bool> hadError;
    std::vector<MessageComposeResult> textResults;
};

// A missing folder counts as empty. A directory_iterator on it would throw, and the folders are
// missing whenever a case has filed nothing since they were removed.
size_t filesIn(const std::string& folder) {
    if (!fs::exists(folder))
        return 0;
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class MailComposerTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        window.setRootViewController(&root);
        window.makeKeyAndVisible();
        Device::current().mailAccount = "owner@zirezudiz.device";
    }
    void TearDown() override {
        // The account belongs to the shared current device and one test clears it, so it is put
        // back for whatever runs next.
        Device::current().mailAccount = "owner@zirezudiz.device";
        TemporaryHome::TearDown();
    }
    // The caller owns the composer and must keep the result while it is on show, because
    // presenting takes only a reference.
    std::unique_ptr<MailComposeViewController> present() {
        auto composer = std::make_unique<MailComposeViewController>();
        composer->setToRecipients({"ann@example.com"});
        composer->setSubject("Days");
        composer->setMessageBody("body", false);
        composer->addAttachmentData(Data{'1'}, "text/csv", "ExportedDays.csv");
        composer->mailComposeDelegate = &heard;
        root.presentModalViewController(*composer, true);
        return composer;
    }

    // The order matters: the scoped clock refers to the clock, and the script to the window and
    // the output, so each is declared after what it uses and destroyed before it.
    VirtualClock clock;
    ScopedClock useClock{clock};
    Window window;
    ViewController root;
    Heard heard;
    std::ostringstream output;
    TouchScript script{window, output};
};

TEST_F(MailComposerTest, eachChosenResultFilesTheMessageWhereItBelongs) {
    struct Case {
        const char* word;
        MailComposeResult heard;
        size_t outbox;
        size_t drafts;
        bool error;
    };
    // Each result files at most one message, and only the failed one comes with an error.
    const Case cases[] = {
        {"sent", MailComposeResult::Sent, 1, 0, false},
        {"saved", MailComposeResult::Saved, 0, 1, false},
        {"cancelled", MailComposeResult::Cancelled, 0, 0, false},
        {"failed", MailComposeResult::Failed, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Folders and heard results are emptied for each case, so the counts below are for this
        // case alone.
        fs::remove_all(MailMessage::outboxFolder());
        fs::remove_all(MailMessage::draftsFolder());
        heard = {};
        auto composer = present();
        ASSERT_TRUE(script.runLine(std::string("mail ") + c.word, 1).ok());
        // Exactly one result must have come before the first entry is read.
        ASSERT_EQ(heard.mailResults.size(), 1u);
        EXPECT_EQ(heard.mailResults[0], c.heard);
        EXPECT_EQ(heard.hadError[0], c.error);
        EXPECT_EQ(filesIn(MailMessage::outboxFolder()), c.outbox);
        EXPECT_EQ(filesIn(MailMessage::draftsFolder()), c.drafts);
        // With the composer gone from both places, the next case can present its own.
        EXPECT_EQ(root.modalViewController(), nullptr);
        EXPECT_EQ(MailComposeViewController::front(), nullptr);
    }
}

TEST_F(MailComposerTest, aSendThatCannotBeFiledIsReportedAsFailed) {
    // A plain file now stands where the outbox folder should be, so the folder cannot be made and
    // the message cannot be filed.
    ASSERT_TRUE(writeFileAtomically(MailMessage::outboxFolder(), std::string_view("in the way")).ok());
    auto composer = present();
    // The script line itself succeeds, because the person's choice was carried out. The failure
    // reaches the delegate as Failed with an error, and the output as text.
    ASSERT_TRUE(script.runLine("mail sent", 1).ok());
    ASSERT_EQ(heard.mailResults.size(), 1u);
    EXPECT_EQ(heard.mailResults[0], MailComposeResult::Failed);
    EXPECT_TRUE(heard.hadError[0]);
    EXPECT_NE(output.str().find("mail sent failed:"), std::string::npos) << output.str();
}

TEST_F(MailComposerTest, theScriptAnswersOnlyAComposerOnShowAndOnlyOnce) {
    EXPECT_FALSE(script.runLine("mail sent", 1).ok());
    MailComposeViewController unshown;
    // The composer exists but was never presented, so there is still nothing for the script to
    // answer.
    EXPECT_FALSE(script.runLine("mail sent", 1).ok());
    auto composer = present();
    // An unknown word is refused without closing the composer, which is why the next line can
    // still send.
    EXPECT_FALSE(script.runLine("mail maybe", 1).ok());
    ASSERT_TRUE(script.runLine("mail sent", 1).ok());
    EXPECT_NE(output.str().find("mail sent " + MailMessage::outboxFolder() + "/"), std::string::npos);
    // The composer has been dismissed but is still owned here, so it can be asked again. It
    // refuses, and the delegate hears nothing more: the count stays at 1.
    EXPECT_FALSE(composer->finish(MailComposeResult::Sent).ok());
    EXPECT_EQ(heard.mailResults.size(), 1u);
}

TEST_F(MailComposerTest, canSendMailFollowsThePhonesMailAccount) {
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    // An empty account stands for a phone on which no mail is set up.
    Device::current().mailAccount.clear();
    EXPECT_FALSE(MailComposeViewController::canSendMail());
}

TEST_F(MailComposerTest, aSentTextGoesToTheOutboxAndATextCannotBeSaved) {
    MessageComposeViewController texter;
    texter.recipients = {"+4930123"};
    texter.body = "hi";
    texter.messageComposeDelegate = &heard;
    root.presentModalViewController(texter, true);
    // Saving has no counterpart among the results of a text. The refusal leaves the composer open,
    // so the send that follows still works.
    EXPECT_FALSE(script.runLine("mail saved", 1).ok());
    ASSERT_TRUE(script.runLine("mail sent", 1).ok());
    ASSERT_EQ(heard.textResults.size(), 1u);
    EXPECT_EQ(heard.textResults[0], MessageComposeResult::Sent);
    // Texts are filed in the same outbox folder as mail.
    EXPECT_EQ(filesIn(MailMessage::outboxFolder()), 1u);
}

} // namespace
