#pragma once

// The simulated phone itself, as far as the application asks about it: the hardware model string
// that a phone reports under "hw.machine", and whether it runs applications in the background.
// There is one current device; the device options (or a test) set its fields before the
// application starts.
//
//   platform::Device::current().model = "iPhone3,1";

#include <cstdint>
#include <string>

namespace platform {

class Device {
public:
    static Device& current();

    std::string model = "iPhone4,1";
    bool multitaskingSupported = true;
    // The operating system version, compared numerically part by part ("4.10" is after "4.2").
    std::string systemVersion = "4.3";
    // The mail account set up on the phone, the sender of composed mail; empty when none is, and
    // then the application cannot send mail.
    std::string mailAccount = "owner@zirezudiz.device";
    bool canSendText = true;
    // What the phone reports as "hw.physmem" (in megabytes) and "hw.cpufrequency" (in hertz).
    int32_t physicalMemoryMegabytes = 512;
    int32_t cpuFrequency = 800000000;
    // Names this start of the phone: its uptime (monotonicNow()) counts from it, so readings of
    // the uptime kept under another start mean nothing now. Each run of the program, and each
    // new Device, is a start of its own.
    std::string startIdentifier = newStartIdentifier();

private:
    static std::string newStartIdentifier();
};

} // namespace platform
