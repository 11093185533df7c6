// The inputs stage: the recording, the track, the script, the heart-rate signal and the music
// folder, opened and checked together before anything is written. The script's commands are
// checked with the outputs, as its screenshots are outputs: line by line, each in its turn.

#include "engine/run/RunInputs.h"

#include "engine/run/RunStages.h"
#include "platform/device/sensors/AudioJack.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A script is typed by hand: anything longer is a mistake (a device or a binary file named by slip).
constexpr size_t kLongestScript = 1 << 20;
constexpr size_t kLongestLine = 4096;

// Reads everything from `fd`, giving up when there is more than a script can hold. Standard input
// may stay open for ever (a terminal, a pipe that is never closed): there a stop request (Ctrl-C)
// ends the wait (`stoppable`). A script file is read to its end, which comes at once: a signal
// meanwhile ends the run as it ends any other run, saved and reported "Interrupted:".
platform::Expected<std::string> readScriptFrom(int fd, const std::string& name, bool stoppable) {
    std::string text;
    char buffer[65536];
    for (;;) {
        if (stoppable && runStopRequested().load())
            return platform::Error{EINTR, "stopped while reading " + name + "; nothing was written"};
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR)
            return platform::Error{errno, "cannot read " + name + ": " + std::strerror(errno)};
        if (polled <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return platform::Error{errno, "cannot read " + name + ": " + std::strerror(errno)};
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kLongestScript)
            return platform::Error{EFBIG, name + " is longer than " + std::to_string(kLongestScript >> 20) +
                                              " MB; a script is a text of commands"};
    }
    size_t number = 1;
    for (size_t start = 0; start < text.size(); ++number) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > kLongestLine)
            return platform::Error{EINVAL, name + ":" + std::to_string(number) + ": a line longer than " +
                                               std::to_string(kLongestLine) + " bytes"};
        start = end + 1;
    }
    return text;
}

// An input that is missing, a folder, a device or a pipe is named as such, once, before any
// reader opens it (a pipe with no writer would hold the run forever).
platform::Expected<void> checkInput(const std::string& path, const std::string& option, const char* takes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return refusedPath(EINVAL, option, path,
                           std::string(": ") + (errno == ENOENT ? "no such file" : std::strerror(errno)));
    if (S_ISDIR(info.st_mode))
        return refusedPath(EINVAL, option, path, std::string(" is a folder; it takes ") + takes);
    if (!S_ISREG(info.st_mode))
        return refusedPath(EINVAL, option, path, std::string(" is not a regular file; it takes ") + takes);
    return {};
}

platform::Expected<std::string> readScript(const std::string& path) {
    if (path == "-")
        return readScriptFrom(STDIN_FILENO, "standard input", true);
    if (auto regular = checkInput(path, "--script", "a script file"); !regular)
        return regular.error();
    // Not blocking: a file swapped for a pipe after the look above must not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return platform::Error{errno, "cannot read the script " + path + ": " + std::strerror(errno)};
    struct stat info {};
    platform::Expected<std::string> text =
        refusedPath(EINVAL, "--script", path, " is not a regular file; it takes a script file");
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        text = readScriptFrom(fd, path, false);
    ::close(fd);
    return text;
}

// The music library's folder, from the root.
platform::Expected<std::string> musicFolder(const std::string& path) {
    struct stat info {};
    const int why = ::stat(path.c_str(), &info) == 0 ? 0 : errno;
    if (why == 0 && S_ISDIR(info.st_mode)) {
        std::error_code error;
        return std::filesystem::absolute(path, error).string();
    }
    return refusedPath(ENOTDIR, "--music", path,
                       why == 0        ? " is a file; it takes the folder of the music library"
                       : why == ENOENT ? ": no such folder"
                                       : std::string(": ") + std::strerror(why));
}

} // namespace

platform::Expected<RunInputs> openInputs(const RunOptions& options) {
    if (!platform::Bundle::main().objectForInfoDictionaryKey("NSMainNibFile"))
        return platform::Error{ENOENT, "cannot start the application: no resources (Info.plist) in " +
                                           platform::Bundle::main().bundlePath()};
    for (const auto& [input, option, takes] : {std::tuple{std::optional(options.accel), "--accel", "a file"},
                                               std::tuple{options.gpx, "--gpx", "a file"},
                                               std::tuple{options.audioIn, "--audio-in", "a WAV file"}})
        if (input)
            if (auto found = checkInput(*input, option, takes); !found)
                return found.error();
    std::optional<std::string> music;
    if (options.music) {
        auto folder = musicFolder(*options.music);
        if (!folder)
            return folder.error();
        music = std::move(*folder);
    }
    // ---- location receiver: the track is checked on a thread of its own while the recording is,
    // and then read again point by point as the replay reaches them ----
    std::optional<platform::Expected<platform::GpxFile>> checkedTrack;
    platform::Thread trackCheck("track check",
                                [&] { checkedTrack.emplace(platform::GpxFile::open(*options.gpx)); });
    if (options.gpx)
        trackCheck.start();
    auto recording = platform::AccelFile::open(options.accel);
    trackCheck.join();
    if (!recording)
        return recording.error();
    RunInputs inputs{std::move(*recording), std::nullopt, std::nullopt, {}, std::nullopt, std::move(music)};
    if (checkedTrack) {
        if (!*checkedTrack)
            return checkedTrack->error();
        inputs.track = std::move(checkedTrack->value());
    }
    if (options.script) {
        auto text = readScript(*options.script);
        if (!text)
            return text.error();
        inputs.scriptName = *options.script == "-" ? "standard input" : *options.script;
        inputs.script = std::move(*text);
    }
    if (options.audioIn) {
        auto signal = platform::AudioJack::readRecording(*options.audioIn);
        if (!signal)
            return refusedPath(EINVAL, "--audio-in", *options.audioIn,
                               " is not a sound file we can read: " + signal.error().message);
        inputs.heartSignal = std::move(*signal);
    }
    return inputs;
}
