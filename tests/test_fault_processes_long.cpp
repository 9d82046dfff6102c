// The long runs of the process fault harnesses: 200 kills, and two writers of 4,000 writes each.
#include <fault/Writers.h>

TEST(FaultChild, Writer)
{
    if (qEnvironmentVariableIsEmpty(fault::kChildDb))
        GTEST_SKIP() << "runs only as the child of a fault test";
    fault::runWriter();
}

TEST(CrashLong, TwoHundredKillsLoseNoAcknowledgedWrite) { fault::crashRun(200); }

TEST(CrashLong, KilledConsoleWritersLeaveEachTwoTableWriteWholeOrAbsent) { fault::viewCrashRun(200); }

TEST(TwoProcessesLong, FourThousandWritesEachWithoutALockErrorOrALoss) { fault::twoWriters(4000); }
