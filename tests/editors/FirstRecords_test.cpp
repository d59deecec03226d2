// The first records the article and department editors give an empty iva.f
// or dtos.f: written, and journalled once for every target register as any
// new record is, the department at iva.f's first rate; a file that holds
// records gets nothing; a file that refuses its first record says so.
#include "editors/uiDepartamentos.h"
#include "editors/uiPLU.h"

#include "EditorTestSupport.h"
#include "support/ReopenedFile.h"
#include "ui/uiWindow.h"

#include <cstdio>
#include <functional>

namespace {

using editortest::Boxes;
using editortest::Department;
using editortest::ForBothRegisters;
using editortest::JournalOfAllFiles;
using editortest::Rate;
using editortest::Shown;

template <class Editor>
void OpenAndClose()
{
    Editor editor;
    Shown<Editor> shown(editor);
}

class FirstRecordsTest : public editortest::EditorTest {};

// The window the editors open from, for their boxes to stand over, while it
// lives.
class MainWindow {
public:
    MainWindow() { window_.Run(false); }
    ~MainWindow() { window_.Close(); }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

private:
    uiWindow window_;
};

TEST_F(FirstRecordsTest, AnEmptyRateOrDepartmentFileGetsItsFirstRecordWrittenAndJournalledOnce)
{
    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<IVA> rates;
        std::vector<Departamento> departments;
        std::vector<IVA> ratesAfter;
        std::vector<Departamento> departmentsAfter;
        std::vector<std::string> journalled;
    };
    const std::vector<IVA> rates = {Rate(3, 10.5), Rate(5, 27)};
    const std::vector<Departamento> departments = {Department(2, "Bebidas", 5)};
    const Case cases[] = {
        {"articles, both files empty", OpenAndClose<uiPLU>, {}, {}, {Rate(0, 21)},
         {Department(1, "Departamento 1", 0)}, {"7 C 0", "5 C 1"}},
        // The department takes iva.f's first rate.
        {"articles, no department", OpenAndClose<uiPLU>, rates, {}, rates, {Department(1, "Departamento 1", 3)},
         {"5 C 1"}},
        {"articles, no rate", OpenAndClose<uiPLU>, {}, departments, {Rate(0, 21)}, departments, {"7 C 0"}},
        {"articles, both files hold records", OpenAndClose<uiPLU>, rates, departments, rates, departments, {}},
        {"departments, no rate", OpenAndClose<uiDepartamentos>, {}, {}, {Rate(0, 21)}, {}, {"7 C 0"}},
        {"departments, rates held", OpenAndClose<uiDepartamentos>, rates, {}, rates, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder caseFolder;
        WriteFileBytes("iva.f", RecordFileImage(c.rates));
        WriteFileBytes("dtos.f", RecordFileImage(c.departments));
        WriteFileBytes("plu.f", RecordFileImage<PLU>({}));
        // Opened twice: the second time the files hold their records.
        c.open();
        c.open();
        ASSERT_TRUE((FlushSharedFiles<IVA, Departamento>()));
        EXPECT_EQ(FileBytes("iva.f"), RecordFileImage(c.ratesAfter));
        EXPECT_EQ(FileBytes("dtos.f"), RecordFileImage(c.departmentsAfter));
        EXPECT_EQ(JournalOfAllFiles(), ForBothRegisters(c.journalled));
    }
}

// An empty file that cannot be written: its refusal is said, nothing is
// journalled for it, and no department is written at a rate iva.f lacks.
TEST_F(FirstRecordsTest, AFirstRecordTheFileRefusesIsSaidAndNothingIsBuiltOnIt)
{
    const std::string why = "Error de escritura)";
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* refusing;
        std::vector<IVA> ratesAfter;
        std::vector<Departamento> departmentsAfter;
        std::string said;
        std::vector<std::string> journalled;
    };
    const Case cases[] = {
        {"articles, iva.f refusing", OpenAndClose<uiPLU>, "iva.f", {}, {},
         "error: No se pudo escribir nuevo IVA: (iva.f: Error writing on \"iva.f\": " + why, {}},
        {"articles, dtos.f refusing", OpenAndClose<uiPLU>, "dtos.f", {Rate(0, 21)}, {},
         "error: No se pudo escribir nuevo departamento: (dtos.f: Error writing on \"dtos.f\": " + why,
         {"7 C 0"}},
        {"departments, iva.f refusing", OpenAndClose<uiDepartamentos>, "iva.f", {}, {},
         "error: No se pudo escribir nuevo IVA: (iva.f: Error writing on \"iva.f\": " + why, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder caseFolder;
        WriteFileBytes("iva.f", RecordFileImage<IVA>({}));
        WriteFileBytes("dtos.f", RecordFileImage<Departamento>({}));
        WriteFileBytes("plu.f", RecordFileImage<PLU>({}));
        GetDataFile<IVA>(true);
        GetDataFile<Departamento>(true);
        MainWindow main;
        Boxes boxes;
        {
            ReopenedFile unwritable(c.refusing, O_RDONLY);
            ASSERT_EQ(unwritable.Count(), 1u);
            c.open();
        }
        EXPECT_EQ(boxes.Shown(), std::vector<std::string>{c.said});
        ASSERT_TRUE((FlushSharedFiles<IVA, Departamento>()));
        EXPECT_EQ(FileBytes("iva.f"), RecordFileImage(c.ratesAfter));
        EXPECT_EQ(FileBytes("dtos.f"), RecordFileImage(c.departmentsAfter));
        EXPECT_EQ(JournalOfAllFiles(), ForBothRegisters(c.journalled));
    }
}

}  // namespace
