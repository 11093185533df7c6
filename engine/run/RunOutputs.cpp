// The outputs stage: where the run writes (the speaker's file, the screenshots and their texts, the
// log), each checked against the inputs, the home and the other outputs, the script's screenshots as
// its commands are checked; then the log is opened.

#include "engine/run/RunOutputs.h"

#include "ads/adnet/ADNDeviceCommands.h"
#include "ads/inhouse/AdvertDeviceCommands.h"
#include "ads/richmedia/RMDeviceCommands.h"
#include "engine/run/RunHome.h"
#include "engine/run/RunStages.h"
#include "platform/device/Screen.h"
#include "platform/device/TouchScript.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path canonical(const std::string& path) {
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(path, error), error).lexically_normal();
    return full.has_filename() || full == full.root_path() ? full : full.parent_path();
}

// Where an output may not go: over an input, into the home (the run's own files, and a failed run
// puts the home back as it was) or into the music folder.
struct Bounds {
    std::vector<std::string> files;
    fs::path home;
    std::optional<fs::path> music;
    // The resources the run reads its Info.plist from, and the program itself.
    std::optional<fs::path> resources = std::nullopt;
    std::string program = {};
    // The folders the home links to: the run writes there as it does in the home.
    std::vector<std::string> linkedFromHome = {};
    // Every folder the home reaches, by identity, with its path in the home.
    std::map<std::pair<dev_t, ino_t>, std::string> homeFolders = {};
};

// The home folder the run is to take, from the root; an error when none can be named.
platform::Expected<fs::path> homeFolder(const RunOptions& options) {
    if (options.home && options.home->empty())
        return platform::Error{EINVAL, "--home names no folder (an empty name)"};
    // Without HOME the data directory would be a folder named after the program in whatever folder
    // the run starts in: the next run, started elsewhere, would not find the days.
    if (!options.home && fs::path(platform::Home::root()).is_relative())
        return platform::Error{ENOENT, "no home folder: neither XDG_DATA_HOME nor HOME names a folder "
                                       "from the root (/); give one with --home DIR"};
    std::error_code error;
    fs::path homeRoot = fs::absolute(options.home ? *options.home : platform::Home::root(), error);
    // "link/.." is the folder the link's target is in, as the system resolves it, not the one the
    // text names.
    homeRoot =
        std::any_of(homeRoot.begin(), homeRoot.end(), [](const fs::path& part) { return part == ".."; })
            ? fs::weakly_canonical(homeRoot, error)
            : homeRoot.lexically_normal();
    if (!homeRoot.has_filename())
        homeRoot = homeRoot.parent_path();
    return homeRoot;
}

Bounds boundsOf(const RunOptions& options, const RunInputs& inputs, const fs::path& homeRoot) {
    std::error_code error;
    Bounds bounds{{options.accel},
                  canonical(homeRoot.string()),
                  inputs.music ? std::optional(canonical(*inputs.music)) : std::nullopt,
                  platform::Bundle::main().bundlePath().empty()
                      ? std::nullopt
                      : std::optional(canonical(platform::Bundle::main().bundlePath())),
                  fs::read_symlink("/proc/self/exe", error).string()};
    bounds.linkedFromHome = foldersLinkedFrom(homeRoot.string());
    bounds.homeFolders = foldersOfHome(homeRoot.string());
    for (const auto* input : {&options.gpx, &options.audioIn, &options.script})
        if (*input && **input != "-")
            bounds.files.push_back(**input);
    return bounds;
}

// Why an output at `full` would overwrite what the run reads or keeps; empty when it would not.
std::string overwrites(const std::string& path, const fs::path& full, const Bounds& bounds) {
    if (isBelow(full, bounds.home))
        return " is inside the home folder " + bounds.home.string() +
               "; it would be overwritten or overwrite the run's own files";
    for (const std::string& linked : bounds.linkedFromHome)
        if (isBelow(full, linked))
            return " is inside the folder " + linked +
                   ", which the home folder links to; it would be overwritten or overwrite the run's own "
                   "files";
    // By identity: the home's folder under another name (a bind mount of it, a link to a folder
    // that holds the home) is the home's all the same.
    if (struct stat folder{}; ::stat(full.parent_path().c_str(), &folder) == 0)
        if (const auto found = bounds.homeFolders.find({folder.st_dev, folder.st_ino});
            found != bounds.homeFolders.end())
            return " is in " + full.parent_path().string() + ", which is the home's folder " + found->second +
                   " under another name; it would be overwritten or overwrite the run's own files";
    if (bounds.music && isBelow(full, *bounds.music))
        return " is inside the music folder " + bounds.music->string() + "; it would be overwritten";
    if (bounds.resources && isBelow(full, *bounds.resources))
        return " is inside the resources folder " + bounds.resources->string() + "; it would be overwritten";
    if (!bounds.program.empty() &&
        (namesTheSameFile(path, bounds.program) || full == canonical(bounds.program)))
        return " is the program itself; it would be overwritten";
    // A hard link is one file under two names: writing the output would write the stored file.
    for (const auto& [folder, name] :
         {std::pair{std::optional(bounds.home), "home"}, std::pair{bounds.music, "music"},
          std::pair{bounds.resources, "resources"}})
        if (folder)
            if (const std::string linked = hardLinkedFileIn(path, folder->string()); !linked.empty())
                return " is " + linked + " of the " + name +
                       " folder under another name (a hard link); it would be overwritten";
    for (const auto& input : bounds.files)
        if (namesTheSameFile(path, input) || full == canonical(input))
            return " is the input " + input + "; it would be overwritten";
    return {};
}

// One output on its own: a regular file or a new one, in a folder that takes it, clear of the
// inputs. `what` names the option in the message; `writable` checks the folder.
platform::Expected<void> checkOutput(const std::string& path, const std::string& what, const Bounds& bounds,
                                     const std::function<platform::Expected<void>()>& writable) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return refusedPath(EINVAL, what, path, " is not a regular file; it takes a file name");
    // A link that leads nowhere it could write (a loop) is found now, not after the run.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0 &&
        errno != ENOENT)
        return refusedPath(errno, what, path, std::string(": ") + std::strerror(errno));
    if (const std::string why = overwrites(path, canonical(path), bounds); !why.empty())
        return refusedPath(EEXIST, what, path, why);
    // Last: that an output would overwrite what the run reads or keeps says more than its name.
    return writable();
}

// A screenshot's picture and its text beside it, each an output on its own; `what` names the
// picture in the messages ("--screenshot").
platform::Expected<void> checkScreenshot(const std::string& path, const std::string& what,
                                         const Bounds& bounds) {
    if (auto ok = checkOutput(path, what, bounds, [&] { return platform::Screen::checkOutput(path); }); !ok)
        return ok;
    const std::string text = platform::Screen::textPathOf(path);
    return checkOutput(text, what + "'s text", bounds,
                       [&] { return checkWritable(text, "the screenshot's text"); });
}

// The script's commands, each line whole, and the screenshots they write, each an output where its
// line names it.
platform::Expected<std::vector<std::string>> scriptPictures(const RunInputs& inputs, const Bounds& bounds) {
    std::vector<std::string> pictures;
    if (!inputs.script)
        return pictures;
    // The ad SDK's commands are known to the check as well as to the run.
    ADNDeviceCommands::install();
    AdvertDeviceCommands::install();
    RMDeviceCommands::install();
    platform::Window window;
    std::ostringstream ignored;
    std::istringstream lines(*inputs.script);
    platform::TouchScript checker(window, ignored);
    checker.setOutputCheck(
        [&bounds](const std::string& path) { return checkScreenshot(path, "screenshot", bounds); });
    if (auto checked = checker.check(lines, inputs.scriptName, &pictures); !checked)
        return checked.error();
    return pictures;
}

platform::Expected<void> checkEach(const RunOptions& options, const std::vector<std::string>& pictures,
                                   const Bounds& bounds) {
    std::vector<std::pair<std::string, std::string>> outputs;
    if (options.speaker) {
        const std::string& path = *options.speaker;
        if (auto ok = checkOutput(path, "--speaker", bounds,
                                  [&] { return checkWritable(path, "the speaker's file"); });
            !ok)
            return ok;
        outputs.emplace_back(path, "--speaker");
    }
    if (options.screenshot) {
        const std::string& path = *options.screenshot;
        if (auto ok = checkScreenshot(path, "--screenshot", bounds); !ok)
            return ok;
        outputs.emplace_back(path, "--screenshot");
        outputs.emplace_back(platform::Screen::textPathOf(path), "--screenshot's text");
    }
    if (options.log) {
        const std::string& path = *options.log;
        if (auto ok = checkOutput(path, "--log", bounds, [&] { return checkWritable(path, "the log"); }); !ok)
            return ok;
        outputs.emplace_back(path, "--log");
    }
    for (const auto& picture : pictures) {
        outputs.emplace_back(picture, "the script's screenshot");
        outputs.emplace_back(platform::Screen::textPathOf(picture), "the script's screenshot's text");
    }
    // A script may write one picture again; no two options may write one file.
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (outputs[i].second != outputs[j].second &&
                (canonical(outputs[i].first) == canonical(outputs[j].first) ||
                 namesTheSameFile(outputs[i].first, outputs[j].first)))
                return refusedPath(EEXIST, outputs[i].second, outputs[i].first,
                                   " is also " + outputs[j].second + " " + outputs[j].first +
                                       "; one would overwrite the other");
    return {};
}

} // namespace

void LogFileCloser::operator()(std::FILE* file) const {
    platform::logTo(nullptr);
    std::fclose(file);
}

platform::Expected<RunOutputs> checkOutputs(const RunOptions& options, const RunInputs& inputs) {
    auto homeRoot = homeFolder(options);
    if (!homeRoot)
        return homeRoot.error();
    const Bounds bounds = boundsOf(options, inputs, *homeRoot);
    auto pictures = scriptPictures(inputs, bounds);
    if (!pictures)
        return pictures.error();
    if (auto checked = checkEach(options, *pictures, bounds); !checked)
        return checked.error();
    RunOutputs outputs{options.home ? std::optional(homeRoot->string()) : std::nullopt, options.speaker,
                       options.screenshot, options.checkLayout, nullptr};
    // Log lines from here on go to the log file too; the run's own messages stay on standard error.
    if (options.log) {
        outputs.log.reset(std::fopen(options.log->c_str(), "we"));
        if (!outputs.log)
            return platform::Error{errno,
                                   "cannot write the log " + *options.log + ": " + std::strerror(errno)};
        platform::logTo(outputs.log.get());
    }
    return outputs;
}
