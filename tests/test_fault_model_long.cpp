// The long runs of the model tests: 100,000 random sequences over a table, 10,000 over the view.
#include <fault/Model.h>

TEST(FaultModelLong, HundredThousandSequencesAgreeWithTheModel)
{
    const int ran = fault::runModel(100000, 30, 1000001);
    std::printf("%d sequences of 30 steps\n", ran);
}

TEST(FaultModelLong, TenThousandSequencesOnTheViewAgreeWithTheModel)
{
    const int ran = fault::runViewModel(10000, 30, 1000001);
    std::printf("%d sequences of 30 steps on the view\n", ran);
}
