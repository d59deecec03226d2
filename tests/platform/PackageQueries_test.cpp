// The package database as dpkg-query answers it (a stand-in dpkg-query first
// on PATH), and Debian's order of versions.
#include "platform/PackageQueries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Environment.h"
#include "support/Files.h"

TEST(PackageQueries, VersionsAreOrderedAsDpkgOrdersThem)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"2.24.33-2+deb12u1", "2.24.0", 1},
        {"2.24.33", "2.24.33", 0},
        {"2.6.8-rc1", "2.24.0", -1},
        {"1:2.24.5-4+b1", "2.99", 1},
        {"1:2.24.5-4+b1", "1:2.24.0", 1},
        {"0:1.0", "1.0", 0},
        {"1.0~rc1", "1.0", -1},
        {"1.0", "1.0+b1", -1},
        {"1.0a", "1.0", 1},
        {"1.001", "1.1", 0},
        {"1.0-1", "1.0-1~bpo", 1},
        {"10", "9", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        int result = platform::CompareDebianVersions(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        int reverse = platform::CompareDebianVersions(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
}

TEST(PackageQueries, OnlyAnInstalledPackageHasAVersion)
{
    TempFolder bin;
    // The stand-in answers as dpkg-query does, from a table of its own, and
    // notes the arguments it got.
    bin.Write("dpkg-query", "#!/bin/sh\n"
                            "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                            "case \"$3\" in\n"
                            "  libgtk2.0-0) printf 'install ok installed\\t2.24.33-2\\n' ;;\n"
                            "  removed) printf 'deinstall ok config-files\\t1.0' ;;\n"
                            "  broken) exit 2 ;;\n"
                            "  *) echo \"dpkg-query: no packages found matching $3\" >&2; exit 1 ;;\n"
                            "esac\n");
    ::chmod(bin.File("dpkg-query").c_str(), 0755);
    // The temporary folder comes first on PATH, so looking up dpkg-query finds the script written
    // above before any other one.
    ScopedVariable path("PATH", bin.Path() + ":/usr/bin:/bin");

    // version is preset so each check can tell whether a call wrote to it.
    std::string version = "unchanged";
    EXPECT_TRUE(platform::InstalledPackageVersion("libgtk2.0-0", version));
    EXPECT_EQ(version, "2.24.33-2");
    // The call must pass exactly three arguments in this order: --show, a format asking for the
    // status and then the version joined by a tab, and the package name.
    EXPECT_EQ(bin.Read("arguments"), "--show\n--showformat=${Status}\\t${Version}\nlibgtk2.0-0\n");
    // A package whose status is not "install ok installed", a query that exits with an error and a
    // package the table lacks must each return false and leave version as it was.
    for (const char* package : {"removed", "broken", "unknown"}) {
        SCOPED_TRACE(package);
        version = "unchanged";
        EXPECT_FALSE(platform::InstalledPackageVersion(package, version));
        EXPECT_EQ(version, "unchanged");
    }
    // With PATH naming only a path where nothing was written, no dpkg-query can be found, and the
    // call must fail rather than report a version.
    ScopedVariable nowhere("PATH", bin.File("empty"));
    EXPECT_FALSE(platform::InstalledPackageVersion("libgtk2.0-0", version));
}

// The package tool is only asked to simulate: the stand-in answers as
// apt-get does and notes the arguments it got.
TEST(PackageQueries, ARemovalIsSimulatedAndEveryPackageItChangesIsNamedOnce)
{
    // The script writes each argument on its own line into an "arguments" file beside itself and
    // picks its answer by the fourth argument, the package, which follows the three options; its
    // "Remv", "Inst", "Conf" and "Purg" lines name the packages touched, and it exits 100 for a
    // package it cannot locate.
    TempFolder bin;
    bin.Write("apt-get", "#!/bin/sh\n"
                         "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                         "echo 'NOTE: This is only a simulation!'\n"
                         "echo 'Reading package lists...'\n"
                         "case \"$4\" in\n"
                         "  alone) echo 'The following packages will be REMOVED:'; echo '  alone'\n"
                         "         echo 'Remv alone [1.0-1]' ;;\n"
                         "  shared) echo 'Remv shared-dev [2.24.33-2]'; echo 'Remv shared:amd64 [2.24.33-2]'\n"
                         "          echo 'Remv gimp [2.10.34-1]'\n"
                         "          echo 'Inst libgtk-3-0 (3.24.38-2 Debian:12.15/oldstable [amd64])'\n"
                         "          echo 'Conf libgtk-3-0 (3.24.38-2 Debian:12.15/oldstable [amd64])'\n"
                         "          echo 'Purg shared-dev [2.24.33-2]' ;;\n"
                         "  gone) echo '0 upgraded, 0 newly installed, 0 to remove and 3 not upgraded.' ;;\n"
                         "  *) echo \"E: Unable to locate package $4\" >&2; exit 100 ;;\n"
                         "esac\n");
    ::chmod(bin.File("apt-get").c_str(), 0755);
    ScopedVariable path("PATH", bin.Path() + ":/usr/bin:/bin");

    // The cases show the rules: a package named twice (Remv then Purg, or Inst then Conf) is
    // listed once, in order of first mention, any ":arch" suffix is dropped, and output with only
    // a summary line gives an empty list.
    struct Case
    {
        const char* package;
        bool answered;
        // Names expected in changed afterwards; for a failed call, the preset value left
        // untouched.
        std::vector<std::string> changed;
    } cases[] = {
        {"alone", true, {"alone"}},
        {"shared", true, {"shared-dev", "shared", "gimp", "libgtk-3-0"}},
        {"gone", true, {}},
        {"unknown", false, {"unchanged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        // Preset so the failing case can show the list is left alone, while a call that succeeds
        // replaces it, even with nothing.
        std::vector<std::string> changed = {"unchanged"};
        EXPECT_EQ(platform::PackagesChangedByRemoval(c.package, changed), c.answered);
        EXPECT_EQ(changed, c.changed);
        // Every call, failing ones included, must ask for remove with --simulate and --quiet, so
        // nothing is really removed.
        EXPECT_EQ(bin.Read("arguments"), std::string("remove\n--simulate\n--quiet\n") + c.package + "\n");
    }
    ScopedVariable nowhere("PATH", bin.File("empty"));
    std::vector<std::string> changed;
    // With no apt-get on PATH the call must return false.
    EXPECT_FALSE(platform::PackagesChangedByRemoval("alone", changed));
}
