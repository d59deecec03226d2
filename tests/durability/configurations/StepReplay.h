// A step recorded once and replayed under both models, for checks that must
// know whether the cut fell after the step's last change: from there on the
// step had said it was done, and what it did must be on the disk.
#pragma once

#include "durability/PowerCuts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace powercut {

using DoneCheck = std::function<std::string(bool done)>;

// The failures of every state of both models (Sample for a slow check).
inline size_t ReplayFailures(const std::string& step, const std::string& root, const std::function<bool()>& work,
                             const DoneCheck& check, const Sample* sample = nullptr)
{
    const Snapshot before = TakeSnapshot(root);
    std::vector<platform::DiskOperation> operations;
    if (!RecordStep(root, work, operations)) {
        LayOut(root, before.tree);
        ADD_FAILURE() << step << ": the step failed when run whole";
        return 1;
    }
    const Check checkAtCut = [&] { return check(ChoiceUnderCheck().cut == operations.size()); };
    size_t failures = 0;
    for (Model model : {Model::Ext4Ordered, Model::Posix}) {
        const Result result = sample != nullptr
                                  ? Explore(step, root, before, operations, model, checkAtCut, *sample)
                                  : Explore(step, root, before, operations, model, checkAtCut);
        failures += result.failures.size();
        // A state after the whole step that an earlier cut left as well was
        // checked there as not done: each is checked again as done.
        // A row of its own in the table.
        const Replayer replayer(root, before, operations, model);
        uint64_t random = 1;
        const std::vector<Choice> done = replayer.Explore(replayer.Cuts() - 1, random, 2);
        const RecoveriesSince since;
        size_t doneFailures = 0;
        for (const Choice& choice : done) {
            LayOut(root, replayer.Build(choice));
            const std::string what = CheckInChild(root, [&] { return check(true); });
            if (!what.empty()) {
                ++doneFailures;
                ADD_FAILURE() << step << " (" << NameOf(model) << "), done; " << choice.label << ": " << what;
            }
        }
        std::printf("POWERCUT| %-44s | %-17s | %5zu | %4zu | %5d | %6zu | %5zu | seed 1\n",
                    (step + " (done)").c_str(), NameOf(model), result.operations, result.flushes, 1,
                    done.size(), doneFailures);
        std::printf("  recoveries: %s\n", Describe(since.Ran()).c_str());
        failures += doneFailures;
    }
    LayOut(root, before.tree);
    return failures;
}

}  // namespace powercut
