#pragma once

// Whoever runs a long archive job and may cancel it; polled after every block.
class ZPInvoker {
public:
    virtual ~ZPInvoker() = default;
    virtual bool isCancelled() const = 0;
};
