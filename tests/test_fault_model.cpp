// Data1 against a plain model, with another program writing to the same file: the short run.
// The long run is test_fault_model_long.cpp; QUENLO_FAULT_SEQUENCES sets another count.
#include <fault/Model.h>

TEST(FaultModel, RandomSequencesWithAnotherWriterAgreeWithTheModel)
{
    const int n = qEnvironmentVariableIsSet("QUENLO_FAULT_SEQUENCES") ? qEnvironmentVariableIntValue("QUENLO_FAULT_SEQUENCES") : 400;
    const int ran = fault::runModel(n, 30);
    std::printf("%d sequences of 30 steps\n", ran);
}

// Seed 35: another program deletes the current row and adds one that takes its rowid; the
// user's update of the deleted row then fails and writes nothing.
TEST(FaultModel, ARowDeletedElsewhereStaysDeletedWhenItsRowidIsGivenAgain)
{
    fault::runModel(1, 30, 35);
}
