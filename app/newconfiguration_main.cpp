// qvx-newconfiguration: makes a configuration of an application folder as a
// copy of its model "Default", the way "_Nueva" in the configuration manager
// copies one (the same files, info.cfg naming the new configuration). The
// run command gives a new user a first configuration of their own with it,
// so the model is never the one that is edited.
//
//   qvx-newconfiguration FOLDER NAME
//
// Exit code 0 when the copy was made; 1 after the reason, on standard error,
// when it was not (a configuration of that folder name exists already, for
// one).
#include <cstdio>

#include "app/ConfigurationFolders.h"
#include "base/FileSystem.h"
#include "store/StartupSettings.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvx-newconfiguration FOLDER NAME\n");
        return 2;
    }
    if (!ChangeDirectory(argv[1])) {
        std::perror(argv[1]);
        return 1;
    }
    ApplicationFolder = CurrentDirectory();
    return CopyConfiguration(ConfigFolderName(DefaultConfigName), argv[2]) ? 0 : 1;
}
