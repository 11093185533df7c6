/*
 * Builds mail messages as RFC 5322 text and, when a composer ends as sent or saved, stores that
 * text as a file in the outbox. The setters fill the fields; finishWithResult has rfc5322Message
 * turn them into text, writes the file, and only then tells the delegate the outcome. Constructor
 * and destructor keep a list of live composers. That list and the mail flag are plain statics
 * shared by the whole process, so they belong to one thread.
 */
#include "sharing/mail/MailComposeViewController.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

namespace {

bool g_canSendMail = true;

std::vector<MailComposeViewController*>& composers() {
    // Built on first use, so a composer made during another file's static initialization still
    // finds it. The pointers are not owned.
    static std::vector<MailComposeViewController*> list;
    return list;
}

bool isAscii(const std::string& text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// RFC 2047 encoded word for header text outside ASCII.
std::string headerText(const std::string& text) {
    if (isAscii(text))
        return text;
    // The UTF-8 bytes are encoded: "é" (C3 A9) becomes "=?UTF-8?B?w6k=?=".
    return "=?UTF-8?B?" + platform::base64Encode(platform::Data(text.begin(), text.end())) + "?=";
}

// Base64 in lines of 76 characters, as MIME wants.
std::string wrappedBase64(const platform::Data& data) {
    const std::string encoded = platform::base64Encode(data);
    std::string out;
    // 58 bytes encode to 80 characters, giving lines of 76 and 4, both ended by CR LF; empty data
    // gives no line.
    for (size_t i = 0; i < encoded.size(); i += 76)
        out += encoded.substr(i, 76) + "\r\n";
    return out;
}

std::string rfc5322Date() {
    const double seconds = platform::now().timeIntervalSince1970();
    // Rounding down keeps times before 1970 in the right second: -0.5 becomes -1, not 0.
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char buffer[64];
    std::strftime(buffer, sizeof(buffer), "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return buffer;
}

// A file name for the Content-Disposition: quotes and line breaks cannot stand in it.
std::string safeFileName(const std::string& name) {
    std::string out;
    // The backslash goes too, since it escapes the next character inside a quoted string:
    // a"b\c.png becomes a_b_c.png.
    for (char c : name)
        out += (c == '"' || c == '\\' || c == '\r' || c == '\n') ? '_' : c;
    return out;
}

} // namespace

// The boundary is fixed for the composer's life. Its hyphens are outside the base64 alphabet, so
// no line of encoded data can match it.
MailComposeViewController::MailComposeViewController() : m_boundary("zz-" + platform::Uuid::newUuidString()) {
    composers().push_back(this);
}

MailComposeViewController::~MailComposeViewController() {
    auto& list = composers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool MailComposeViewController::canSendMail() {
    return g_canSendMail;
}
void MailComposeViewController::setCanSendMail(bool canSend) {
    g_canSendMail = canSend;
}
std::string MailComposeViewController::outboxPath() {
    return platform::Home::library() + "/Outbox";
}
const std::vector<MailComposeViewController*>& MailComposeViewController::presentedComposers() {
    // This is the live list, not a copy: creating or destroying a composer while iterating over it
    // invalidates the iterators.
    return composers();
}

void MailComposeViewController::addAttachmentData(platform::Data data, std::string mimeType,
                                                  std::string fileName) {
    m_attachments.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
}

// Date and Message-ID are made anew on each call, so two calls give different texts for the same
// fields.
std::string MailComposeViewController::rfc5322Message() const {
    std::string to;
    for (const std::string& address : m_to)
        to += (to.empty() ? "" : ", ") + address;
    std::string out;
    out += "Date: " + rfc5322Date() + "\r\n";
    out += "From: Zirezudiz <device@localhost>\r\n";
    if (!to.empty())
        out += "To: " + to + "\r\n";
    out += "Subject: " + headerText(m_subject) + "\r\n";
    out += "Message-ID: <" + platform::Uuid::newUuidString() + "@localhost>\r\n";
    out += "MIME-Version: 1.0\r\n";
    const std::string textType = std::string(m_isHTML ? "text/html" : "text/plain") + "; charset=UTF-8";
    const platform::Data bodyBytes(m_body.begin(), m_body.end());
    if (m_attachments.empty()) {
        out += "Content-Type: " + textType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        out += wrappedBase64(bodyBytes);
        return out;
    }
    out += "Content-Type: multipart/mixed; boundary=\"" + m_boundary + "\"\r\n\r\n";
    out +=
        "--" + m_boundary + "\r\nContent-Type: " + textType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out += wrappedBase64(bodyBytes);
    for (const Attachment& attachment : m_attachments) {
        out += "--" + m_boundary + "\r\n";
        out += "Content-Type: " + attachment.mimeType + "\r\n";
        out += "Content-Disposition: attachment; filename=\"" + safeFileName(attachment.fileName) + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += wrappedBase64(attachment.data);
    }
    // The trailing "--" marks the last delimiter. Delimiters start on a fresh line because the
    // encoded data, or the blank line after the part's headers when there is none, ends in CR LF.
    out += "--" + m_boundary + "--\r\n";
    return out;
}

void MailComposeViewController::finishWithResult(MailComposeResult result) {
    std::optional<platform::Error> error;
    if (result == MailComposeResult::Sent || result == MailComposeResult::Saved) {
        std::error_code made;
        // The error code only keeps this from throwing; a missing folder shows up as a failed
        // write below.
        std::filesystem::create_directories(outboxPath(), made);
        const std::string path = outboxPath() + "/" + platform::Uuid::newUuidString() +
                                 (result == MailComposeResult::Sent ? ".eml" : ".draft.eml");
        // The temporary message lives until the end of this statement, so the view stays valid
        // during the write.
        auto written = platform::writeFileAtomically(path, std::string_view(rfc5322Message()));
        if (written) {
            m_writtenPath = path;
        } else {
            platform::log("Mail: the message could not be written to the outbox: " + written.error().message);
            error = written.error();
            result = MailComposeResult::Failed;
        }
    } else if (result == MailComposeResult::Failed) {
        error = platform::Error{1, "The message could not be sent."};
    }
    // Comes last, with no member used afterwards, and after m_writtenPath is set so that the
    // delegate can read it.
    if (mailComposeDelegate)
        mailComposeDelegate->didFinishWithResult(*this, result, error);
}
