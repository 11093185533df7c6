#pragma once

// Generic-password items, found by service and account, as the platform's keychain keeps them.
// Here they live in one owner-only (0600) binary property-list file in the home's Library
// folder ("Keychain.plist"): { service: { account: password } }. Passwords are never logged;
// log lines name the service only.
//
//   Keychain& keychain = Keychain::standard();
//   keychain.setPassword("Twitter", "ann", secret);
//   if (auto found = keychain.password("Twitter", "ann"); found && *found) use(**found);
//
// The file is read on every call, so two instances on one file agree. A file that cannot be
// parsed is moved aside (".corrupt") and logged; the next set starts a new one.

#include "platform/foundation/Expected.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Keychain {
public:
    explicit Keychain(std::string path);

    // The keychain of the current home folder.
    static Keychain standard();

    Expected<void> setPassword(std::string_view service, std::string_view account, std::string_view password);
    // Nothing (and no error) when there is no such item.
    Expected<std::optional<std::string>> password(std::string_view service, std::string_view account) const;
    // Removing an item that is not there is not an error.
    Expected<void> removePassword(std::string_view service, std::string_view account);

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace platform
