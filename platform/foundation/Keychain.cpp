/*
 * Keeps passwords in a two-level dictionary that is loaded whole from disk for each operation and,
 * after a change, written back whole. Each public operation holds one process-wide mutex from load
 * to store, so two instances on one path cannot lose each other's changes within the process. The
 * mutex does not cover other processes. load and store take no lock themselves and rely on the
 * caller holding it.
 */
#include "platform/foundation/Keychain.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>

namespace platform {

namespace {

// Serialises read-modify-write cycles within the process.
std::mutex g_mutex;

Expected<Dictionary> load(const std::string& path) {
    if (!FileManager::fileExists(path))
        return Dictionary{};
    // A read failure is returned, not treated as an empty keychain: setPassword would otherwise go
    // on to replace items it never saw.
    auto bytes = readFile(path, kLargestPropertyListFile);
    if (!bytes)
        return bytes.error();
    auto items = parsePropertyList(*bytes);
    if (items && items->isDictionary())
        return std::move(items->asDictionary());
    const std::string why = items ? std::string("not a dictionary") : items.error().message;
    // The damaged file must be out of the way before an empty dictionary is returned, since the
    // next store writes to the same path. If the move fails, the error stops the caller before it
    // can overwrite the file. Lookups come through here too, so even password() can move the file.
    auto aside = FileManager::moveAside(path);
    if (!aside) {
        warn("Keychain file " + path + " is damaged (" + why + ") and could not be moved aside");
        return aside.error();
    }
    warn("Keychain file " + path + " is damaged (" + why + "); kept it as " + *aside);
    return Dictionary{};
}

Expected<void> store(const std::string& path, const Dictionary& items) {
    if (std::string folder = deletingLastPathComponent(path); !folder.empty()) {
        if (auto made = FileManager::createDirectory(folder); !made)
            return made.error();
    }
    auto bytes = serializePropertyList(Value(items), PropertyListFormat::Binary);
    if (!bytes)
        return bytes.error();
    if (auto written = writeFileAtomically(path, std::move(*bytes)); !written)
        return written;
    // Under an autosave the bytes were handed to the writer thread: the mode is set on the file
    // once it is in place, not on the one before or on none.
    settleWrites();
    // An existing file keeps its mode through the write; a keychain file must not be readable
    // by others even if someone loosened it.
    if (::chmod(path.c_str(), 0600) != 0) {
        // errno is read first, before building the message or logging can change it. The new
        // contents are already in place by now, so an error from here does not mean the old items
        // are still there.
        Error error{errno, "Could not make " + path + " owner-only"};
        warn(error.message);
        return error;
    }
    return {};
}

} // namespace

Keychain::Keychain(std::string path) : m_path(std::move(path)) {}

Keychain Keychain::standard() {
    // The path is fixed here: a keychain made before a later Home::setRoot keeps using the old
    // home.
    return Keychain(appendingPathComponent(Home::library(), "Keychain.plist"));
}

Expected<void> Keychain::setPassword(std::string_view service, std::string_view account,
                                     std::string_view password) {
    std::lock_guard lock(g_mutex);
    auto items = load(m_path);
    if (!items)
        return items.error();
    // A missing service is inserted by the lookup, and anything there that is not a dictionary is
    // replaced by an empty one, dropping the old value.
    Value& accounts = (*items)[std::string(service)];
    if (!accounts.isDictionary())
        accounts = Dictionary{};
    accounts.asDictionary()[std::string(account)] = Value(password);
    if (auto stored = store(m_path, *items); !stored) {
        warn("Could not store a keychain item for service " + std::string(service));
        return stored;
    }
    return {};
}

Expected<std::optional<std::string>> Keychain::password(std::string_view service,
                                                        std::string_view account) const {
    std::lock_guard lock(g_mutex);
    auto items = load(m_path);
    if (!items)
        return items.error();
    Value everything(std::move(*items));
    const Value* accounts = everything.find(service);
    const Value* password = accounts ? accounts->find(account) : nullptr;
    // An entry that is not a string reads as absent, not as an error.
    if (!password || !password->isString())
        return std::optional<std::string>();
    return std::optional<std::string>(password->asString());
}

Expected<void> Keychain::removePassword(std::string_view service, std::string_view account) {
    std::lock_guard lock(g_mutex);
    auto items = load(m_path);
    if (!items)
        return items.error();
    auto accounts = items->find(service);
    if (accounts == items->end() || !accounts->second.isDictionary())
        return {};
    Dictionary& byAccount = accounts->second.asDictionary();
    auto found = byAccount.find(account);
    if (found == byAccount.end())
        return {};
    byAccount.erase(found);
    // Removing the last account drops its service too: { "Twitter": { "ann": ... } } becomes { }.
    // byAccount refers into the erased entry and must not be used after this.
    if (byAccount.empty())
        items->erase(accounts);
    return store(m_path, *items);
}

} // namespace platform
