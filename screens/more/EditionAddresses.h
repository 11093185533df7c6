#pragma once

// The maker's addresses that an edition hands out: the store's review page of its application
// (the More tab's rating and the shell's rating prompt), the store page of the maker's other
// application, the web site page and the support mail address. Each is a setting of its own in
// the bundle's information dictionary (resources/Info.plist), read at each use: one setting per
// address, and one store entry per application, so that every place opens the same page for an
// edition. An edition without such an address, or a setting that is missing, gives an empty text
// (a missing setting is logged).

#include <cstdint>
#include <string>

namespace edition {

// The review page of the edition's application; empty in the editions that offer no rating.
std::string reviewAddress(int32_t mode);
// The store page of the maker's other application: the pedometer for the running tracker's
// editions, the running tracker (the sibling product of the upgrade tab) for the others.
std::string otherApplicationAddress(int32_t mode);
// The maker's web page of the edition; empty in the editions that offer none.
std::string webSiteAddress(int32_t mode);
// The general support address, and the one of the paid running tracker.
std::string supportMailAddress();
std::string paidSupportMailAddress();

} // namespace edition
