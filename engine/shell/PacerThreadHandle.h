#pragma once

// What the shell needs of the pacer worker thread: one is made (and starts at once) for each
// start, and cancelAndWait() asks it to end and blocks the caller until it has finished. The
// shell installs the maker that builds the real pacer thread.

#include <functional>
#include <memory>

class Config;

class PacerThreadHandle {
public:
    virtual ~PacerThreadHandle() = default;
    virtual void cancelAndWait() = 0;
};

using PacerThreadFactory = std::function<std::unique_ptr<PacerThreadHandle>(Config&)>;
