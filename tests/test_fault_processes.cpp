// Writers killed at random moments, and two writers on one file: the short runs.
// The long runs are in test_fault_processes_long.cpp; QUENLO_FAULT_KILLS and
// QUENLO_FAULT_WRITES set other counts.
#include <fault/Writers.h>

namespace {
int countOr(const char* variable, int fallback)
{
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariableIntValue(variable) : fallback;
}
} // namespace

TEST(FaultChild, Writer)
{
    if (qEnvironmentVariableIsEmpty(fault::kChildDb))
        GTEST_SKIP() << "runs only as the child of a fault test";
    fault::runWriter();
}

TEST(Crash, KilledWritersLoseNoAcknowledgedWrite) { fault::crashRun(countOr("QUENLO_FAULT_KILLS", 6)); }

TEST(Crash, KilledConsoleWritersLeaveEachTwoTableWriteWholeOrAbsent)
{
    fault::viewCrashRun(countOr("QUENLO_FAULT_KILLS", 6));
}

TEST(TwoProcesses, NeitherSeesALockErrorNorLosesAWrite) { fault::twoWriters(countOr("QUENLO_FAULT_WRITES", 200)); }
