// SPDX-License-Identifier: MIT
#include <memory>

#include "cli/options.h"
#include "cli/port_argument.h"
#include "cli/run_options.h"
#include "cli/run_reporter.h"
#include "cli/target_runner.h"
#include "cli/target_ui.h"
#include "ops/target_check.h"

namespace {

constexpr int kUsageError = 2;

TargetEnd CheckOne(const Target& target, const RunOptions& inputs, RunReporter& reporter,
                   size_t index) {
    const std::unique_ptr<CSerialPort> port = MakePort(
        inputs, [&reporter, index](const std::string& line) { reporter.Trace(index, line); },
        [&reporter] { return reporter.SecondsSinceStart(); });
    CBootloaderLink link(*port);
    TargetUi ui(reporter, index);
    ui.AskForReset(inputs.reset);
    ui.Bind(*port, link);
    LinkInputs linkInputs{target.port, inputs.wakeBaud, target.address};
    if (!ResolvePortArgument(&linkInputs, ui)) {
        return {};
    }
    const CheckOutcome outcome = CheckTarget(linkInputs, *port, link, ui);
    const TargetOutcome result = outcome.Ok()         ? TargetOutcome::Ok
                                 : ui.StopRequested() ? TargetOutcome::Interrupted
                                                      : TargetOutcome::Failed;
    return {result, outcome.woken && !outcome.jumpAcknowledged};
}

}  // namespace

int RunCheck(const RunOptions& inputs) {
    std::vector<Target> targets;
    if (!TargetsOf(inputs, &targets)) {
        return kUsageError;
    }
    RunReporter reporter(targets, RunOutputs(inputs, targets, "check"));
    RunTargets(targets, inputs.failFast, reporter,
               [&](size_t index) { return CheckOne(targets[index], inputs, reporter, index); });
    return reporter.Summary();
}
