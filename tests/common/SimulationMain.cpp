// The main of the test programs that run on the simulated bus: the bus is
// chosen before anything else, so that no case of them can reach USB.
#include <gtest/gtest.h>

#include "platform/posix/sim/Sim.h"

int main(int argc, char** argv)
{
    qvsim::UseSimulation();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
