#pragma once

// Progress reports of an archive job. Every report is optional: a delegate overrides the ones it
// wants. The archive passes itself first. Reports arrive on the main thread: a job running on
// another thread queues them there.

#include <cstdint>
#include <string>

class ZPArchive;

class ZPArchiveDelegate {
public:
    virtual ~ZPArchiveDelegate() = default;

    // Sizes are counted only for a delegate that asks for them.
    virtual bool zpDelegateWantsSizes() { return false; }
    virtual void onZPArchiveDidBeginZip(ZPArchive&) {}
    virtual void onZPArchiveDidBeginUnzip(ZPArchive&) {}
    virtual void willZipPath(ZPArchive&, const std::string&) {}
    virtual void willUnzipPath(ZPArchive&, const std::string&) {}
    virtual void onZPArchiveDidEndZip(ZPArchive&) {}
    virtual void onZPArchiveDidEndUnzip(ZPArchive&) {}
    virtual void onZPArchiveDidCancel(ZPArchive&) {}
    virtual void onZPArchiveDidFail(ZPArchive&) {}
    virtual void didUpdateTotalSize(ZPArchive&, uint64_t) {}
    virtual void didUpdateTotalCount(ZPArchive&, uint64_t) {}
    virtual void didUpdateBytesWritten(ZPArchive&, uint64_t) {}
};
