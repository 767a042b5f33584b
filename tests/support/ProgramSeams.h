// The seams of a test run of the program, set from the run's environment:
// the test build of the program (tests/shell) installs them before its main
// runs; the shipped program reads none of these variables.
//   VELMIRA_DIALOG_LOG  every box is appended to that file as a line
//                       "kind<TAB>text" (UTF-8) and answered at once
//   VELMIRA_MOUNTS      the mount table read instead of /proc/self/mounts
//   VELMIRA_SYSFS       the kernel's device tree read instead of /sys
// A variable that is not set, or empty, leaves its service as it is.
#pragma once

namespace testing_support {

void InstallProgramSeams();

} // namespace testing_support
