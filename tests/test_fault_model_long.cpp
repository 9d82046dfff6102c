// The long runs of the model tests: 100,000 random sequences over a table, 5,000 over the view.
#include <fault/Model.h>

TEST(FaultModelLong, HundredThousandSequencesAgreeWithTheModel)
{
    const int ran = fault::runModel(100000, 30, 1000001);
    std::printf("%d sequences of 30 steps\n", ran);
}

TEST(FaultModelLong, FiveThousandSequencesOnTheViewAgreeWithTheModel)
{
    const int ran = fault::runViewModel(5000, 30, 1000001);
    std::printf("%d sequences of 30 steps on the view\n", ran);
}
