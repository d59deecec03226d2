// Shared record-file objects, backup and recovery, in real folders.
#include "store/DatafileRegistry.h"

#include "base/Errors.h"
#include "base/RawFile.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileOperations.h"
#include "support/CaptureOutput.h"
#include "support/NoNewFiles.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"
#include "ui/MessageBoxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string Corrupt = "Base de datos corrupta (Art\xA1" "culos): informaci\xA2" "n perdida";

// The two warnings of a failed open of plu.f whose error had this context.
std::string WarningsFor(const std::string& context)
{
    return std::string(FindErrorText(3)) + ": " + context + Corrupt;
}

template <class T>
std::string EmptyFile()
{
    const FieldDescriptor* fields;
    unsigned count;
    FieldSchema<T>(fields, count);
    DatafileHeader header = MakeDatafileHeader(fields, count);
    return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

PLU PricedArticle(double code, const char* description)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    article.Precio = code * 1.5;
    return article;
}

// A good plu.f of n articles (n up to 9: one record block), written by hand.
std::string GoodPluFile(unsigned n, const char* tag)
{
    std::string bytes = EmptyFile<PLU>();
    bytes.replace(4, 4, LittleEndian(n, 4));
    bytes.resize(DatafileBlockSize, '\0');
    for (unsigned i = 0; i < n; ++i)
        bytes += ImageOf(PricedArticle(i + 1, tag));
    return bytes;
}

std::string Junk(char fill, size_t size = 600)
{
    return std::string(size, fill);
}

std::optional<std::string> BytesIfPresent(const std::string& path)
{
    if (!std::filesystem::exists(path))
        return std::nullopt;
    return FileBytes(path);
}

struct RecoveryCase {
    const char* name;
    std::optional<std::string> file, bak, def;
    // Damage plu.f again after the first use and reopen it by file code.
    std::optional<std::string> damageAgain;
    std::string warnings;  // of the last step
    std::string file_after;
    std::optional<std::string> bak_after, err_after;
    uint32_t count_after;
};

}  // namespace

TEST(DatafileRegistry, RecoveryMatrix)
{
    const std::string good = GoodPluFile(2, "good");
    const std::string copy = GoodPluFile(3, "copy");
    const std::string model = GoodPluFile(4, "default");
    const std::string empty = EmptyFile<PLU>();
    const std::string badFormat = WarningsFor("plu.f: Bad format");

    const RecoveryCase cases[] = {
        {"intact file without .bak", good, {}, {}, {}, "", good, good, {}, 2},
        {"missing file", {}, {}, {}, {}, WarningsFor("Invalid read header for plu.f"), empty, {},
         {}, 0},
        {"damaged file, good .bak", Junk('x'), copy, {}, {}, badFormat, copy, copy, Junk('x'), 3},
        {"damaged file and .bak; .def not tried", Junk('x'), Junk('y'), model, {},
         badFormat + badFormat, empty, Junk('y'), Junk('x'), 0},
        {"only a .def", {}, {}, model, {}, WarningsFor("Invalid read header for plu.f"), model,
         model, {}, 4},
        {"second damage of the same path", Junk('x'), copy, {}, Junk('z'), badFormat, empty,
         copy, Junk('z'), 0},
    };

    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        DatafileFolder folder;
        if (c.file)
            WriteFileBytes(folder.File("plu.f"), *c.file);
        if (c.bak)
            WriteFileBytes(folder.File("plu.bak"), *c.bak);
        if (c.def)
            WriteFileBytes(folder.File("plu.def"), *c.def);

        std::string warnings;
        DataFile<PLU>* plu = nullptr;
        {
            CaptureOutput errors(2);
            plu = GetDataFile<PLU>(true);
            warnings = errors.Text();
        }
        if (c.damageAgain) {
            WriteFileBytes(folder.File("plu.f"), *c.damageAgain);
            CaptureOutput errors(2);
            EXPECT_EQ(OpWithFilecode(DatafileOpReopen, 11, nullptr), 1);
            warnings = errors.Text();
        }

        EXPECT_EQ(warnings, c.warnings);
        ASSERT_TRUE(plu->IsOpen());
        EXPECT_EQ(plu->GetCount(), c.count_after);
        EXPECT_EQ(FileBytes(folder.File("plu.f")), c.file_after);
        EXPECT_EQ(BytesIfPresent(folder.File("plu.bak")), c.bak_after);
        EXPECT_EQ(BytesIfPresent(folder.File("plu.f.err")), c.err_after);
        if (c.def) {
            EXPECT_EQ(FileBytes(folder.File("plu.def")), *c.def);
        }
    }
}

TEST(DatafileRegistry, WarningsOffRecoverSilently)
{
    DatafileFolder folder;
    WriteFileBytes(folder.File("updates.f"), Junk('q'));
    CaptureOutput errors(2);
    DataFile<Updates::Record>* journal = GetDataFile<Updates::Record>(false);
    EXPECT_EQ(errors.Text(), "");
    EXPECT_TRUE(journal->IsOpen());
    EXPECT_EQ(FileBytes(folder.File("updates.f")), EmptyFile<Updates::Record>());
    EXPECT_EQ(FileBytes(folder.File("updates.f.err")), Junk('q'));
}

TEST(DatafileRegistry, OneSharedObjectPerTypeUntilClosed)
{
    DatafileFolder folder;
    WriteFileBytes(folder.File("plu.f"), GoodPluFile(2, "a"));
    DataFile<PLU>* first = GetDataFile<PLU>();
    EXPECT_EQ(GetDataFile<PLU>(), first);
    ASSERT_EQ(DatafileRegistry.size(), 1u);
    EXPECT_EQ(DatafileRegistry.begin()->first, 11);

    // Closing and changing the folder: the next use opens the file there.
    CloseAllDatafiles();
    EXPECT_TRUE(DatafileRegistry.empty());
    CloseAllDatafiles();  // an empty registry: nothing to do
    ASSERT_EQ(mkdir("other", 0777), 0);
    WriteFileBytes(folder.File("other/plu.f"), GoodPluFile(5, "b"));
    ASSERT_EQ(chdir("other"), 0);
    DataFile<PLU>* reopened = GetDataFile<PLU>();
    EXPECT_EQ(reopened->GetCount(), 5u);
    EXPECT_EQ(FileBytes(folder.File("other/plu.bak")), GoodPluFile(5, "b"));
    CloseAllDatafiles();
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
}

// "Already restored" is kept per absolute path, and forgotten when the
// shared files are closed.
TEST(DatafileRegistry, RestoredPathsAreAbsoluteAndForgottenOnClose)
{
    DatafileFolder folder;
    const std::string copy = GoodPluFile(3, "copy");
    WriteFileBytes(folder.File("plu.bak"), copy);

    WriteFileBytes(folder.File("plu.f"), Junk('x'));
    CaptureOutput errors(2);
    EXPECT_EQ(GetDataFile<PLU>()->GetCount(), 3u);

    // The same file under another spelling is the same path: created empty.
    DataFile<PLU> other;
    WriteFileBytes(folder.File("plu.f"), Junk('y'));
    OpenOrRecover<PLU>(other, false, "./plu.f");
    EXPECT_EQ(other.GetCount(), 0u);
    EXPECT_EQ(FileBytes(folder.File("plu.f.err")), Junk('y'));

    // After closing, a new damage is restored from the copy again.
    CloseAllDatafiles();
    WriteFileBytes(folder.File("plu.bak"), copy);
    WriteFileBytes(folder.File("plu.f"), Junk('z'));
    EXPECT_EQ(GetDataFile<PLU>()->GetCount(), 3u);
    EXPECT_EQ(FileBytes(folder.File("plu.f")), copy);
    EXPECT_EQ(FileBytes(folder.File("plu.f.err")), Junk('z'));
    errors.Text();
}

TEST(DatafileRegistry, PrivateObjectInAFolderUsesThatFoldersCopies)
{
    DatafileFolder folder;
    ASSERT_EQ(mkdir("3.7.z", 0777), 0);
    AcumuladoFamilias sale{};
    sale.Cajero = 2;
    sale.Cantidad = 4;
    std::string good = EmptyFile<AcumuladoFamilias>();
    good.replace(4, 4, LittleEndian(1, 4));
    good.resize(DatafileBlockSize, '\0');
    good += ImageOf(sale);
    WriteFileBytes(folder.File("3.7.z/acumfam.bak"), good);
    WriteFileBytes(folder.File("3.7.z/acumfam.f"), Junk('x'));

    std::string path = folder.Path() + "/3.7.z/acumfam.f";
    DataFile<AcumuladoFamilias> received;
    OpenOrRecover<AcumuladoFamilias>(received, false, path.c_str());
    EXPECT_EQ(received.GetName(), path);
    EXPECT_EQ(received.GetCount(), 1u);
    EXPECT_EQ(FileBytes(path), good);
    EXPECT_EQ(FileBytes(path + ".err"), Junk('x'));
    EXPECT_FALSE(std::filesystem::exists(folder.File("acumfam.bak")));
    EXPECT_TRUE(DatafileRegistry.empty());
}

TEST(DatafileRegistry, BackupNames)
{
    const struct {
        const char* path;
        const char* backup;
    } cases[] = {
        {"plu.f", "plu.bak"},
        {"Default.cfg/plu.f", "Default.cfg/plu.bak"},
        {"1.2.z/acumfam.f", "1.2.z/acumfam.bak"},
        {"a.cfg/noextension", "a.cfg/noextension.bak"},
        {"plain", "plain.bak"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyName(c.path, ".bak"), c.backup) << c.path;
    EXPECT_EQ(CopyName("plu.f", ".def"), "plu.def");
}

TEST(DatafileRegistry, CopyFileDataCopiesTheRestInWholeAndPartChunks)
{
    TempFolder folder;
    for (size_t size : {0u, 127u, 128u, 256u, 300u}) {
        SCOPED_TRACE(size);
        std::string bytes;
        for (size_t i = 0; i < size; ++i)
            bytes += static_cast<char>(i * 7 + 3);
        WriteFileBytes(folder.File("source"), "HEAD" + bytes);
        WriteFileBytes(folder.File("target"), Junk('o', 1000));

        RawFile source;
        ASSERT_TRUE(source.Open(folder.File("source"), RawFile::ReadOnly));
        ASSERT_TRUE(source.Seek(4));
        CopyFileData(source, folder.File("target").c_str());
        EXPECT_TRUE(source.IsOpen());
        EXPECT_EQ(FileBytes(folder.File("target")), bytes);
        EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"source", "target"}));
    }
}

// The backup is a new file renamed over the old one: a second name of the
// old backup (a hard link) still holds the old bytes afterwards.
TEST(DatafileRegistry, BackupReplacesTheOldCopyWhole)
{
    DatafileFolder folder;
    WriteFileBytes(folder.File("plu.bak"), "OLD BACKUP");
    ASSERT_EQ(link(folder.File("plu.bak").c_str(), folder.File("old").c_str()), 0);
    WriteFileBytes(folder.File("plu.f"), GoodPluFile(2, "new"));
    GetDataFile<PLU>();
    EXPECT_EQ(FileBytes(folder.File("plu.bak")), GoodPluFile(2, "new"));
    EXPECT_EQ(FileBytes(folder.File("old")), "OLD BACKUP");
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"old", "plu.bak", "plu.f"}));
}

using DatafileRegistryDeathTest = ::testing::Test;

// A backup whose source cannot be read ends the program, and the old backup
// is still there, whole: the copy went to a temporary file.
TEST(DatafileRegistryDeathTest, FailedBackupReadKeepsTheOldBackup)
{
    TempFolder folder;
    const std::string data = folder.File("plu.f");
    ASSERT_EQ(mkdir(data.c_str(), 0777), 0);  // opens for reading, but reads fail
    WriteFileBytes(folder.File("plu.bak"), "OLD BACKUP");
    EXPECT_EXIT(BackupDatafile<PLU>(data.c_str()), ::testing::ExitedWithCode(1),
                "Error de lectura recuperando .*/plu.bak \\(");
    EXPECT_EQ(FileBytes(folder.File("plu.bak")), "OLD BACKUP");
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"plu.bak", "plu.f"}));
}

TEST(DatafileRegistryDeathTest, UncreatableDestinationEndsTheProgram)
{
    TempFolder folder;
    WriteFileBytes(folder.File("source"), "abc");
    RawFile source;
    ASSERT_TRUE(source.Open(folder.File("source"), RawFile::ReadOnly));
    std::string target = folder.File("missing/target");
    EXPECT_EXIT(CopyFileData(source, target.c_str()), ::testing::ExitedWithCode(1),
                "No puede recuperarse .*/missing/target \\(");
}

TEST(DatafileRegistryDeathTest, FileThatCannotBeCreatedEndsTheProgram)
{
    DatafileFolder folder;
    DataFile<PLU> plu;
    EXPECT_EXIT(OpenOrRecover<PLU>(plu, false, "missing/plu.f"), ::testing::ExitedWithCode(1),
                "No puede abrirse missing/plu.f \\[Art.*culos\\] \\(");
}

// In a folder whose files may be written but where no new file may be
// created, the first use of a record file never ends the program: a backup
// that cannot be made, or only through a temporary file, is skipped without
// a word (an old backup stays as it was); a restore is copied in place.
TEST(DatafileRegistry, UnwritableFolderSkipsTheBackup)
{
    const std::string good = GoodPluFile(2, "good");
    const std::string copy = GoodPluFile(3, "copy");
    const struct {
        const char* name;
        std::string file;
        std::optional<std::string> bak;
        uint32_t count;
        std::string warnings;
        std::string file_after;
        std::optional<std::string> bak_after;
    } cases[] = {
        {"no backup yet: none is made", good, {}, 2, "", good, {}},
        {"an old backup stays", good, copy, 2, "", good, copy},
        {"a damaged file is restored in place", Junk('x'), copy, 3,
         WarningsFor("plu.f: Bad format"), copy, copy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatafileFolder folder;
        WriteFileBytes(folder.File("plu.f"), c.file);
        if (c.bak)
            WriteFileBytes(folder.File("plu.bak"), *c.bak);
        const std::vector<std::string> names = FolderNames(folder.Path());

        CaptureOutput errors(2);
        const int result = RunWhereNoFileCanBeCreated(folder.Path(), [&] {
            return GetDataFile<PLU>()->GetCount() == c.count ? 0 : 2;
        });
        const std::string warnings = errors.Text();
        EXPECT_EQ(result, 0) << warnings;
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(FileBytes(folder.File("plu.f")), c.file_after);
        EXPECT_EQ(BytesIfPresent(folder.File("plu.bak")), c.bak_after);
        EXPECT_EQ(FolderNames(folder.Path()), names) << "no file is left beside them";
    }
}

// Clearing a file through a private object drops the shared one first; the
// next shared use sees the file as the private object left it.
TEST(DatafileRegistry, PrivateClearDropsTheSharedObject)
{
    DatafileFolder folder;
    CaptureOutput errors(2);  // cfams.f is new: the warnings of a missing file
    DataFile<ConsolidadoFamilias>* shared = GetDataFile<ConsolidadoFamilias>();
    for (uint16_t cashier = 1; cashier <= 3; ++cashier) {
        ConsolidadoFamilias sale{};
        sale.Fecha = 0x01022026;
        sale.Cajero = cashier;
        ASSERT_TRUE(shared->Write(sale));
    }
    unsigned generation = DatafileRegistryGeneration();

    DropSharedDatafile(FileCode<ConsolidadoFamilias>());
    EXPECT_EQ(DatafileRegistry.count(21), 0u);
    EXPECT_NE(DatafileRegistryGeneration(), generation);
    {
        DataFile<ConsolidadoFamilias> clearing;
        ASSERT_TRUE(clearing.Open("cfams.f"));
        clearing.Clear();
    }
    ConsolidadoFamilias later{};
    later.Fecha = 0x02022026;
    later.Cajero = 9;
    DataFile<ConsolidadoFamilias>* reopened = GetDataFile<ConsolidadoFamilias>();
    EXPECT_EQ(reopened->GetCount(), 0u);
    ASSERT_TRUE(reopened->Write(later));
    EXPECT_EQ(FileBytes(folder.File("cfams.f")).size(), DatafileBlockSize + sizeof later);
    DropSharedDatafile(99);  // a code without an object: nothing happens
    EXPECT_EQ(DatafileRegistry.size(), 1u);
}

namespace {

// The records of a record file by its size, and its header's count.
std::pair<uint32_t, uint32_t> CountAndRecords(const std::string& path, uint32_t recordSize)
{
    const std::string bytes = FileBytes(path);
    return {ReadLittleEndian32(bytes, 4), RecordsInFileOfSize(static_cast<uint32_t>(bytes.size()), recordSize)};
}

}  // namespace

// A program that ends through exit() with its shared files open (a fatal
// error, or the toolkit's end when the display goes) leaves each of them
// counting every record it holds: new records written one by one, staged
// ones never committed.
TEST(DatafileRegistry, FilesLeftOpenAtAnExitCountEveryRecord)
{
    DatafileFolder folder;
    for (const bool fatal : {false, true}) {
        SCOPED_TRACE(fatal ? "a fatal error" : "exit(0)");
        CloseAllDatafiles();
        for (const char* name : {"plu.f", "plu.bak", "iva.f", "iva.bak"})
            std::remove(name);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            DataFile<PLU>* plu = GetDataFile<PLU>(false);
            DataFile<IVA>* iva = GetDataFile<IVA>(false);
            IVA rate{};
            rate.Codigo = 4;
            const bool written = plu->Write(PricedArticle(1, "Uno")) && plu->Write(PricedArticle(2, "Dos")) && iva->Put(rate);
            if (!written)
                _exit(3);
            if (fatal)
                FatalError("fin");
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), fatal ? 1 : 0);
        EXPECT_EQ(CountAndRecords("plu.f", sizeof(PLU)), std::make_pair(2u, 2u));
        EXPECT_EQ(CountAndRecords("iva.f", sizeof(IVA)), std::make_pair(1u, 1u));
    }
}
