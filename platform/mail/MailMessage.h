#pragma once

// One composed message as the device's mail system files it: an RFC 5322 message with a
// plain-text body and MIME attachments.
//
//   MailMessage message;
//   message.to = {"ann@example.com"};
//   message.subject = "Days";
//   message.body = "See the file.";
//   message.attachments.push_back({csvBytes, "text/csv", "ExportedDays.csv"});
//   auto path = message.writeInto(MailMessage::outboxFolder());
//
// The text body goes as quoted-printable UTF-8 and each attachment as base64, so the file is
// 7-bit clean whatever the content. Line breaks and other control characters in header fields
// (subject, addresses, file names) are dropped, so no field can add headers of its own.
// A message is written atomically: the outbox holds whole messages only.

#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace platform {

struct MailAttachment {
    Data data;
    std::string mimeType;
    std::string fileName;
};

class MailMessage {
public:
    std::string from;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    // An HTML body is sent as text/html rather than text/plain.
    bool bodyIsHTML = false;
    std::vector<MailAttachment> attachments;

    // The message's bytes, dated `date` in the process time zone; `boundaryTag` makes the
    // multipart boundary and the message id unique.
    std::string format(Date date, const std::string& boundaryTag) const;

    // Writes the message, dated now, as a new ".eml" file in the folder (made when missing);
    // returns the file's path.
    Expected<std::string> writeInto(const std::string& folder) const;

    // Library/Outbox of the home folder: what was sent. Library/Drafts: what was kept for later.
    static std::string outboxFolder();
    static std::string draftsFolder();
};

} // namespace platform
