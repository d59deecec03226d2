/*
 * Orders Debian version strings and asks the package tools about packages, running dpkg-query and
 * apt-get through RunProgramForOutput and parsing their text. CompareDebianVersions splits each
 * version with Split into epoch, upstream and revision. It compares the epochs as numbers, then
 * the other two parts with ComparePart. ComparePart alternates between runs of non-digits, weighed
 * character by character through CharacterOrder, and runs of digits, weighed as numbers.
 */
#include "platform/PackageQueries.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/ChildProcesses.h"

namespace platform {

namespace {

// dpkg's order of characters in the non-digit parts: '~' before everything,
// even the end of the part, then letters, then the other characters.
int CharacterOrder(char c)
{
    // '~' sorts before the end of a part, so "1.0~rc1" comes before "1.0".
    if (c == '~')
        return -1;
    if (std::isdigit(static_cast<unsigned char>(c)))
        return 0;
    // The end of a part weighs the same as a digit, so a shorter run of non-digits sorts first.
    if (c == '\0')
        return 0;
    if (std::isalpha(static_cast<unsigned char>(c)))
        return c;
    // Adding 256 puts every non-letter after every letter: '+' gets 299, above 'z' at 122.
    return c + 256;
}

int ComparePart(const std::string& a, const std::string& b)
{
    // Each turn of the loop compares a run of non-digits, then a run of digits. For "1.10" against
    // "1.9": '1' equals '1', '.' equals '.', then "10" has a digit left after "9" ends, so a is
    // larger.
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        int firstDifference = 0;
        while ((i < a.size() && !std::isdigit(static_cast<unsigned char>(a[i]))) ||
               (j < b.size() && !std::isdigit(static_cast<unsigned char>(b[j])))) {
            // A side past its end is compared as '\0', which weighs 0.
            int ac = CharacterOrder(i < a.size() ? a[i] : '\0');
            int bc = CharacterOrder(j < b.size() ? b[j] : '\0');
            if (ac != bc)
                return ac - bc;
            ++i;
            ++j;
        }
        // Leading zeros are skipped, so "007" and "7" are equal as numbers.
        while (i < a.size() && a[i] == '0')
            ++i;
        while (j < b.size() && b[j] == '0')
            ++j;
        while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i])) && j < b.size() &&
               std::isdigit(static_cast<unsigned char>(b[j]))) {
            if (firstDifference == 0)
                firstDifference = a[i] - b[j];
            ++i;
            ++j;
        }
        // A longer run of digits is the larger number, whatever the first digits say.
        if (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i])))
            return 1;
        if (j < b.size() && std::isdigit(static_cast<unsigned char>(b[j])))
            return -1;
        // With runs of equal length, the first differing digit decides.
        if (firstDifference != 0)
            return firstDifference;
    }
    return 0;
}

struct DebianVersion
{
    long epoch = 0;
    std::string upstream;
    std::string revision;
};

DebianVersion Split(const std::string& text)
{
    DebianVersion version;
    std::string rest = text;
    // The epoch is what stands before the first colon. strtol makes a non-numeric epoch 0, and a
    // version without a colon keeps epoch 0.
    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        version.epoch = std::strtol(rest.substr(0, colon).c_str(), nullptr, 10);
        rest = rest.substr(colon + 1);
    }
    // The revision follows the last dash, so the upstream part may itself hold dashes. "1:2.3-4-5"
    // gives epoch 1, upstream "2.3-4" and revision "5"; with no dash the revision is empty.
    size_t dash = rest.rfind('-');
    if (dash != std::string::npos) {
        version.revision = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
    }
    version.upstream = rest;
    return version;
}

}  // namespace

int CompareDebianVersions(const std::string& a, const std::string& b)
{
    DebianVersion first = Split(a), second = Split(b);
    // Epochs are compared as numbers before anything else, so "1:0.1" is above "9.9".
    if (first.epoch != second.epoch)
        return first.epoch < second.epoch ? -1 : 1;
    int upstream = ComparePart(first.upstream, second.upstream);
    if (upstream != 0)
        return upstream;
    return ComparePart(first.revision, second.revision);
}

bool InstalledPackageVersion(const std::string& package, std::string& version)
{
    std::string output;
    int exitCode = -1;
    // The format prints the status, a tab, then the version, for example "install ok
    // installed\t1.2-3".
    if (!RunProgramForOutput({"dpkg-query", "--show", "--showformat=${Status}\\t${Version}", package}, output,
                             exitCode) ||
        exitCode != 0)
        return false;
    size_t tab = output.find('\t');
    // Only this exact status is accepted; a package in any other state, for example removed with
    // its configuration kept, is refused.
    if (tab == std::string::npos || output.substr(0, tab) != "install ok installed")
        return false;
    std::string found = output.substr(tab + 1);
    // Trailing whitespace, such as a newline, is trimmed from the version.
    while (!found.empty() && std::isspace(static_cast<unsigned char>(found.back())))
        found.pop_back();
    if (found.empty())
        return false;
    version = found;
    return true;
}

bool PackagesChangedByRemoval(const std::string& package, std::vector<std::string>& changed)
{
    std::string output;
    int exitCode = -1;
    if (!RunProgramForOutput({"apt-get", "remove", "--simulate", "--quiet", package}, output, exitCode) ||
        exitCode != 0)
        return false;
    // Each change is one line "Remv name[:arch] [version]", "Inst ...",
    // "Purg ..." or "Conf ..."; everything else is the tool's talk.
    changed.clear();
    size_t start = 0;
    while (start < output.size()) {
        // The last line may have no newline; find then gives npos, and min turns it into the end
        // of the output.
        size_t end = std::min(output.find('\n', start), output.size());
        std::string line = output.substr(start, end - start);
        start = end + 1;
        // A line of the change format has its 4-letter action followed by a space at index 4, and
        // at least one character of name after it.
        if (line.size() < 6 || line[4] != ' ')
            continue;
        std::string action = line.substr(0, 4);
        if (action != "Remv" && action != "Inst" && action != "Purg" && action != "Conf")
            continue;
        // The name ends at a space, at the colon before an architecture, or at a CR. "Remv
        // libfoo:amd64 [1.2]" gives "libfoo". With none of these, npos makes substr take the rest
        // of the line.
        std::string name = line.substr(5, line.find_first_of(" :\r", 5) - 5);
        // A package seen twice, for example in "Inst x" and then "Conf x", is listed once at its
        // first place.
        if (!name.empty() && std::find(changed.begin(), changed.end(), name) == changed.end())
            changed.push_back(name);
    }
    return true;
}

}  // namespace platform
