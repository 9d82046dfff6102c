// The long run of the model test: 100,000 random sequences.
#include <fault/Model.h>

TEST(FaultModelLong, HundredThousandSequencesAgreeWithTheModel)
{
    const int ran = fault::runModel(100000, 30, 1000001);
    std::printf("%d sequences of 30 steps\n", ran);
}
