// The simulated registers keep their record files in a folder, in the
// record-file layout the back-office itself reads and writes.
#include "LinkTestSupport.h"

#include "store/DataFile.h"
#include "store/Records.h"
#include "support/RecordStore.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

using namespace linktest;

namespace {

PLU Article(double code, double price) {
    PLU plu(code);
    std::snprintf(plu.Descripcion, sizeof plu.Descripcion, "Articulo %.0f", code);
    plu.Precio = price;
    return plu;
}

Bytes BytesOf(const PLU& plu) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(&plu);
    return Bytes(at, at + sizeof plu);
}

}  // namespace

TEST_F(RegisterLinkTest, RegisterFilesAreTheBackOfficesRecordFiles) {
    TempFolder folder;
    const std::string plu = folder.File("plu.f");
    std::set<Bytes> written;
    {
        DataFile<PLU> file;
        ASSERT_TRUE(CreateRecordFile(file, plu));
        for (double code : {30.0, 1000000.0, 7.0, 256.0}) {
            ASSERT_TRUE(file.Write(Article(code, code / 10)));
            written.insert(BytesOf(Article(code, code / 10)));
        }
    }

    // Loaded from the folder: the register sends back what the file holds.
    network.Add(3, folder.Path());
    StartRegisters({});
    std::set<Bytes> read;
    {
        CommLink link(NodeBit(3), RecordLog);
        PLU record;
        for (bool more = link.FirstRecord(11, &record, sizeof record); more;
             more = link.NextRecord(11, &record, sizeof record))
            read.insert(BytesOf(record));
        EXPECT_EQ(7, link.result[2]);

        // Changed over the line and written back at the end of the update.
        const PLU added = Article(4242, 1.5);
        const PLU gone = Article(30, 0);
        ASSERT_TRUE(link.PutRecord(11, &added, sizeof added));
        ASSERT_TRUE(link.DeleteRecord(11, &gone.Codigo, 5));
        ASSERT_TRUE(link.EndUpdate());
        written.insert(BytesOf(added));
        written.erase(BytesOf(Article(30, 3)));
    }
    EXPECT_EQ(4u, read.size());

    DataFile<PLU> file;
    ASSERT_TRUE(file.Open(plu));
    EXPECT_EQ(written.size(), file.GetCount());
    std::set<Bytes> onDisk;
    PLU record;
    while (file.ReadRecord(record))
        onDisk.insert(BytesOf(record));
    EXPECT_EQ(written, onDisk);
}

#ifdef QVX_REGISTERSIM
#include <csignal>
#include <sys/wait.h>

// The program a person runs: its switches, its device line, and the files it
// leaves behind when it is stopped.
TEST(RegisterSimProgram, AnswersOnThePrintedDeviceAndSavesOnStop) {
    TempFolder folder;
    int out[2];
    ASSERT_EQ(0, pipe(out));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::string spec = "5:" + folder.Path() + ",version=3.1,z=77";
        execl(QVX_REGISTERSIM, "qvx-registersim", spec.c_str(), "2,silent",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    ASSERT_EQ(0u, line.find("Cajas 5, 2 en /dev/")) << line;
    PointHostSettingsAt(line.substr(line.find("/dev/")));

    {
        CommLink link(NodeBit(5), RecordLog);
        unsigned major = 0, minor = 0;
        EXPECT_TRUE(link.GetVersion(major, minor));
        EXPECT_EQ(3u, major);
        EXPECT_EQ(1u, minor);
        uint32_t z = 0;
        EXPECT_TRUE(link.GetZNumber(z));
        EXPECT_EQ(77u, z);
        const PLU plu = Article(12, 3.5);
        EXPECT_TRUE(link.PutRecord(11, &plu, sizeof plu));
    }

    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));

    DataFile<PLU> file;
    ASSERT_TRUE(file.Open(folder.File("plu.f")));
    EXPECT_EQ(1u, file.GetCount());
    PLU record;
    ASSERT_TRUE(file.ReadRecord(record));
    EXPECT_EQ(BytesOf(Article(12, 3.5)), BytesOf(record));
}
#endif
