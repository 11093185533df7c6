/*
 * Turns a composed message into RFC 5322 text and files it on disk. The helpers each make one
 * piece of that text: header values lose their control characters, the body becomes
 * quoted-printable and attachment data becomes base64 lines. format joins the pieces in order,
 * headers first, and switches to a multipart layout when there are attachments. writeInto supplies
 * the date and a fresh tag, makes the folder, then writes the formatted text and returns its path
 * or the error.
 */
#include "platform/mail/MailMessage.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Uuid.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

// Header fields take one line of text: control characters would end the field early.
std::string oneLine(const std::string& text) {
    std::string line;
    // Reading bytes as unsigned keeps UTF-8 text whole: its bytes from 0x80 up would be negative
    // in a signed char and fail the test against 0x20.
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7F)
            line += char(c);
    return line;
}

bool isPlainAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// RFC 2047 encoded word for a header text that is not plain ASCII.
std::string headerText(const std::string& text) {
    const std::string line = oneLine(text);
    if (isPlainAscii(line))
        return line;
    // Encoding works on the cleaned line, so a line break cannot hide inside the base64 and come
    // back when a reader decodes it.
    return "=?UTF-8?B?" + base64Encode(Data(line.begin(), line.end())) + "?=";
}

std::string addressList(const std::vector<std::string>& addresses) {
    std::string list;
    for (const auto& address : addresses) {
        const std::string line = oneLine(address);
        // An address that is empty once cleaned adds no stray comma: "ann", "\n", "bob" gives
        // "ann, bob". When nothing is left the list is empty, and format omits the whole header.
        if (line.empty())
            continue;
        if (!list.empty())
            list += ", ";
        list += line;
    }
    return list;
}

// RFC 5322 date-time in the process time zone.
std::string dateHeader(Date date) {
    // Rounding down keeps times before 1970 in the right second: -0.5 becomes -1, where a plain
    // cast would give 0.
    const double seconds = std::floor(date.timeIntervalSince1970());
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local);
    return text;
}

// Quoted-printable (RFC 2045) with CRLF line breaks, soft breaks keeping lines within 76.
std::string quotedPrintable(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    size_t lineLength = 0;
    auto put = [&](const std::string& piece) {
        // The limit is 75 because a soft break adds its own "=" as the 76th character. At 73
        // characters a three-character escape would reach 76, so it moves to the next line;
        // escapes arrive as one piece and are never split.
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Both "\n" and "\r\n" count as one line break and come out as CRLF. A "\r" on its own is
        // not a break and falls through to be escaped as "=0D".
        if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        // Blanks at the end of a line may be stripped in transit, so the last one before a break
        // or the end of the text is escaped: "a \n" becomes "a=20" and CRLF.
        const bool lineEnds = i + 1 == text.size() || text[i + 1] == '\n' || text[i + 1] == '\r';
        const bool trailingSpace = (c == ' ' || c == '\t') && lineEnds;
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !trailingSpace))
            put(std::string(1, char(c)));
        else
            put(std::string{'=', kHex[c >> 4], kHex[c & 15]});
    }
    return out;
}

std::string base64Lines(const Data& data) {
    const std::string encoded = base64Encode(data);
    std::string out;
    // Every line, the last and shorter one included, ends in CRLF, so the boundary that format
    // adds next starts on a line of its own. 100 characters give lines of 76 and 24.
    for (size_t i = 0; i < encoded.size(); i += 76)
        out += encoded.substr(i, 76) + "\r\n";
    return out;
}

// A file name parameter: quoted when ASCII, RFC 2231 encoded otherwise.
std::string fileNameParameter(const std::string& name) {
    const std::string line = oneLine(name);
    if (isPlainAscii(line)) {
        std::string quoted;
        for (char c : line) {
            // A quote or backslash inside the quoted form needs a backslash before it, or the name
            // would end early: a"b is written as "a\"b".
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return "filename=\"" + quoted + "\"";
    }
    static const char* kHex = "0123456789ABCDEF";
    std::string encoded;
    // Works byte by byte, so one character may give several escapes: "é" is the bytes C3 A9 and
    // becomes "%C3%A9". The unsigned type keeps the value within what isalnum accepts and the
    // shifts within the hex table.
    for (unsigned char c : line) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
            encoded += char(c);
        else
            encoded += std::string{'%', kHex[c >> 4], kHex[c & 15]};
    }
    return "filename*=UTF-8''" + encoded;
}

std::string mimeTypeOf(const std::string& type) {
    const std::string line = oneLine(type);
    // The fallback is chosen after cleaning, so a type made only of control characters also counts
    // as unknown.
    return line.empty() ? "application/octet-stream" : line;
}

} // namespace

std::string MailMessage::format(Date date, const std::string& boundaryTag) const {
    std::string m;
    if (!oneLine(from).empty())
        m += "From: " + oneLine(from) + "\r\n";
    if (const auto list = addressList(to); !list.empty())
        m += "To: " + list + "\r\n";
    if (const auto list = addressList(cc); !list.empty())
        m += "Cc: " + list + "\r\n";
    if (const auto list = addressList(bcc); !list.empty())
        m += "Bcc: " + list + "\r\n";
    m += "Subject: " + headerText(subject) + "\r\n";
    m += "Date: " + dateHeader(date) + "\r\n";
    m += "Message-ID: <" + boundaryTag + "@zirezudiz.device>\r\n";
    m += "MIME-Version: 1.0\r\n";

    // The part carries its own headers, so the same text serves as the end of a simple message or
    // as the first part of a multipart one. The blank line inside it ends the headers.
    const std::string textPart = std::string("Content-Type: text/") + (bodyIsHTML ? "html" : "plain") +
                                 "; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                                 quotedPrintable(body) + "\r\n";
    if (attachments.empty())
        return m + textPart;

    // In quoted-printable text "=" is followed by two hex digits or a line break, so "=_" cannot
    // occur in the encoded body and be taken for a boundary.
    const std::string boundary = "=_" + boundaryTag;
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n" + textPart;
    for (const auto& attachment : attachments) {
        const std::string name = fileNameParameter(attachment.fileName);
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + mimeTypeOf(attachment.mimeType) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; " + name + "\r\n\r\n";
        m += base64Lines(attachment.data);
    }
    // The two trailing dashes mark the end of the last part; without them a reader would expect
    // more.
    m += "--" + boundary + "--\r\n";
    return m;
}

Expected<std::string> MailMessage::writeInto(const std::string& folder) const {
    // The date is taken once, so the file name and the Date header agree. The tag is shared too:
    // it names the file, the Message-ID and the boundary.
    const Date date = now();
    const std::string tag = Uuid::newUuidString();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.0f", std::floor(date.timeIntervalSince1970()));
    const std::string path = folder + "/" + stamp + "-" + tag + ".eml";
    // As every folder of the home is made: journalled, checked and owner-only (logged on failure).
    // A folder that cannot be made loses the mail as surely as a file that cannot be written: it is
    // kept as the mail's failed write, so that a program that names its lost mails (a run's error)
    // names this one too, rather than telling a lost mail as a success.
    if (auto made = FileManager::createDirectory(folder); !made) {
        noteFailedWrite(path, made.error());
        return made.error();
    }
    if (auto written = writeFileAtomically(path, format(date, tag)); !written) {
        warn("Mail: cannot write " + path + ": " + written.error().message);
        return written.error();
    }
    return path;
}

std::string MailMessage::outboxFolder() {
    return Home::library() + "/Outbox";
}

std::string MailMessage::draftsFolder() {
    return Home::library() + "/Drafts";
}

} // namespace platform
