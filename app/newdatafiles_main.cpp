// qvx-newdatafiles: creates, empty, the record files that a folder lacks, as
// an installation delivers them: every file of the catalogue for a
// configuration folder, or only the named ones (prefs.f for the application
// folder). Files already there are left as they are.
//
//   qvx-newdatafiles FOLDER [FILE...]
#include <cstdio>
#include <set>
#include <string>

#include "base/FileSystem.h"
#include "base/RawFile.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"

namespace
{

template <class T>
void CreateIfMissing(const std::set<std::string>& wanted)
{
    const char* name = FileName<T>();
    if ((!wanted.empty() && wanted.count(name) == 0) || FileExists(name))
        return;
    DataFile<T> file;
    CreateDatafile<T>(file, name);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qvx-newdatafiles FOLDER [FILE...]\n");
        return 2;
    }
    if (!ChangeDirectory(argv[1])) {
        std::perror(argv[1]);
        return 1;
    }
    std::set<std::string> wanted(argv + 2, argv + argc);
#define QVX_CREATE_IF_MISSING(T) CreateIfMissing<T>(wanted);
    QVX_FOR_EACH_RECORD_TYPE(QVX_CREATE_IF_MISSING)
#undef QVX_CREATE_IF_MISSING
    return 0;
}
