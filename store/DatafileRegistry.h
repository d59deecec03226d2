// The shared record-file objects, one per record type, and the recovery of
// record files: every good open is backed up to "<file>.bak"; a file that
// cannot be opened is kept as "<file>.err" and restored from its ".bak", else
// its ".def" copy, else created empty. Only a failed copy or a failed
// creation ends the program.
//
// Pointers from GetDataFile stay valid until the next CloseAllDatafiles (or
// DropSharedDatafile of their code): hold them for the life of a dialog only.
#ifndef QVX_STORE_DATAFILEREGISTRY_H
#define QVX_STORE_DATAFILEREGISTRY_H

#include "store/Records.h"
#include "store/Updates.h"

#include <map>
#include <string>

class BaseDatafileObject;
class RawFile;
template <class T>
class DataFile;

// Every record type, for the code that exists once per type.
#define QVX_FOR_EACH_RECORD_TYPE(X)                                                           \
    X(AcumuladoFamilias) X(AcumuladoPLU) X(Cajero) X(Customer) X(Departamento) X(FlatPLU)     \
    X(IVA) X(Message) X(OpcionesReporte) X(Pago) X(PLU) X(RecargoDescuento) X(BottleLink)    \
    X(KeyPrg) X(Preference) X(TicketTemporario::Item) X(TicketRecover::Item)                 \
    X(Updates::Record) X(ConsolidadoFamilias) X(ConsolidadoPLU) X(StockPLU)

// File code to the shared object of that code; owns the objects. Holds no
// empty entry. Its destruction at exit deletes nothing: the end of the
// process closes the files, and a program that ends through exit() (a fatal
// error, the display gone) without closing them first has their counts
// stored (StoreSharedCounts).
extern std::map<int, BaseDatafileObject*> DatafileRegistry;

// The shared object of T's file code: on first use created, opened under
// T's default name (relative to the working directory) or recovered, and
// stored. Never fails: it returns an open object or the program has ended.
template <class T>
DataFile<T>* GetDataFile(bool warnings = true);

// Opens the object on path (null: T's default name) and backs it up, or
// recovers the file. Afterwards the object is open or the program has ended.
// With warnings, a failed open shows the last error and "Base de datos
// corrupta (...): informacion perdida".
template <class T>
void OpenOrRecover(DataFile<T>& file, bool warnings, const char* path = nullptr);

// Copies the data file at path to its backup name, through a temporary file;
// skipped, the old backup kept, where no file can be created beside it.
template <class T>
void BackupDatafile(const char* path);

// Keeps the damaged file as "<path>.err", replaces it from its ".bak" or
// ".def" copy and reopens it; creates it empty when there is no copy or the
// path was already restored since the shared files were last closed.
template <class T>
void RestoreDatafile(DataFile<T>& file, const char* path);

// Creates the data file empty with T's field schema; ends the program when
// it cannot.
template <class T>
void CreateDatafile(DataFile<T>& file, const char* path);

// What a copy does where no temporary file can be made beside its
// destination (a folder whose files may be written but where no new file
// may be created).
enum class WithoutTemporaryFile { CopyInPlace, Skip };

// Copies the rest of source into destination: written to a temporary file
// beside it that replaces destination only once the source was read to its
// end; without a temporary file, written over destination in place or
// skipped (false). Ends the program on failure (through a temporary file
// the old destination stays).
bool CopyFileData(RawFile& source, const char* destination,
                  WithoutTemporaryFile fallback = WithoutTemporaryFile::CopyInPlace);

// "<path>" with the extension of its file name replaced by (or, without
// one, followed by) extension, e.g. ".bak" or ".def".
std::string CopyName(const std::string& path, const char* extension);

// Deletes every shared object and empties the registry; forgets which paths
// were restored.
void CloseAllDatafiles();

// Stores in each shared file the count of every record it holds, as a close
// would, the objects kept as they are: for the end of the program where no
// dialog will use them again but none may be deleted (the process ends
// through exit(), or on a signal).
void StoreSharedCounts();

// Deletes the shared object of a file code, if any, so that the next
// GetDataFile opens the file anew. Code that clears or replaces a record file
// through a private object calls this first: the shared object's index would
// otherwise no longer match the file. No dialog may hold the pointer.
void DropSharedDatafile(int code);

// Counts the changes of the registry's objects (closed, dropped, reopened),
// so that what is cached about a shared object can tell it is out of date.
unsigned DatafileRegistryGeneration();
// For the code that reopens a shared object in place.
void MarkDatafileReopened();

#endif
