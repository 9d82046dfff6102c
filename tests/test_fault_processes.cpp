// Writers killed at random moments, and two writers on one file: the short runs.
// The long runs are in test_fault_processes_long.cpp; QUENLO_FAULT_KILLS and
// QUENLO_FAULT_WRITES set other counts.
#include <fault/Writers.h>

TEST(FaultChild, Writer)
{
    if (qEnvironmentVariableIsEmpty(fault::kChildDb))
        GTEST_SKIP() << "runs only as the child of a fault test";
    fault::runWriter();
}

TEST(Crash, KilledWritersLoseNoAcknowledgedWrite)
{
    fault::crashRun(qEnvironmentVariableIsSet("QUENLO_FAULT_KILLS") ? qEnvironmentVariableIntValue("QUENLO_FAULT_KILLS") : 6);
}

TEST(TwoProcesses, NeitherSeesALockErrorNorLosesAWrite)
{
    fault::twoWriters(qEnvironmentVariableIsSet("QUENLO_FAULT_WRITES") ? qEnvironmentVariableIntValue("QUENLO_FAULT_WRITES") : 200);
}
