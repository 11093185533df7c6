// The composed message as Python's email module reads it: headers, the decoded body and each
// attachment's bytes, name and type come back as they were given.

#include "platform/mail/MailMessage.h"

#include "../foundation/OutsideTool.h"
#include "../foundation/TemporaryHome.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;
using namespace testing_support;

namespace {

// Prints one line per field; bytes as hex so any content compares exactly.
constexpr const char* kReader = R"(
import email, email.policy, sys
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
for h in ('From', 'To', 'Cc', 'Bcc', 'Subject'):
    print(h, '=', repr(str(m[h]) if m[h] is not None else None))
print('Date =', m['Date'].datetime.isoformat())
print('defects =', len(m.defects) + sum(len(p.defects) for p in m.walk()))
body = m.get_body(('plain', 'html'))
print('bodytype =', body.get_content_type())
print('body =', body.get_content().encode().hex())
for part in m.iter_attachments():
    print('attachment =', part.get_filename(), part.get_content_type(), part.get_payload(decode=True).hex())
)";

// Writes two lower case digits for each byte, high half first, the same form as Python's hex().
// The loop variable is unsigned so that a byte such as 0xC3 gives the indexes 12 and 3, where a
// signed char could give a negative one.
std::string hex(const std::string& bytes) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
        out += {kDigits[c >> 4], kDigits[c & 15]};
    return out;
}

std::string hex(const Data& bytes) {
    return hex(std::string(bytes.begin(), bytes.end()));
}

class MailMessageTest : public TemporaryHome {
protected:
    // The skip leaves SetUp at once and the test body does not run, but GoogleTest still calls
    // TearDown.
    void SetUp() override {
        TemporaryHome::SetUp();
        if (!pythonPath())
            GTEST_SKIP() << "python3 is not installed";
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        // Comes after the change of zone, because the date is given in local time: 14:30:15 in
        // Berlin's summer is 12:30:15 UTC.
        clock.setNow(Calendar::localDate(2012, 7, 5, 14, 30, 15));
    }
    // The zone belongs to the whole process, so it is set to UTC again for the tests that follow.
    void TearDown() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        TemporaryHome::TearDown();
    }
    // Writes the message to the outbox, has Python parse the file and returns the printed fields.
    // A failed write is recorded and gives an empty text, in which the callers' searches find
    // nothing. EXPECT is used because ASSERT cannot leave a function that returns a value.
    std::string readBack(const MailMessage& message) {
        auto path = message.writeInto(MailMessage::outboxFolder());
        EXPECT_TRUE(path.ok());
        if (!path)
            return {};
        // A field the script cannot read raises an exception in Python, which shows here as a
        // status other than 0, with the output in the failure message.
        const auto result = runPython(kReader, {*path});
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    VirtualClock clock;
    ScopedClock useClock{clock};
};

TEST_F(MailMessageTest, bodyAndAttachmentsSurviveWhateverTheyHold) {
    struct Case {
        const char* name;
        std::string body;
        Data attachment;
    };
    // 200 characters are more than the 76 that MIME allows in one line of quoted-printable or
    // base64.
    std::string longLine(200, 'x');
    // Holds NUL, CR, LF and the values above 127, which do not survive if the attachment is
    // treated as text.
    Data everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.push_back(uint8_t(i));
    // The cases hold what an encoding can lose: equals signs and trailing spaces, which
    // quoted-printable has to escape, and a leading byte order mark, which a reader may drop. The
    // literal beyond ASCII is cut before its "e" because a hex escape takes in every hex digit
    // that follows, and "\x9Fe" would be read as one number.
    const Case cases[] = {
        {"plain lines", "Line one\nLine two\n", Data{'a', ',', 'b', '\n'}},
        {"a line longer than the limit", longLine + "\n", Data(1000, 'y')},
        {"equals signs, tabs and trailing spaces", "a=b\tc  \nend \n", everyByte},
        {"text beyond ASCII",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x80\x94 '2012-07-05'\n",
         Data{0xEF, 0xBB, 0xBF, 'x'}},
        {"an empty attachment", "x\n", Data{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message;
        message.from = "owner@zirezudiz.device";
        message.to = {"ann@example.com"};
        message.subject = "Days";
        message.body = c.body;
        message.attachments.push_back({c.attachment, "text/csv", "ExportedDays.csv"});
        const std::string out = readBack(message);
        // Python's parser accepts malformed messages and notes the trouble as defects, so a
        // readable result alone would not show that the message is well formed.
        EXPECT_NE(out.find("defects = 0\n"), std::string::npos) << out;
        // The line break at the end of the searched text makes the whole body match, not just its
        // beginning.
        EXPECT_NE(out.find("body = " + hex(c.body) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("attachment = ExportedDays.csv text/csv " + hex(c.attachment) + "\n"),
                  std::string::npos)
            << out;
    }
}

TEST_F(MailMessageTest, headersCarryAddressesSubjectAndLocalDate) {
    MailMessage message;
    message.from = "owner@zirezudiz.device";
    message.to = {"ann@example.com", "bob@example.com"};
    message.cc = {"cid@example.com"};
    message.subject = "Sch\xC3\xB6ne Tage";
    message.body = "Hi";
    // The name needs both kinds of care: a letter beyond ASCII, and quotes that would otherwise
    // end the quoted parameter early.
    message.attachments.push_back({Data{1, 2}, "application/x-kzt-w", "D\xC3\xA4ys \"1\".kztw"});
    // An attachment without a type is expected back as application/octet-stream, the general type
    // for bytes.
    message.attachments.push_back({Data{3}, "", "b.bin"});
    const std::string out = readBack(message);
    EXPECT_NE(out.find("From = 'owner@zirezudiz.device'"), std::string::npos) << out;
    EXPECT_NE(out.find("To = 'ann@example.com, bob@example.com'"), std::string::npos) << out;
    EXPECT_NE(out.find("Cc = 'cid@example.com'"), std::string::npos) << out;
    // No blind copy was set, so the header must be absent and not merely empty.
    EXPECT_NE(out.find("Bcc = None"), std::string::npos) << out;
    EXPECT_NE(out.find("Subject = 'Sch\xC3\xB6ne Tage'"), std::string::npos) << out;
    // Summer time in Berlin.
    EXPECT_NE(out.find("Date = 2012-07-05T14:30:15+02:00"), std::string::npos) << out;
    EXPECT_NE(out.find("attachment = D\xC3\xA4ys \"1\".kztw application/x-kzt-w 0102\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("attachment = b.bin application/octet-stream 03\n"), std::string::npos) << out;
}

TEST_F(MailMessageTest, lineBreaksInFieldsCannotAddHeaders) {
    MailMessage message;
    // A line break ends a header, so one let through here would turn the rest of the address into
    // a Bcc header of its own.
    message.to = {"ann@example.com\r\nBcc: eve@example.com"};
    message.subject = "Hi\r\nBcc: eve@example.com";
    message.body = "x";
    message.attachments.push_back({Data{1}, "text/csv\r\nX-Evil: 1", "a\r\n.csv"});
    const std::string out = readBack(message);
    EXPECT_NE(out.find("Bcc = None"), std::string::npos) << out;
    // The break is removed and nothing put in its place, so "Hi" and "Bcc" run together and the
    // rest stays as harmless subject text.
    EXPECT_NE(out.find("Subject = 'HiBcc: eve@example.com'"), std::string::npos) << out;
    // The search stops after the name and a space, so it does not fix what becomes of the type
    // that also held a break.
    EXPECT_NE(out.find("attachment = a.csv "), std::string::npos) << out;
}

TEST_F(MailMessageTest, aMessageWithoutAttachmentsIsOnePlainPart) {
    MailMessage message;
    message.to = {"ann@example.com"};
    message.subject = "Note";
    message.body = "<b>bold</b>";
    // Decides the declared type only: the reader looks for a plain or an HTML body and reports
    // which one it found.
    message.bodyIsHTML = true;
    const std::string out = readBack(message);
    EXPECT_NE(out.find("bodytype = text/html"), std::string::npos) << out;
    EXPECT_EQ(out.find("attachment ="), std::string::npos) << out;
}

TEST_F(MailMessageTest, anOutboxThatCannotBeMadeIsAnError) {
    // A file takes the place of the parent folder, so no Outbox can be made below it. The failure
    // has to come back in the result and not as an exception.
    const std::string blocked = m_root + "/blocked";
    ASSERT_TRUE(writeFileAtomically(blocked, std::string_view("a file, not a folder")).ok());
    MailMessage message;
    const auto path = message.writeInto(blocked + "/Outbox");
    EXPECT_FALSE(path.ok());
}

} // namespace
