#pragma once

// The crash notifier's process-wide state, shared by its source files. Not for use elsewhere.

#include "diagnostics/crash/CRNotifier.h"
#include "platform/net/Reachability.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BlockAlertView;

namespace crnotifier {

// A block of a notice file, prepared before any handler can need it and never changed after.
struct Block {
    std::vector<uint8_t> bytes;
};

// What the signal handler reads: plain storage and atomics only.
struct HandlerCache {
    char noticePath[PATH_MAX] = {};
    std::atomic<const Block*> userData{nullptr};
    std::atomic<const Block*> environment{nullptr};
    // The kernel id of the thread writing a crash notice, 0 while none is: the first handler to
    // run claims it, so that two threads faulting at once write one whole notice.
    std::atomic<long> handlingThread{0};
};

struct State {
    std::recursive_mutex lock;
    bool startPending = true;
    std::optional<CRNotifier::Started> started;
    std::optional<std::string> apiKey;
    CRNotifierDelegate* delegate = nullptr;
    bool useSSL = false;
    bool displayUserPrompt = true;
    std::optional<platform::Dictionary> environment;
    std::unique_ptr<platform::Reachability> reachability;
    std::atomic<bool> postingChecked{false};
    std::unique_ptr<BlockAlertView> alert; // the prompt on show
    // Blocks the handler may still be reading; replaced ones stay until the process ends.
    std::vector<std::unique_ptr<Block>> blocks;
};

State& state();
HandlerCache& handlerCache();

// Publishes a new block for the handler (caller holds the lock).
void publish(std::atomic<const Block*>& slot, std::vector<uint8_t> bytes);

// Opens a notice file and writes its head: version, type, both blocks. Async-signal-safe.
// `exclusive` refuses an existing file; otherwise an existing file is truncated. -1 on failure.
int openNoticeFile(const char* path, int32_t type, bool exclusive);
// Writes all bytes, retrying short writes. Async-signal-safe.
bool writeAll(int fd, const void* bytes, size_t length);

void installSignalHandlers();
void installExceptionHandler();
void restoreDefaultSignalHandlers();
void uninstallHandlers();

// Posting: the reachability report that starts the first pass.
void reachabilityChanged(uint32_t flags);

} // namespace crnotifier
