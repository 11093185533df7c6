#include "sharing/zip/ZPLog.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

ZPLog& ZPLog::sharedInstance() {
    static ZPLog shared;
    return shared;
}

ZPLog::ZPLog() : m_pid(static_cast<int32_t>(::getpid())) {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.registerDefaults({{"ZPLogToFile", false}});
    if (defaults.boolForKey("ZPLogToFile"))
        openLogFile();
}

ZPLog::~ZPLog() {
    // Standard error stays open for whatever the process writes while it ends; exit closes it.
    if (m_logFilePointer)
        std::fflush(m_logFilePointer);
}

void ZPLog::openLogFile() {
    std::string folder = platform::appendingPathComponent(platform::Home::library(), "Logs");
    if (auto created = platform::FileManager::createDirectory(folder); !created) {
        logFile(__FILE__, __LINE__, kError, "Could not create " + folder + ": " + created.error().message);
        return;
    }
    std::string identifier = platform::Bundle::main().bundleIdentifier();
    std::string path = platform::appendingPathComponent(
        folder, platform::appendingPathExtension(identifier.empty() ? "zirezudiz" : identifier, "log"));
    // Opened first and only then put in place of standard error, so a file that cannot be opened
    // leaves standard error as it was instead of closed.
    if (!platform::noteChange(path)) {
        logFile(__FILE__, __LINE__, kError, platform::journalRefused(path).message);
        return;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        logFile(__FILE__, __LINE__, kError, "Could not open " + path + ": " + std::strerror(errno));
        return;
    }
    std::fflush(stderr);
    bool moved = ::dup2(fd, STDERR_FILENO) >= 0;
    ::close(fd);
    if (!moved) {
        logFile(__FILE__, __LINE__, kError, "Could not log to " + path + ": " + std::strerror(errno));
        return;
    }
    m_logFilePath = std::move(path);
    m_logFilePointer = stderr;
}

const char* ZPLog::levelToLabel(uint32_t level) {
    switch (level) {
    case kDebug:
        return "<Debug->";
    case kError:
        return "<ERROR->";
    case kNotice:
        return "<Notice>";
    default:
        return nullptr;
    }
}

void ZPLog::setMinimumLevel(uint32_t level) {
    if (level <= kNotice) {
        m_minimumLevel = level;
        return;
    }
    const char* current = levelToLabel(m_minimumLevel);
    logFile(__FILE__, __LINE__, kError,
            "Invalid logging level: " + std::to_string(level) + ". Old value " +
                (current ? current : "(null)") + " unchanged.");
}

namespace {

// "yyyy-MM-dd HH:mm:ss.SSS" in local time.
std::string formattedNow() {
    double now = platform::now().timeIntervalSince1970();
    if (!(now > 0 && now < 1e12))
        now = 0;
    time_t seconds = static_cast<time_t>(now);
    int millis = static_cast<int>((now - static_cast<double>(seconds)) * 1000.0) % 1000;
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[40];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", millis);
    return text;
}

} // namespace

void ZPLog::logFile(const char* sourcePath, unsigned lineNumber, uint32_t level, std::string_view message) {
    const char* label = levelToLabel(level);
    if (level < m_minimumLevel || !label)
        return;
    std::string_view source = sourcePath ? sourcePath : "";
    if (size_t slash = source.rfind('/'); slash != std::string_view::npos)
        source.remove_prefix(slash + 1);
    std::string line = formattedNow() + " [" + std::to_string(m_pid) + "] " + label + " ";
    line.append(message);
    line += " (" + std::string(source) + ":" + std::to_string(lineNumber) + ")";
    // With a log file, standard error is that file, and the line belongs there whether or not the
    // program shows its diagnostics on standard error. Without one the line goes where the phone's
    // console would take it: the program's log (standard error with --verbose, the --log file).
    if (m_logFilePointer)
        platform::logToStandardError(line);
    else
        platform::log(line);
    std::fflush(stderr);
}
