#pragma once

// One notice read back from its file, and the notice XML the crash-report service takes.
//
//   auto notice = CRNotice::noticeWithContentsOfFile(path);   // nullopt: unreadable (logged)
//   if (notice) post(notice->crashXMLString());
//
// Stack lines come in two shapes: the platform's "3   Zirezudiz   0x0001a2b4 -[X y] + 12" and the
// GNU C library's "/path/zirezudiz(_ZN1X1yEv+0x1a) [0x4005d1]". Either becomes a frame of five
// strings: the line, the frame number, the image's name, "address symbol + offset" and the
// address. A line of neither shape is kept as a frame of the line alone, still sent, never
// chosen as the action.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

class CRNotice {
public:
    using Frame = std::vector<std::string>;

    static std::optional<CRNotice> noticeWithContentsOfFile(const std::string& path);
    // The same from the bytes of a notice file; `name` only goes into log lines.
    static std::optional<CRNotice> noticeWithData(const platform::Data& data, const std::string& name);
    // Parses one stack line (see above).
    static Frame frameForLine(const std::string& line, size_t index);

    std::string crashXMLString() const;
    std::string description() const;

    std::optional<std::string> environmentName;
    std::optional<std::string> bundleVersion;
    std::optional<std::string> exceptionName;
    std::optional<std::string> exceptionReason;
    std::optional<std::string> controller;
    std::optional<std::string> action;
    std::optional<std::string> executable;
    platform::Dictionary environmentInfo;
    std::vector<Frame> callStack;
    int32_t noticeVersion = 0;
};
