#include "ProgramSeams.h"

#include "platform/Dialogs.h"
#include "platform/Drives.h"

#include <cstdlib>

namespace testing_support {
namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

} // namespace

void InstallProgramSeams() {
  if (const char* log = Variable("VELMIRA_DIALOG_LOG")) {
    // Never freed: it serves to the end of the run, past every box the
    // program shows while it ends. Held here, so that it is not taken for
    // lost memory.
    static TRecordingDialogService* service = nullptr;
    service = new TRecordingDialogService(log);
    SetDialogService(service);
  }
  if (const char* mounts = Variable("VELMIRA_MOUNTS")) drives::SetMountTablePath(mounts);
  if (const char* sysfs = Variable("VELMIRA_SYSFS")) drives::SetSysfsRoot(sysfs);
}

} // namespace testing_support
