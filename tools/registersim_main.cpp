// qvx-registersim: simulated registers on a pseudo-terminal, to run the
// back-office against by hand. Put the printed device in host.a:
//
//   [Serial1]
//   Device=/dev/pts/N
//
// and run until interrupted; changed record files are written to each
// register's folder on E and at the end. A register's sales accumulators
// start from the acumfam.f of its folder and grow by the lines appended to
// the --sales file while it runs, for example
//
//   echo "2 1 2 5 3 450.50" >> ventas.txt
//   echo "2 plu 7790001 3 450.50" >> ventas.txt
//
// sell, on register 2, 3 units for 450.50 by cashier 1 in department 5, and
// 3 units of article 7790001 for 450.50 (article accumulators, which the
// back-office empties with F).
#include "tools/RegisterSim.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Usage()
{
    // Usage goes to standard error, and main returns 2 after it for any argument it does not
    // recognise. This includes --link or --sales given as the last argument with no value after
    // them.
    std::fprintf(stderr,
                 "usage: qvx-registersim [--pace] [--split] [--merge] [--link PATH] [--sales FILE]\n"
                 "                       REGISTER...\n"
                 "  REGISTER  NODE[:FOLDER][,OPTION...]\n"
                 "  OPTION    version=MAJOR[.MINOR]  z=NUMBER  date=DD/MM/YYYY\n"
                 "            silent  busy=POLLS  lose=COMMANDS  badlen=REPLIES\n"
                 "            badseq=RESPONSES  long=RESPONSES  empty=RESPONSES  badsum=FRAMES\n"
                 "            otherfile=RESPONSES  restart\n"
                 "            losez=CLOSES (Z closes performed whose reply is lost)\n"
                 "            loseclear=FILES (files emptied on F whose reply is lost)\n"
                 "            silentfrom=COMMAND (silent from the n-th command on)\n"
                 "            reclen=RECORDS[:CHANGE] (records sent CHANGE bytes longer, or\n"
                 "            shorter when negative; default -11)\n"
                 "            late=POLLS (status polls answered only with the next poll)\n"
                 "  --pace    carry bytes at the rate the program sets on the line\n"
                 "  --split   send every frame in three writes\n"
                 "  --merge   send a status reply and its response in one write\n"
                 "  --link    make PATH a symbolic link to the device\n"
                 "  --sales   lines \"NODE CASHIER SECTION ITEM QUANTITY AMOUNT\" (families) or\n"
                 "            \"NODE plu CODE QUANTITY AMOUNT\" (articles) added to FILE are\n"
                 "            sales of the registers\n");
}

// Only a symbolic link may stand where --link makes one: nothing else the
// path names is ever removed.
bool IsLinkOrFree(const std::string& path)
{
    // lstat examines the path itself, not the target of a link. A path that lstat cannot find
    // (ENOENT) is free and gives true, and any other lstat failure gives false. A path that exists
    // gives true only when it is a symbolic link, so a file or folder there makes main refuse
    // before it starts.
    struct stat status;
    return lstat(path.c_str(), &status) != 0 ? errno == ENOENT : S_ISLNK(status.st_mode);
}

void RemoveLink(const std::string& path)
{
    // This is the same lstat test as IsLinkOrFree: only a symbolic link is unlinked. A missing
    // path or anything else at the path is left alone, and nothing happens.
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        unlink(path.c_str());
}

unsigned Number(const std::string& text)
{
    // strtoul stops at the first non-digit and gives 0 when no digit leads, so "3:-5" reads as 3
    // and "2.7" as 2. A malformed value becomes 0, not an error.
    return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
}

bool ApplyOption(registersim::SimulatedRegister& reg, const std::string& option)
{
    // name is everything before the first '=', or the whole option when there is none. value is
    // what follows the '=', and is empty for bare flags such as "silent" or "restart".
    std::string name = option.substr(0, option.find('='));
    std::string value = option.find('=') == std::string::npos ? "" : option.substr(name.size() + 1);
    if (name == "silent") {
        reg.silent = true;
    } else if (name == "version") {
        // "version=2.7" gives major 2 and minor 7 with a two-byte V answer. "version=3" gives
        // major 3, keeps the default minor and sets the one-byte answer.
        reg.versionMajor = Number(value);
        size_t dot = value.find('.');
        reg.versionOneByte = dot == std::string::npos;
        if (!reg.versionOneByte)
            reg.versionMinor = Number(value.substr(dot + 1));
    } else if (name == "z") {
        reg.zNumber = Number(value);
    } else if (name == "date") {
        unsigned d, m, y;
        // The date option is the only one whose value can fail: all three numbers must parse, or
        // main reports the option as unknown.
        if (std::sscanf(value.c_str(), "%u/%u/%u", &d, &m, &y) != 3)
            return false;
        reg.day = d;
        reg.month = m;
        reg.year = y;
    } else if (name == "busy") {
        reg.busyPolls = Number(value);
    } else if (name == "lose") {
        reg.loseCommands = Number(value);
    } else if (name == "badlen") {
        reg.badLengthReplies = Number(value);
    } else if (name == "badseq") {
        reg.badSequenceResponses = Number(value);
    } else if (name == "long") {
        reg.longResponses = Number(value);
    } else if (name == "empty") {
        reg.emptyResponses = Number(value);
    } else if (name == "badsum") {
        reg.badChecksums = Number(value);
    } else if (name == "otherfile") {
        reg.otherFileResponses = Number(value);
    } else if (name == "restart") {
        reg.restartsOnAnnounce = true;
    } else if (name == "losez") {
        reg.loseZReplies = Number(value);
    } else if (name == "loseclear") {
        reg.loseClearReplies = Number(value);
    } else if (name == "silentfrom") {
        reg.silentFromCommand = Number(value);
    } else if (name == "reclen") {
        // "reclen=3:-5" sends 3 records 5 bytes short, and "reclen=3" keeps the default change of
        // -11.
        reg.wrongLengthRecords = Number(value);
        if (value.find(':') != std::string::npos)
            reg.recordLengthChange = std::atoi(value.c_str() + value.find(':') + 1);
    } else if (name == "late") {
        reg.lateAnswers = Number(value);
    } else {
        // An unknown name returns false, which main reports as an unknown option before exiting
        // with 2.
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    registersim::RegisterNetwork network;
    registersim::NetworkOptions options;
    std::string linkPath;
    std::string nodes;
    // Options and registers can appear in any order. Each register argument is added to the
    // network right away, before Start.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--pace") {
            options.pace = true;
        } else if (arg == "--split") {
            options.splitWrites = true;
        } else if (arg == "--merge") {
            options.mergeWrites = true;
        } else if (arg == "--link" && i + 1 < argc) {
            linkPath = argv[++i];
        } else if (arg == "--sales" && i + 1 < argc) {
            options.salesFile = argv[++i];
        } else if (!arg.empty() && arg[0] != '-') {
            // For "2:/data,busy=3,lose=1", head is "2:/data", folder is "/data" and node is 2,
            // read from the digits before ':'.
            std::string head = arg.substr(0, arg.find(','));
            std::string folder;
            if (head.find(':') != std::string::npos)
                folder = head.substr(head.find(':') + 1);
            unsigned node = Number(head);
            // A head that does not begin with digits reads as 0 and is refused here, as is any
            // node above 32.
            if (node < 1 || node > 32) {
                std::fprintf(stderr, "qvx-registersim: node out of 1..32: %s\n", head.c_str());
                return 2;
            }
            registersim::SimulatedRegister& reg = network.Add(node, folder);
            // Each option lies between one comma and the next comma or the end. In the example
            // above, the loop applies "busy=3", then "lose=1", and stops when no comma follows.
            for (size_t at = arg.find(','); at != std::string::npos;) {
                size_t next = arg.find(',', at + 1);
                std::string option = arg.substr(at + 1, next == std::string::npos ? next : next - at - 1);
                if (!ApplyOption(reg, option)) {
                    std::fprintf(stderr, "qvx-registersim: unknown option: %s\n", option.c_str());
                    return 2;
                }
                at = next;
            }
            // nodes collects the node numbers for the startup line, for example "2, 5"; it stays
            // empty only when no register was named.
            nodes += (nodes.empty() ? "" : ", ") + std::to_string(node);
        } else {
            Usage();
            return 2;
        }
    }
    if (nodes.empty()) {
        Usage();
        return 2;
    }
    // The link path is checked before anything starts, so a refused path leaves no running network
    // behind.
    if (!linkPath.empty() && !IsLinkOrFree(linkPath)) {
        std::fprintf(stderr, "qvx-registersim: not a symbolic link, left as it is: %s\n",
                     linkPath.c_str());
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // SIGINT and SIGTERM are blocked before Start creates the worker thread, so neither signal
    // ends either thread. sigwait below then receives the signal, and main goes on to Stop, which
    // writes the changed record files.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the network's thread inherits it

    if (!network.Start(options)) {
        std::perror("qvx-registersim");
        return 1;
    }
    if (!linkPath.empty()) {
        // symlink fails when the path already exists, so an old link is removed first. A failure
        // here is only reported, and the network keeps running without the link.
        RemoveLink(linkPath);
        if (symlink(network.DevicePath().c_str(), linkPath.c_str()) != 0)
            std::perror(linkPath.c_str());
    }
    // The device path is flushed at once, so a process reading standard output through a pipe sees
    // it before the first signal arrives.
    std::printf("Cajas %s en %s\n", nodes.c_str(), network.DevicePath().c_str());
    std::fflush(stdout);

    int received;
    // This blocks until one of the two signals arrives, and either one leads to the same shutdown.
    sigwait(&signals, &received);
    network.Stop();
    if (!linkPath.empty())
        RemoveLink(linkPath);
    return 0;
}
