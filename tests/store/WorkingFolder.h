// A fresh folder that is the working directory for one test: record files
// open under their default names in it. The shared record files are closed
// and the old working directory comes back before the folder is removed.
#ifndef QVX_TESTS_STORE_WORKINGFOLDER_H
#define QVX_TESTS_STORE_WORKINGFOLDER_H

#include "base/TempFolder.h"
#include "store/DatafileRegistry.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

class WorkingFolder : public TempFolder {
public:
    WorkingFolder()
    {
        char* old = getcwd(nullptr, 0);
        previous_ = old != nullptr ? old : "/";
        std::free(old);
        if (chdir(Path().c_str()) != 0)
            std::abort();
    }
    ~WorkingFolder()
    {
        CloseAllDatafiles();
        if (chdir(previous_.c_str()) != 0)
            std::abort();
    }

private:
    std::string previous_;
};

#endif
