// The printer that the web view prints a page on for the printer that the
// user set up. The web view puts every copy the user asked for into the job
// itself (as pages), also for a printer that makes copies of its own; the
// printer then made as many again of each. Printed through this one, the
// job holds the copies and the user's printer is told to make one copy of
// it: each copy is printed once, on every kind of printer. Everything else
// (the printer or the file, paper, orientation, resolution, page order,
// collation) is the user's printer's.
#pragma once

#include <QPrintEngine>
#include <QPrinter>

namespace flash {

namespace detail {
// The print engine of the user's printer, with the copies kept apart.
class TJobCopiesEngine final : public QPrintEngine {
public:
  TJobCopiesEngine(QPrintEngine* target, int copies) : target_(target), copies_(copies) {}

  void setProperty(PrintEnginePropertyKey key, const QVariant& value) override;
  QVariant property(PrintEnginePropertyKey key) const override;
  bool newPage() override { return target_->newPage(); }
  bool abort() override { return target_->abort(); }
  int metric(QPaintDevice::PaintDeviceMetric id) const override { return target_->metric(id); }
  QPrinter::PrinterState printerState() const override { return target_->printerState(); }

private:
  QPrintEngine* target_;
  int copies_;
};

struct TJobCopiesEngineHolder {
  TJobCopiesEngine engine;
};
} // namespace detail

// Lives no longer than the user's printer; the user's printer makes one
// copy from its creation on.
class TJobCopiesPrinter final : private detail::TJobCopiesEngineHolder, public QPrinter {
public:
  explicit TJobCopiesPrinter(QPrinter& target);
  TJobCopiesPrinter(const TJobCopiesPrinter&) = delete;
  TJobCopiesPrinter& operator=(const TJobCopiesPrinter&) = delete;
};

} // namespace flash
