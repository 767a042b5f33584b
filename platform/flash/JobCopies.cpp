#include "platform/flash/JobCopies.h"

#include <algorithm>

namespace flash {
namespace detail {

void TJobCopiesEngine::setProperty(PrintEnginePropertyKey key, const QVariant& value) {
  // The copies are the job's: the user's printer keeps making one.
  if (key == PPK_CopyCount || key == PPK_NumberOfCopies) return;
  target_->setProperty(key, value);
}

QVariant TJobCopiesEngine::property(PrintEnginePropertyKey key) const {
  switch (key) {
    case PPK_CopyCount:
    case PPK_NumberOfCopies: return copies_;
    case PPK_SupportsMultipleCopies: return false;  // the copies are pages of the job
    default: return target_->property(key);
  }
}

} // namespace detail

TJobCopiesPrinter::TJobCopiesPrinter(QPrinter& target)
    : detail::TJobCopiesEngineHolder{detail::TJobCopiesEngine(target.printEngine(), std::max(1, target.copyCount()))} {
  target.setCopyCount(1);
  // The pages to print are held by the printer object, not its engine.
  setPageRanges(target.pageRanges());
  setEngines(&engine, target.paintEngine());
}

} // namespace flash
