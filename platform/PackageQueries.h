// Questions to the Debian package database (dpkg-query, found on PATH) and
// the order of Debian version numbers.
#pragma once

#include <string>

namespace platform {

// Whether the package is installed ("install ok installed"); version gets
// its version then, and is left as it was otherwise. False too when
// dpkg-query cannot be run.
bool InstalledPackageVersion(const std::string& package, std::string& version);

// Orders two Debian versions ([epoch:]upstream[-revision]) as dpkg does:
// negative when a < b, 0 when equal, positive when a > b.
int CompareDebianVersions(const std::string& a, const std::string& b);

}  // namespace platform
