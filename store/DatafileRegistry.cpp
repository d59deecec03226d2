#include "store/DatafileRegistry.h"

#include "base/Errors.h"
#include "base/FileSystem.h"
#include "base/RawFile.h"
#include "base/TextConversion.h"
#include "platform/PosixFile.h"
#include "platform/Recoveries.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "ui/MessageBoxes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

std::map<int, BaseDatafileObject*> DatafileRegistry;

namespace {

// Absolute paths restored since the shared files were last closed: a file
// whose copy opens no better than itself is created empty the second time.
std::set<std::string> RestoredPaths;
unsigned Generation = 0;

constexpr uint32_t CopyChunk = 128;

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    return absolute.lexically_normal().string();
}

// A damaged file is moved aside as "<path>.err" (the last one replaced)
// before anything is written over it; an empty or missing file holds nothing.
void KeepDamaged(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) == 0 || error)
        return;
    platform::RenameEntry(path, path + ".err", true);
}

// The three ways a copy fails, each ending the program with the last error.
enum class CopyFailure { Open, Read, Write };

[[noreturn]] void CopyFailed(CopyFailure failure, const char* destination)
{
    const ErrorRecord& error = LastErrorRecord();
    switch (failure) {
    case CopyFailure::Open:
        FatalError("No puede recuperarse %s (%s: %s)", InMessage(destination).c_str(), error.context, error.text);
    case CopyFailure::Read:
        FatalError("Error de lectura recuperando %s (%s: %s)", InMessage(destination).c_str(), error.context,
                   error.text);
    case CopyFailure::Write:
        break;
    }
    FatalError("Error de escritura recuperando %s (%s: %s)", InMessage(destination).c_str(), error.context,
               error.text);
}

// Once, at the first shared object: exit() runs what was registered after
// the static objects were made before any of them is destroyed.
void StoreCountsAtExit()
{
    static const bool registered = std::atexit(StoreSharedCounts) == 0;
    (void)registered;
}

template <class T>
void WarnCorrupt()
{
    WarnLastError(true);
    ReportWarning(true, "Base de datos corrupta (%s): informaci\xA2" "n perdida",  // información
                  DescriptionByFilecode(FileCode<T>()));
}

}  // namespace

std::string CopyName(const std::string& path, const char* extension)
{
    // Only a dot of the file name counts: "a.cfg/plu" must not give "a.bak".
    size_t nameStart = path.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return path + extension;
    return path.substr(0, dot) + extension;
}

bool CopyFileData(RawFile& source, const char* destination, WithoutTemporaryFile fallback)
{
    // A folder may let its files be written but no new one be created.
    std::string temporary;
    const bool throughTemporary = platform::CreateTemporaryBeside(destination, temporary);
    if (!throughTemporary && fallback == WithoutTemporaryFile::Skip)
        return false;
    const std::string written = throughTemporary ? temporary : std::string(destination);

    RawFile target;
    auto abandon = [&](CopyFailure failure) {
        if (target.IsOpen())
            target.Close();
        if (throughTemporary)
            platform::DeleteFile(temporary);
        CopyFailed(failure, destination);
    };
    if (!target.Open(written, RawFile::WriteTruncate))
        abandon(CopyFailure::Open);

    unsigned char chunk[CopyChunk];
    for (;;) {
        uint32_t length = CopyChunk;
        if (!source.Read(chunk, &length))
            abandon(CopyFailure::Read);
        if (!target.Write(chunk, length))
            abandon(CopyFailure::Write);
        if (length < CopyChunk)
            break;
    }
    target.Close();

    // Read to its end: only now does the copy take the old one's place.
    if (throughTemporary && !platform::ReplaceFile(temporary, destination)) {
        SetError(2, "Can't rename \"%s\"", InMessage(temporary).c_str());
        abandon(CopyFailure::Write);
    }
    return true;
}

template <class T>
DataFile<T>* GetDataFile(bool warnings)
{
    StoreCountsAtExit();
    const int code = FileCode<T>();
    auto found = DatafileRegistry.find(code);
    if (found != DatafileRegistry.end())
        return static_cast<DataFile<T>*>(found->second);

    // The object joins the registry only once it is open.
    auto file = std::make_unique<DataFile<T>>();
    OpenOrRecover<T>(*file, warnings, nullptr);
    DataFile<T>* shared = file.release();
    DatafileRegistry[code] = shared;
    return shared;
}

template <class T>
void OpenOrRecover(DataFile<T>& file, bool warnings, const char* path)
{
    // 1. The default name, relative to the working directory.
    const char* name = path != nullptr ? path : FileName<T>();

    // 2-3. A missing file is created by the open and fails it for its
    // missing header: it takes the road of a damaged one.
    if (file.Open(name)) {
        BackupDatafile<T>(name);
        return;
    }

    // 4.
    if (warnings)
        WarnCorrupt<T>();

    // 5.
    RestoreDatafile<T>(file, name);
}

template <class T>
void BackupDatafile(const char* path)
{
    // 1-2. A backup that cannot even be created is skipped silently.
    std::string backup = CopyName(path, ".bak");
    if (!FileExists(backup)) {
        RawFile probe;
        if (!probe.Open(backup, RawFile::WriteTruncate))
            return;
        probe.Close();
    }

    // 3. A failed read open surfaces as the copy's read failure. Where no
    // temporary file can be made the old backup stays: a copy in place cut
    // short would leave none.
    RawFile source;
    source.Open(path, RawFile::ReadOnly);
    CopyFileData(source, backup.c_str(), WithoutTemporaryFile::Skip);
}

template <class T>
void RestoreDatafile(DataFile<T>& file, const char* path)
{
    // 1-2. The second damage of a path is created empty at once.
    const std::string absolute = AbsolutePath(path);
    if (RestoredPaths.count(absolute) != 0) {
        KeepDamaged(path);
        platform::NoteRecovery(platform::Recovery::CreatedEmpty);
        CreateDatafile<T>(file, path);
        return;
    }

    // 3.
    RestoredPaths.insert(absolute);

    // 4.
    RawFile copy;
    if (!copy.Open(CopyName(path, ".bak"), RawFile::ReadOnly) &&
        !copy.Open(CopyName(path, ".def"), RawFile::ReadOnly)) {
        KeepDamaged(path);
        platform::NoteRecovery(platform::Recovery::CreatedEmpty);
        CreateDatafile<T>(file, path);
        return;
    }

    // 5. Where no temporary file can be made, the copy goes over the file
    // in place (nor could the damaged one be kept aside there).
    platform::NoteRecovery(platform::Recovery::RestoredFromCopy);
    KeepDamaged(path);
    CopyFileData(copy, path, WithoutTemporaryFile::CopyInPlace);
    copy.Close();

    // 6. Reopened with warnings whatever the first call's flag was; a copy
    // that opens no better is not tried again (the .err keeps the original,
    // the copy itself stays where it was).
    if (file.Open(path)) {
        BackupDatafile<T>(path);
        return;
    }
    WarnCorrupt<T>();
    platform::NoteRecovery(platform::Recovery::CreatedEmpty);
    CreateDatafile<T>(file, path);
}

template <class T>
void CreateDatafile(DataFile<T>& file, const char* path)
{
    // 1-2. No backup follows: the next good open makes the first.
    const FieldDescriptor* fields = nullptr;
    unsigned count = 0;
    FieldSchema<T>(fields, count);
    if (!file.Create(path, fields, count)) {
        const ErrorRecord& error = LastErrorRecord();
        FatalError("No puede abrirse %s [%s] (%s: %s)", InMessage(path).c_str(), DescriptionByFilecode(FileCode<T>()),
                   error.context, error.text);
    }
}

void CloseAllDatafiles()
{
    for (auto& entry : DatafileRegistry)
        delete entry.second;
    DatafileRegistry.clear();
    RestoredPaths.clear();
    ++Generation;
}

void StoreSharedCounts()
{
#define QVX_STORE_SHARED_COUNT(T)                                                 \
    if (auto found = DatafileRegistry.find(FileCode<T>()); found != DatafileRegistry.end()) \
        static_cast<DataFile<T>*>(found->second)->StoreWholeCount();
    QVX_FOR_EACH_RECORD_TYPE(QVX_STORE_SHARED_COUNT)
#undef QVX_STORE_SHARED_COUNT
}

void DropSharedDatafile(int code)
{
    auto found = DatafileRegistry.find(code);
    if (found == DatafileRegistry.end())
        return;
    delete found->second;
    DatafileRegistry.erase(found);
    ++Generation;
}

unsigned DatafileRegistryGeneration()
{
    return Generation;
}

void MarkDatafileReopened()
{
    ++Generation;
}

#define QVX_INSTANTIATE_REGISTRY(T)                                     \
    template DataFile<T>* GetDataFile<T>(bool);                         \
    template void OpenOrRecover<T>(DataFile<T>&, bool, const char*);    \
    template void BackupDatafile<T>(const char*);                       \
    template void RestoreDatafile<T>(DataFile<T>&, const char*);        \
    template void CreateDatafile<T>(DataFile<T>&, const char*);
QVX_FOR_EACH_RECORD_TYPE(QVX_INSTANTIATE_REGISTRY)
#undef QVX_INSTANTIATE_REGISTRY
