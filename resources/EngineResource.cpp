// Registers the embedded engine resource with Qt's resource system, so that
// the program finds the pack as ":/FLASHOCX" like its other resources.
#include <QResource>

extern "C" const unsigned char velmira_engine_rcc[];

namespace {
[[maybe_unused]] const bool registered = QResource::registerResource(velmira_engine_rcc);
} // namespace
