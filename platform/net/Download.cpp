#include "platform/net/Download.h"

#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteCheck.h"
#include "platform/net/Transfer.h"
#include "platform/net/URLError.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Counts the body against the cap and hands each piece to `keep`; stops the transfer at the first
// byte over the cap or the first piece that cannot be kept.
class CappedSink final : public net_detail::TransferSink {
public:
    CappedSink(size_t maxBytes, std::function<bool(const uint8_t*, size_t)> keep)
        : m_maxBytes(maxBytes), m_keep(std::move(keep)) {}

    void response(const URLResponse& response) override { answer = response; }
    bool data(const uint8_t* bytes, size_t length) override {
        if (length > m_maxBytes - received) {
            overCap = true;
            return false;
        }
        received += length;
        if (!m_keep(bytes, length)) {
            keepFailed = true;
            return false;
        }
        return true;
    }

    URLResponse answer;
    size_t received = 0;
    bool overCap = false;
    bool keepFailed = false;

private:
    size_t m_maxBytes;
    std::function<bool(const uint8_t*, size_t)> m_keep;
};

// The sink's own reason wins over the transfer's: a stop it asked for reads as a write failure.
Expected<void> transfer(const URLRequest& request, const std::atomic<bool>* cancelled, CappedSink& sink,
                        size_t maxBytes, const std::string& path) {
    Expected<void> outcome = net_detail::performTransfer(request, cancelled, sink);
    if (sink.overCap)
        return net_detail::answerOverCap(maxBytes);
    if (sink.keepFailed)
        return Error{urlerror::kCannotWriteToFile, "cannot write " + path};
    return outcome;
}

} // namespace

// Through the file layer, as a cache file is written: the temporary and the file noted in the
// run's journal, each piece of the body a counted write, the rename a counted one. Not flushed: a
// download can be fetched again.
Expected<URLResponse> downloadToFile(const URLRequest& request, const std::string& path, size_t maxBytes,
                                     const std::atomic<bool>* cancelled) {
    // A file that cannot be written is said, and kept as the file's failed write, as every file of
    // the home is; a transfer that fails is only the caller's to report.
    auto cannot = [&path](int code) {
        Error failed{code, "Could not write " + path + ": " + std::strerror(code)};
        warnFailedWrite(path, failed);
        return Error{urlerror::kCannotWriteToFile, failed.message};
    };
    if (auto allowed = checkWrite(std::filesystem::path(path).parent_path().string()); !allowed)
        return Error{urlerror::kCannotWriteToFile, "cannot write " + path + ": " + allowed.error().message};
    if (!noteChange(path))
        return Error{urlerror::kCannotWriteToFile, journalRefused(path).message};
    std::string temporary;
    const int descriptor = createTemporaryBeside(path, temporary, noteTemporary);
    if (descriptor < 0 && errno == ECANCELED)
        return Error{urlerror::kCannotWriteToFile, journalRefused(path).message};
    if (descriptor < 0)
        return cannot(errno ? errno : EIO);
    int failed = 0;
    CappedSink sink(maxBytes, [&](const uint8_t* bytes, size_t length) {
        failed = writeWhole(descriptor, bytes, length, temporary);
        return failed == 0;
    });
    Expected<void> outcome = transfer(request, cancelled, sink, maxBytes, path);
    if (outcome && failed == 0) {
        struct stat made {};
        if (::fstat(descriptor, &made) != 0)
            failed = errno;
        else if (!noteWritten(path, JournalFileId::of(made)))
            outcome = Error{urlerror::kCannotWriteToFile, journalRefused(path).message};
    }
    if (::close(descriptor) != 0 && outcome && failed == 0)
        failed = errno;
    if (outcome && failed == 0)
        failed = renamePath(temporary, path);
    if (failed != 0)
        outcome = cannot(failed);
    if (!outcome) {
        ::unlink(temporary.c_str());
        return outcome.error();
    }
    return sink.answer;
}

Expected<URLResult> downloadToMemory(const URLRequest& request, size_t maxBytes,
                                     const std::atomic<bool>* cancelled) {
    URLResult result;
    CappedSink sink(maxBytes, [&result](const uint8_t* bytes, size_t length) {
        result.body.insert(result.body.end(), bytes, bytes + length);
        return true;
    });
    Expected<void> outcome = transfer(request, cancelled, sink, maxBytes, {});
    if (!outcome)
        return outcome.error();
    result.response = sink.answer;
    return result;
}

Expected<URLResponse> fetchResponseHead(const URLRequest& request, const std::atomic<bool>* cancelled) {
    struct HeadOnly final : net_detail::TransferSink {
        void response(const URLResponse& response) override { answer = response; }
        bool data(const uint8_t*, size_t) override { return false; }
        std::optional<URLResponse> answer;
    } sink;
    // Stopping at the body fails the transfer; the head that came before it is the answer.
    Expected<void> outcome = net_detail::performTransfer(request, cancelled, sink);
    if (sink.answer)
        return *sink.answer;
    return outcome ? Error{urlerror::kBadServerResponse, "no answer"} : outcome.error();
}

} // namespace platform
