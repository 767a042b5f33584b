// The test build of the program: the shipped program's main with the test
// seams of ProgramSeams.h, set from the run's environment before main runs.
#include "ProgramSeams.h"

namespace {

const bool kSeamsInstalled = (testing_support::InstallProgramSeams(), true);

} // namespace
