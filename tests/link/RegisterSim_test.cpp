// The simulated registers keep their record files in a folder, in the
// record-file layout the back-office itself reads and writes.
#include "LinkTestSupport.h"

#include "store/DataFile.h"
#include "store/Records.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

using namespace linktest;

namespace {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/qvx-registersim-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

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
    const std::string plu = folder.path + "/plu.f";
    std::set<Bytes> written;
    {
        DataFile<PLU> file;
        ASSERT_TRUE(file.Create(plu, PLU::Schema, sizeof PLU::Schema / sizeof PLU::Schema[0]));
        for (double code : {30.0, 1000000.0, 7.0, 256.0}) {
            ASSERT_TRUE(file.Write(Article(code, code / 10)));
            written.insert(BytesOf(Article(code, code / 10)));
        }
    }

    // Loaded from the folder: the register sends back what the file holds.
    network.Add(3, folder.path);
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
