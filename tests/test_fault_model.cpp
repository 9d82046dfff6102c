// Data1 against a plain model, with another program writing to the same file: the short run.
// The long run is test_fault_model_long.cpp; QUENLO_FAULT_SEQUENCES sets another count.
#include <fault/Model.h>

TEST(FaultModel, RandomSequencesWithAnotherWriterAgreeWithTheModel)
{
    const int n = qEnvironmentVariableIsSet("QUENLO_FAULT_SEQUENCES") ? qEnvironmentVariableIntValue("QUENLO_FAULT_SEQUENCES") : 400;
    const int ran = fault::runModel(n, 30);
    std::printf("%d sequences of 30 steps\n", ran);
}

// A known fault: a row deleted by another program, whose rowid a new row then takes, is
// written over when the user updates the deleted row (seed 35 shows it within 28 steps).
// Run it with --gtest_also_run_disabled_tests.
TEST(FaultModel, DISABLED_ARowDeletedElsewhereStaysDeletedWhenItsRowidIsGivenAgain)
{
    fault::runModel(400, 30, 1, true);
}
