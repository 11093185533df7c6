#include "platform/net/Download.h"

#include "platform/foundation/FileJournal.h"
#include "platform/net/Transfer.h"
#include "platform/net/URLError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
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

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file)
            std::fclose(file);
    }
};

} // namespace

Expected<URLResponse> downloadToFile(const URLRequest& request, const std::string& path, size_t maxBytes,
                                     const std::atomic<bool>* cancelled) {
    std::string temporary = path + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return Error{urlerror::kCannotWriteToFile, "cannot write " + path + ": " + std::strerror(errno)};
    if (!noteChange(path) || !noteChange(temporary) || !noteTemporary(temporary)) {
        ::close(descriptor);
        std::remove(temporary.c_str());
        return Error{urlerror::kCannotWriteToFile, journalRefused(path).message};
    }
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(descriptor, "wb"));
    if (!file) {
        ::close(descriptor);
        std::remove(temporary.c_str());
        return Error{urlerror::kCannotWriteToFile, "cannot write " + path};
    }
    CappedSink sink(maxBytes, [&file](const uint8_t* bytes, size_t length) {
        return std::fwrite(bytes, 1, length, file.get()) == length;
    });
    Expected<void> outcome = transfer(request, cancelled, sink, maxBytes, path);
    const bool closed = std::fclose(file.release()) == 0;
    if (outcome && !closed)
        outcome = Error{urlerror::kCannotWriteToFile, "cannot write " + path};
    std::error_code error;
    if (outcome) {
        std::filesystem::rename(temporary, path, error);
        if (error)
            outcome = Error{urlerror::kCannotWriteToFile, "cannot write " + path + ": " + error.message()};
    }
    if (!outcome)
        std::filesystem::remove(temporary, error);
    noteLeft(path);
    noteLeft(temporary);
    if (!outcome)
        return outcome.error();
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

} // namespace platform
