// The fiscal-controller settings on a real prefs.f: what the form shows, the
// question for limits away from their defaults, the reminder of the next Z,
// the texts stored and journalled, and "Cancelar".
#include "programming/uiFiscalConfig.h"

#include "ProgrammingTestSupport.h"

namespace {

using programmingtest::ProgrammingTest;

const char* const Question =
    "Los l\xC3\xADmites para documentos A/BC/Tique est\xC3\xA1n dictados por reglamentaci\xC3\xB3n de AFIP.\n"
    "Est\xC3\xA1 seguro que desea cambiarlos?";
const char* const Reminder = "Estos cambios no tendr\xC3\xA1n efecto hasta la pr\xC3\xB3xima Z";

std::string FiscalValuesShown(uiFiscalConfig& form)
{
    char text[160];
    std::snprintf(text, sizeof text, "con %.2f sin %.2f C %.2f vuelto %d leyendas %d reimpresion %d",
                  form.WithCustomerDataSpin().get_value(), form.WithoutCustomerDataSpin().get_value(),
                  form.FinalConsumerSpin().get_value(), form.PrintChangeButton().get_active(),
                  form.PrintLegendsButton().get_active(), form.ReprintButton().get_active());
    return text;
}

class FiscalConfigTest : public ProgrammingTest {
protected:
    // Changes the form, presses "Aceptar" and answers each box in turn (a
    // question with Yes, the reminder with OK), after which the form has
    // closed; what the boxes said is kept.
    void AcceptAnswering(uiFiscalConfig& form, const std::function<void()>& change,
                         const std::vector<int>& answers)
    {
        seen.assign(answers.size(), gui::SeenBox());
        RunWith(form, [&](gui::Script& script) {
            script.Do("change the form", change);
            script.Do("press Aceptar", [&] { form.AcceptButton().clicked(); });
            for (size_t i = 0; i < answers.size(); ++i)
                gui::AnswerNextBox(script, answers[i], &seen[i]);
        });
    }

    std::vector<std::string> SeenTexts() const
    {
        std::vector<std::string> texts;
        for (const gui::SeenBox& box : seen)
            texts.push_back(box.text);
        return texts;
    }

    std::vector<gui::SeenBox> seen;
};

}  // namespace

// Nothing stored: the defaults, no question, the six records in their
// texts, then the reminder.
TEST_F(FiscalConfigTest, DefaultsAreStoredWithoutAQuestion)
{
    uiFiscalConfig form;
    EXPECT_EQ(FiscalValuesShown(form), "con 5000.00 sin 1000.00 C 1000.00 vuelto 1 leyendas 1 reimpresion 1");
    AcceptAnswering(form, [] {}, {Gtk::RESPONSE_OK});
    EXPECT_EQ(SeenTexts(), std::vector<std::string>{Reminder});
    EXPECT_EQ(seen[0].type, Gtk::MESSAGE_WARNING);

    const struct {
        int variable;
        std::string stored;
    } expected[] = {{1, "5000.00"}, {0, "1000.00"}, {2, "1000.00"}, {4, "S\xA1"}, {5, "S\xA1"}, {6, "S\xA1"}};
    std::vector<std::string> keys;
    for (const auto& e : expected) {
        EXPECT_EQ(PreferenceValueBytes(5, e.variable), PaddedValue(e.stored)) << e.variable;
        keys.push_back(PrefKey(5, e.variable));
    }
    EXPECT_EQ(JournalEntries(2), PrefEntries(keys));
}

TEST_F(FiscalConfigTest, ALimitAwayFromItsDefaultIsConfirmedFirst)
{
    WriteFileBytes("prefs.f", PrefsFile({Pref(5, 0, "1000.00"), Pref(5, 1, "5000.00"), Pref(5, 2, "1000.00"),
                                         Pref(5, 4, "S\xA1"), Pref(5, 5, "S\xA1"), Pref(5, 6, "S\xA1")}));
    const std::string prefs = FileBytes("prefs.f");
    const std::string journal = FileBytes("updates.f");

    // "No": nothing stored, the form stays open as edited.
    uiFiscalConfig form;
    double shownAfterNo = 0;
    gui::SeenBox question;
    RunWith(form, [&](gui::Script& script) {
        script.Do("raise a limit by a cent", [&] {
            form.WithoutCustomerDataSpin().set_value(1000.01);
            form.AcceptButton().clicked();
        });
        gui::AnswerNextBox(script, Gtk::RESPONSE_NO, &question);
        script.When("the question is gone", [] { return gui::OpenMessageBox() == nullptr; }, [&] {
            EXPECT_TRUE(form.get_visible());
            shownAfterNo = form.WithoutCustomerDataSpin().get_value();
            form.CancelButton().clicked();
        });
    });
    EXPECT_EQ(question.text, Question);
    EXPECT_DOUBLE_EQ(shownAfterNo, 1000.01);
    EXPECT_EQ(FileBytes("prefs.f"), prefs);
    EXPECT_EQ(FileBytes("updates.f"), journal);

    // Yes: only that limit is stored and journalled.
    uiFiscalConfig again;
    AcceptAnswering(again, [&] { again.WithoutCustomerDataSpin().set_value(1000.01); },
                    {Gtk::RESPONSE_YES, Gtk::RESPONSE_OK});
    EXPECT_EQ(SeenTexts(), (std::vector<std::string>{Question, Reminder}));
    EXPECT_EQ(StoredPreference(5, 0), "1000.01");
    EXPECT_EQ(JournalEntries(2), PrefEntries({PrefKey(5, 0)}));
}

// Limits stored away from their defaults make every accept ask, also when
// nothing changed; what is unchanged is not journalled again. A stored limit
// with more decimals is shown and stored rounded to two.
TEST_F(FiscalConfigTest, StoredLimitsAwayFromTheDefaultsAskEveryTime)
{
    WriteFileBytes("prefs.f", PrefsFile({Pref(5, 0, "1234.567"), Pref(5, 1, "5000.00"), Pref(5, 2, "1000.00"),
                                         Pref(5, 4, "No"), Pref(5, 5, "S\xA1"), Pref(5, 6, "No")}));
    uiFiscalConfig form;
    EXPECT_EQ(FiscalValuesShown(form), "con 5000.00 sin 1234.57 C 1000.00 vuelto 0 leyendas 1 reimpresion 0");
    AcceptAnswering(form, [] {}, {Gtk::RESPONSE_YES, Gtk::RESPONSE_OK});
    EXPECT_EQ(SeenTexts(), (std::vector<std::string>{Question, Reminder}));
    EXPECT_EQ(StoredPreference(5, 0), "1234.57");
    EXPECT_EQ(JournalEntries(2), PrefEntries({PrefKey(5, 0)}));
}

// With the limits at their defaults, the options alone never ask.
TEST_F(FiscalConfigTest, OptionsAloneNeverAsk)
{
    uiFiscalConfig form;
    AcceptAnswering(form, [&] {
        form.PrintChangeButton().set_active(false);
        form.ReprintButton().set_active(false);
    }, {Gtk::RESPONSE_OK});
    EXPECT_EQ(SeenTexts(), std::vector<std::string>{Reminder});
    EXPECT_EQ(StoredPreference(5, 4), "No");
    EXPECT_EQ(StoredPreference(5, 5), "S\xA1");
    EXPECT_EQ(StoredPreference(5, 6), "No");
}

TEST_F(FiscalConfigTest, CancelStoresNothing)
{
    WriteFileBytes("prefs.f", PrefsFile({Pref(5, 2, "1000.00"), Pref(5, 5, "S\xA1")}));
    const std::string prefs = FileBytes("prefs.f");
    const std::string journal = FileBytes("updates.f");
    uiFiscalConfig form;
    RunWith(form, [&](gui::Script& script) {
        script.Do("change and cancel", [&] {
            form.FinalConsumerSpin().set_value(2500);
            form.PrintLegendsButton().set_active(false);
            form.CancelButton().clicked();
        });
    });
    EXPECT_EQ(FileBytes("prefs.f"), prefs);
    EXPECT_EQ(FileBytes("updates.f"), journal);
}
