// What the forms of the records behind a register key share, form by form:
// "Cancelar" and the window's close button write nothing; a write the file
// refuses says why, keeps the form open and journals nothing; a journal that
// refuses the entry is said, the record staying written; a record that
// stands in its file but cannot be read is said at opening and is not
// written over.
#include "ProgrammingTestSupport.h"
#include "programming/uiDepartamento.h"
#include "programming/uiKey.h"
#include "programming/uiPago.h"
#include "programming/uiRecDesc.h"
#include "support/ReopenedFile.h"

#include <memory>

namespace {

using editortest::Boxes;
using programmingtest::ProgrammingTest;

struct FormCase {
    const char* name;
    const char* file;
    std::function<std::unique_ptr<uiForm>()> make;
    // Changes what the form shows, so that accepting would write something.
    std::function<void(uiForm&)> edit;
    // The refused write's message, up to the file's own words.
    std::string refused;
    // The message of a record that cannot be read; "" when the form is not
    // given a number.
    std::string unreadable;
};

template <class Form>
Form& As(uiForm& form)
{
    return dynamic_cast<Form&>(form);
}

KeyPrg KeyA()
{
    KeyPrg key{};
    key.Physical = 0x41;
    key.Token = 9;
    return key;
}

const FormCase Forms[] = {
    {"payment medium", "pagos.f", [] { return std::unique_ptr<uiForm>(new uiPago(3)); },
     [](uiForm& f) { As<uiPago>(f).DescriptionEntry().set_text("Cheque"); },
     "error: No se pudo escribir pago: (pagos.f: ", "error: No se pudo leer pago 3: (pagos.f: "},
    {"department", "dtos.f", [] { return std::unique_ptr<uiForm>(new uiDepartamento(3)); },
     [](uiForm& f) { As<uiDepartamento>(f).DescriptionEntry().set_text("Bazar"); },
     "error: No se pudo escribir departamento: (dtos.f: ", "error: No se pudo leer departamento 3: (dtos.f: "},
    {"surcharge or discount", "recdesc.f", [] { return std::unique_ptr<uiForm>(new uiRecDesc(3)); },
     [](uiForm& f) { As<uiRecDesc>(f).DiscountButton().set_active(true); },
     "error: No se pudo escribir Recargo/Descuento: (recdesc.f: ",
     "error: No se pudo leer Recargo/Descuento 3: (recdesc.f: "},
    {"key", "keyboard.f", [] { return std::unique_ptr<uiForm>(new uiKey(KeyA())); },
     [](uiForm& f) { As<uiKey>(f).SupervisorButton().set_active(true); },
     "error: No se pudo escribir tecla: (keyboard.f: ", ""},
};

class RecordFormsTest : public ProgrammingTest {
protected:
    void SetUp() override
    {
        ProgrammingTest::SetUp();
        programmingtest::WriteKeyRecords();
        WriteRecords<KeyPrg>({KeyA()});
        // Every file the forms use, open before they are, as the key
        // dialog has them.
        GetDataFile<Pago>(false);
        GetDataFile<Departamento>(false);
        GetDataFile<IVA>(false);
        GetDataFile<RecargoDescuento>(false);
        GetDataFile<KeyPrg>(false);
        Updates().Summary();
    }

    std::map<std::string, std::string> RecordFiles()
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : FolderNames(folder.Path()))
            if (name.size() > 2 && name.compare(name.size() - 2, 2, ".f") == 0)
                files[name] = folder.Read(name);
        return files;
    }

    // The master files, byte for byte: updates.f, whose entries a refused
    // write takes back, is compared by its entries (Journal).
    std::map<std::string, std::string> MasterFiles()
    {
        std::map<std::string, std::string> files = RecordFiles();
        files.erase("updates.f");
        return files;
    }
};

}  // namespace

TEST_F(RecordFormsTest, CancelarAndTheCloseButtonWriteNothing)
{
    const std::map<std::string, std::string> before = RecordFiles();
    for (const FormCase& c : Forms)
        for (bool closeButton : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (closeButton ? ", close button" : ", Cancelar"));
            std::unique_ptr<uiForm> form = c.make();
            RunWith(*form, [&](gui::Script& script) {
                script.Do("change the form, then leave it", [&] {
                    c.edit(*form);
                    if (closeButton)
                        gui::CloseFromWindowManager(*form);
                    else
                        form->CancelButton().clicked();
                });
            });
        }
    EXPECT_EQ(RecordFiles(), before);
    EXPECT_TRUE(Journal().empty());
}

// The write is refused while the file is read-only: the Part's message with
// the file's own words, the form open with what it shows, nothing written
// or left in the journal; once the file can be written again the same form
// stores it.
TEST_F(RecordFormsTest, ARefusedWriteKeepsTheFormOpenAndJournalsNothing)
{
    for (const FormCase& c : Forms) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> before = RecordFiles(), masters = MasterFiles();
        std::unique_ptr<uiForm> form = c.make();
        Boxes boxes;
        RunWith(*form, [&](gui::Script& script) {
            script.Do("accept while the file cannot be written", [&] {
                c.edit(*form);
                ReopenedFile unwritable(c.file, O_RDONLY);
                ASSERT_EQ(unwritable.Count(), 1u);
                form->AcceptButton().clicked();
            });
            script.Do("see the form still open, then leave it", [&] {
                EXPECT_TRUE(WindowStack.Contains(form.get()));
                EXPECT_TRUE(form->get_visible());
                ASSERT_EQ(boxes.Shown().size(), 1u);
                EXPECT_EQ(boxes.Shown()[0].rfind(c.refused, 0), 0u) << boxes.Shown()[0];
                EXPECT_NE(boxes.Shown()[0].find("Error de escritura)"), std::string::npos) << boxes.Shown()[0];
                EXPECT_EQ(MasterFiles(), masters);
                EXPECT_TRUE(Journal().empty());
                form->AcceptButton().clicked();
            });
        });
        EXPECT_NE(folder.Read(c.file), before.at(c.file));
        EXPECT_EQ(Journal().size(), 2u);
        CloseAllDatafiles();
        for (const auto& [name, bytes] : before)
            folder.Write(name, bytes);
    }
}

TEST_F(RecordFormsTest, AJournalThatRefusesTheEntryIsSaidAndTheRecordStaysWritten)
{
    for (const FormCase& c : Forms) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> before = RecordFiles();
        std::unique_ptr<uiForm> form = c.make();
        Boxes boxes;
        RunWith(*form, [&](gui::Script& script) {
            script.Do("accept while updates.f cannot be written", [&] {
                c.edit(*form);
                ReopenedFile unwritable("updates.f", O_RDONLY);
                ASSERT_EQ(unwritable.Count(), 1u);
                form->AcceptButton().clicked();
            });
        });
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].rfind("error: No se pudo anotar el cambio de ", 0), 0u) << boxes.Shown()[0];
        EXPECT_NE(boxes.Shown()[0].find(" para las cajas: (updates.f: "), std::string::npos) << boxes.Shown()[0];
        EXPECT_NE(folder.Read(c.file), before.at(c.file));
        EXPECT_EQ(folder.Read("updates.f"), before.at("updates.f"));
        CloseAllDatafiles();
        for (const auto& [name, bytes] : before)
            folder.Write(name, bytes);
    }
}

TEST_F(RecordFormsTest, ARecordThatCannotBeReadIsNotWrittenOver)
{
    uiWindow parent;
    parent.Run(false);
    for (const FormCase& c : Forms) {
        if (c.unreadable.empty())
            continue;
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> before = RecordFiles();
        Boxes boxes;
        std::unique_ptr<uiForm> form;
        {
            ReopenedFile unreadable(c.file, O_WRONLY);
            ASSERT_EQ(unreadable.Count(), 1u);
            form = c.make();
        }
        gui::RunUntil([&] { return boxes.Shown().size() == 1; }, "the message");
        EXPECT_EQ(boxes.Shown()[0].rfind(c.unreadable, 0), 0u) << boxes.Shown()[0];
        EXPECT_FALSE(form->AcceptButton().get_sensitive());
        RunWith(*form, [&](gui::Script& script) {
            script.Do("try to accept, then leave", [&] {
                form->AcceptButton().clicked();
                form->CancelButton().clicked();
            });
        });
        EXPECT_EQ(RecordFiles(), before);
        EXPECT_TRUE(Journal().empty());
    }
    parent.Close();
}
