// The folders a run writes into: locked in themselves while the run holds the home, and checked
// before each write to still be the folders the run opened.

#include "engine/run/RunHome.h"
#include "engine/run/RunHomeFiles.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

using run_home::contentsOf;
using run_home::FileId;
using run_home::foldersHolding;
using run_home::idOf;

platform::Expected<void> RunHome::lockFolders() {
    return lockFolders(contentsOf(m_root, true).linkedFolders);
}

platform::Expected<void> RunHome::lockFoldersAfterUndo() {
    const fs::path root(m_root);
    for (auto it = m_writtenIds.begin(); it != m_writtenIds.end();)
        it = idOf(it->first.empty() ? root : root / it->first) == it->second ? std::next(it)
                                                                             : m_writtenIds.erase(it);
    return lockFolders();
}

platform::Expected<void> RunHome::lockFolders(const std::vector<fs::path>& linkedFolders) {
    // Two homes may reach one folder (one owns it, another links to it, or both are mounts of it):
    // two runs writing one day there would lose one's steps. Each folder the run writes into is
    // locked in itself, so that any home reaching it contends, whatever the names; one made later
    // is locked as it is made (checkWrite).
    for (const char* folder : RunHome::kWrittenFolders)
        if (auto held = lockFolder(folder, true); !held)
            return held;
    for (const fs::path& folder : linkedFolders)
        if (auto held = lockFolder(folder, false); !held)
            return held;
    return {};
}

platform::Expected<void> RunHome::lockFolder(const fs::path& inside, bool written) {
    const fs::path root(m_root);
    const fs::path path = inside.empty() ? root : root / inside;
    // What is not a folder takes no files: the write there fails by itself, and says so.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    const std::optional<FileId> id = FileId{info.st_dev, info.st_ino};
    if (const auto known = m_writtenIds.find(inside); known != m_writtenIds.end() && known->second == *id)
        return {};
    std::error_code ignored;
    auto target = [&] { return fs::canonical(path, ignored).string(); };
    // Its files would be the home's own folders and files: a snapshot of the home cannot keep them
    // apart, and a failed run would remove what it found there.
    if (written && !inside.empty() && foldersHolding(root).count(*id))
        return platform::Error{ELOOP, "the folder " + path.string() + " leads to " + target() +
                                          ", the home folder or a folder that holds it; a run there could "
                                          "not put the home back if it failed, so it writes nothing: make " +
                                          path.string() + " a folder of its own"};
    if (!m_lockedIds.count(*id)) {
        auto lock = platform::HomeLock::lockFolder(path.string());
        struct stat held {};
        if (lock && (::fstat(*lock, &held) != 0 || FileId{held.st_dev, held.st_ino} != *id)) {
            ::close(*lock);
            lock = platform::Error{ESTALE, "cannot lock " + path.string()};
        }
        if (!lock) {
            const int why = lock.error().code;
            const std::string which = fs::is_symlink(path, ignored)
                                          ? ", which " + path.string() + " links to,"
                                          : std::string(" of the home");
            if (why == EWOULDBLOCK)
                return platform::Error{why, "the folder " + target() + which + " is in use by another run"};
            if (why == ESTALE)
                return platform::Error{why, "the folder " + target() + which +
                                                " was replaced as it was locked; run again"};
            return platform::Error{why,
                                   "cannot lock the folder " + target() + which + ": " + std::strerror(why)};
        }
        m_linkLocks.push_back(*lock);
        m_lockedIds.insert(*id);
    }
    if (written)
        m_writtenIds.emplace(inside, *id);
    return {};
}

platform::Expected<void> RunHome::stillTheSame(const fs::path& inside) const {
    const fs::path root(m_root);
    std::vector<fs::path> parts{fs::path()};
    for (const fs::path& name : inside)
        parts.push_back(parts.back() / name);
    // The innermost first: a folder above that is replaced while the walk goes makes the folders
    // below it differ too, and then shows at its own later look, so the folder named is the
    // outermost one replaced, whichever look the replacement came between.
    std::optional<fs::path> replaced;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        if (const auto held = m_writtenIds.find(*part);
            held != m_writtenIds.end() && idOf(root / *part) != held->second)
            replaced = *part;
    if (!replaced)
        return {};
    const std::string what = replaced->empty() ? "the home folder " + m_root
                                               : "the folder " + (root / *replaced).string() + " of the home";
    return platform::Error{ESTALE,
                           what + " is no longer the folder this run opened and locked (it was removed or "
                                  "replaced while the run went on); the run writes nothing more there"};
}

platform::Expected<void> RunHome::refuse(platform::Error why) {
    // Every later write is refused for it: said once, not again for each file.
    platform::warnCause(why.message);
    m_refused = why;
    return why;
}

platform::Expected<void> RunHome::checkWrite(const std::string& folder) {
    if (m_refused)
        return *m_refused;
    auto normal = [](const fs::path& path) {
        const fs::path full = path.lexically_normal();
        return full.has_filename() ? full : full.parent_path();
    };
    fs::path inside = normal(folder).lexically_relative(normal(m_root));
    if (inside.empty() || *inside.begin() == "..")
        return {};
    if (inside == ".")
        inside.clear();
    if (auto same = stillTheSame(inside); !same)
        return refuse(same.error());
    const bool written = std::any_of(std::begin(kWrittenFolders), std::end(kWrittenFolders),
                                     [&](const char* name) { return inside == name; });
    if (auto held = lockFolder(inside, written); !held)
        return refuse(held.error());
    return {};
}
