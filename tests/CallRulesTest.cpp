// The checks of the Setup API's list calls and of transfers on the simulated
// bus, with one simulated mouse.
#include "platform/posix/sim/Sim.h"
#include "tests/CallRules.h"

namespace {

class SimulatedBusRule : public ::testing::TestWithParam<callrules::Rule> {};

TEST_P(SimulatedBusRule, RefusesTheCallWithItsError)
{
    qvsim::Attach();
    callrules::Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(, SimulatedBusRule, ::testing::ValuesIn(callrules::Rules()), callrules::RuleName);

}  // namespace
