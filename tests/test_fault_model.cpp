// Data1 against a plain model, with another program writing to the same file: the short run.
// The long run is test_fault_model_long.cpp; QUENLO_FAULT_SEQUENCES sets another count.
#include <fault/Model.h>

namespace {
int sequencesOr(int n)
{
    return qEnvironmentVariableIsSet("QUENLO_FAULT_SEQUENCES") ? qEnvironmentVariableIntValue("QUENLO_FAULT_SEQUENCES") : n;
}
} // namespace

TEST(FaultModel, RandomSequencesWithAnotherWriterAgreeWithTheModel)
{
    const int ran = fault::runModel(sequencesOr(400), 30);
    std::printf("%d sequences of 30 steps\n", ran);
}

// Seed 35: another program deletes the current row and adds one that takes its rowid; the
// user's update of the deleted row then fails and writes nothing.
TEST(FaultModel, ARowDeletedElsewhereStaysDeletedWhenItsRowidIsGivenAgain)
{
    fault::runModel(1, 30, 35);
}

// The joined view, its rows deleted and added through editors and by another process.
TEST(FaultModel, RandomSequencesOnTheViewAgreeWithTheModel)
{
    const int ran = fault::runViewModel(sequencesOr(150), 30);
    std::printf("%d sequences of 30 steps on the view\n", ran);
}
