// Test main for tests that need the application object and a display.
#include "platform/flash/FlashPlayer.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>

namespace {

// Under the leak checker, keep the software OpenGL driver loaded to the end.
// The driver holds some of its allocations in its own globals; when the
// display's closing unloads it before the leak report, they look lost.
void KeepOpenGLDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  for (const char* driver : {"swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    if (dlopen(driver, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL)) break;
#endif
}

} // namespace

int main(int argc, char** argv) {
  // Listing the tests (as the build does to register them) needs no display.
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
  std::unique_ptr<QApplication> app;
  if (!listing) {
    KeepOpenGLDriverLoaded();
    // The web engine's views ask for the accessibility bus; on a virtual
    // desktop without a session bus that would start (fork) a bus of its
    // own, which can hang under the sanitizers. No bus here: it fails at once.
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    flash::PrepareApplication();
    app = std::make_unique<QApplication>(argc, argv);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
