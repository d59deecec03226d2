// Questions to the Debian package database (dpkg-query, found on PATH), to
// the package tool's simulation of a removal (apt-get, found on PATH), and the
// order of Debian version numbers.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Whether the package is installed ("install ok installed"); version gets
// its version then, and is left as it was otherwise. False too when
// dpkg-query cannot be run.
bool InstalledPackageVersion(const std::string& package, std::string& version);

// What removing the package would change on the system, as the package tool
// tells it without changing anything (apt-get remove --simulate): every
// package it would remove, install or upgrade, the package itself among
// them, each once, in the tool's order. False when the tool cannot be run or
// refuses (a package it does not know).
bool PackagesChangedByRemoval(const std::string& package, std::vector<std::string>& changed);

// Orders two Debian versions ([epoch:]upstream[-revision]) as dpkg does:
// negative when a < b, 0 when equal, positive when a > b.
int CompareDebianVersions(const std::string& a, const std::string& b);

}  // namespace platform
