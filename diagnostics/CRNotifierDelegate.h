#pragma once

// What the crash notifier may ask its delegate; every call is optional.

class CRNotifierDelegate {
public:
    virtual ~CRNotifierDelegate() = default;
};
