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
    ScopedVariable path("PATH", bin.Path() + ":/usr/bin:/bin");

    std::string version = "unchanged";
    EXPECT_TRUE(platform::InstalledPackageVersion("libgtk2.0-0", version));
    EXPECT_EQ(version, "2.24.33-2");
    EXPECT_EQ(bin.Read("arguments"), "--show\n--showformat=${Status}\\t${Version}\nlibgtk2.0-0\n");
    for (const char* package : {"removed", "broken", "unknown"}) {
        SCOPED_TRACE(package);
        version = "unchanged";
        EXPECT_FALSE(platform::InstalledPackageVersion(package, version));
        EXPECT_EQ(version, "unchanged");
    }
    ScopedVariable nowhere("PATH", bin.File("empty"));
    EXPECT_FALSE(platform::InstalledPackageVersion("libgtk2.0-0", version));
}
