// The node chooser as the user drives it: what starts ticked, what a click
// unticks in single mode, what "_Aceptar" hands back and when it refuses.
#include "link/uiChooseNodes.h"

#include "DialogTestSupport.h"

#include <functional>
#include <set>

namespace {

// Settings are only set in HostSettings in memory, which the dialog reads when it is built, so
// SetHost must come before the dialog is constructed.
class ChooseNodesTest : public dialogtest::LinkDialogTest {
protected:
    void SetHost(unsigned node, const std::string& targets)
    {
        HostSettings.SetInt("Communications", "Node", static_cast<int>(node));
        SetTargets(targets);
    }

    // Gathers the active buttons over all 32 nodes, so a test can compare whole sets of ticks.
    static std::set<unsigned> Ticked(uiChooseNodes& dialog)
    {
        std::set<unsigned> ticked;
        for (unsigned node = 1; node <= 32; ++node)
            if (dialog.Nodes().Button(node).get_active())
                ticked.insert(node);
        return ticked;
    }
};

struct StartCase {
    bool single;
    unsigned host;
    std::string targets;
    std::set<unsigned> ticked;  // at the start
    std::set<unsigned> chosen;  // by "_Aceptar" at once
};

class ChooseNodesStartTest : public ChooseNodesTest, public ::testing::WithParamInterface<StartCase> {};

// Every button but the host's is sensitive, and accepting at once hands back the starting ticks
// without the host.
TEST_P(ChooseNodesStartTest, TicksTargetsAndHandsBackTheSensitiveOnes)
{
    const StartCase& c = GetParam();
    SetHost(c.host, c.targets);
    uiChooseNodes dialog(c.single);
    EXPECT_EQ(Ticked(dialog), c.ticked);
    for (unsigned node = 1; node <= 32; ++node)
        EXPECT_EQ(dialog.Nodes().Button(node).is_sensitive(), node != c.host) << node;

    gui::Script script;
    script.Do("accept", [&]() { dialog.AcceptButton().clicked(); });
    dialog.Run(true);
    EXPECT_EQ(dialog.ChosenNodes, c.chosen);
}

// In the single-mode rows the tick lands on the lowest target other than the host: 1 from "3, 1,
// 2", and 4 from "1, 4, 9" where the host is 1.
INSTANTIATE_TEST_SUITE_P(
    Modes, ChooseNodesStartTest,
    ::testing::Values(
        StartCase{false, 32, "1, 2, 3", {1, 2, 3}, {1, 2, 3}},
        // The host node may be a target: ticked, but never chosen.
        StartCase{false, 2, "1, 2, 3", {1, 2, 3}, {1, 3}},
        // Single mode: only the register the caller would take.
        StartCase{true, 32, "3, 1, 2", {1}, {1}},
        StartCase{true, 1, "1, 4, 9", {4}, {4}}));

// In single mode a click moves the one tick to the clicked node, and clicking that node again
// leaves none. Accepting with none is refused by an error box and the dialog stays open, with
// nothing chosen.
TEST_F(ChooseNodesTest, SingleModeKeepsOneTickAndNeedsOne)
{
    SetHost(32, "1, 2, 3");
    uiChooseNodes dialog(true);
    gui::SeenBox refused;
    gui::Script script;
    script.Do("tick 5", [&]() { dialog.Nodes().Button(5).clicked(); })
        .Do("check that 5 alone is ticked", [&]() { EXPECT_EQ(Ticked(dialog), std::set<unsigned>({5})); })
        .Do("tick 7", [&]() { dialog.Nodes().Button(7).clicked(); })
        .Do("check that 7 alone is ticked", [&]() { EXPECT_EQ(Ticked(dialog), std::set<unsigned>({7})); })
        .Do("untick 7", [&]() { dialog.Nodes().Button(7).clicked(); })
        .Do("accept with none ticked", [&]() { dialog.AcceptButton().clicked(); });
    gui::AnswerNextBox(script, Gtk::RESPONSE_OK, &refused);
    // Runs once no message box is open, after the refusal has been answered, to show the dialog
    // still takes input.
    script.When(
        "the dialog to be open again", [&]() { return gui::OpenMessageBox() == nullptr; },
        [&]() {
            EXPECT_TRUE(dialog.ChosenNodes.empty());
            dialog.Nodes().Button(9).clicked();
            dialog.AcceptButton().clicked();
        });
    dialog.Run(true);
    EXPECT_EQ(refused.type, Gtk::MESSAGE_ERROR);
    EXPECT_EQ(refused.text, "Ha de seleccionarse al menos un nodo");
    EXPECT_EQ(dialog.ChosenNodes, std::set<unsigned>({9}));
}

// Node 2 starts ticked from the targets; the two clicks add 5 and 31 to it.
TEST_F(ChooseNodesTest, MultipleModeTakesEveryTickedRegister)
{
    SetHost(32, "2");
    uiChooseNodes dialog(false);
    gui::Script script;
    script.Do("tick 5 and 31", [&]() {
              dialog.Nodes().Button(5).clicked();
              dialog.Nodes().Button(31).clicked();
          })
        .Do("accept", [&]() { dialog.AcceptButton().clicked(); });
    dialog.Run(true);
    EXPECT_EQ(dialog.ChosenNodes, std::set<unsigned>({2, 5, 31}));
}

// Cancelling, also after a refused attempt, hands back nothing.
TEST_F(ChooseNodesTest, CancelHandsBackNothing)
{
    // With no targets nothing starts ticked in either mode, so the first accept is always refused,
    // and the tick made before cancelling must not be handed back.
    for (bool single : {false, true}) {
        SCOPED_TRACE(single);
        SetHost(32, "");
        uiChooseNodes dialog(single);
        gui::SeenBox refused;
        gui::Script script;
        script.Do("accept with none ticked", [&]() { dialog.AcceptButton().clicked(); });
        gui::AnswerNextBox(script, Gtk::RESPONSE_OK, &refused);
        script.When(
            "the box to close", [&]() { return gui::OpenMessageBox() == nullptr; },
            [&]() {
                dialog.Nodes().Button(3).clicked();
                dialog.CancelButton().clicked();
            });
        dialog.Run(true);
        EXPECT_EQ(refused.text, "Ha de seleccionarse al menos un nodo");
        EXPECT_TRUE(dialog.ChosenNodes.empty());
    }
}

// The buttons fill a grid four wide: node n sits in row (n-1)/4 and column (n-1)%4, so node 5
// starts row 1 and node 32 ends row 7 in column 3.
TEST_F(ChooseNodesTest, ButtonsStandInRowsOfFour)
{
    uiChooseNodes dialog(false);
    EXPECT_EQ(dialog.get_title(), "Selección de Nodos");
    for (unsigned node : {1u, 4u, 5u, 29u, 32u}) {
        Gtk::CheckButton& button = dialog.Nodes().Button(node);
        EXPECT_EQ(NodeButtonTable::NodeOf(button), node);
        EXPECT_EQ(button.get_label(), std::to_string(node));
        const unsigned row = (node - 1) / 4, column = (node - 1) % 4;
        // The 99s stay if the child properties cannot be read, so that a failed read does not pass
        // as row or column 0.
        guint top = 99, left = 99;
        gtk_container_child_get(GTK_CONTAINER(dialog.Nodes().gobj()), GTK_WIDGET(button.gobj()), "top-attach",
                                &top, "left-attach", &left, nullptr);
        EXPECT_EQ(top, row) << node;
        EXPECT_EQ(left, column) << node;
    }
}

// The window is wide enough for its title beside a title bar's buttons.
TEST_F(ChooseNodesTest, OpensWideEnoughForItsTitle)
{
    SetHost(32, "1");
    uiChooseNodes dialog(true);
    // Run(false) returns at once, and the width is only measured once the window has been shown.
    dialog.Run(false);
    gui::WaitUntilShown(dialog);
    EXPECT_GE(dialog.get_width(), gui::BoldTitleWidth(dialog) + 100);
    dialog.Close();
}

}  // namespace
