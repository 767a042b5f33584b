/*
 * Turns a text into a URL and passes it to the desktop, or to the hook when one is set. TargetUrl
 * makes the choice between address and file path; OpenDocument refuses an empty result before
 * either receiver sees it.
 */
#include "platform/ShellOpen.h"

#include "platform/Files.h"

#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>

namespace shellopen {

namespace {
TOpenHook& Hook() {
  static TOpenHook hook;
  return hook;
}
} // namespace

QUrl TargetUrl(const AnsiString& target) {
  if (target.empty()) return {};
  const QString text = text::ToQString(target);
  // A one-letter "scheme" is a drive letter of a path, not an address.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  // "C:\a.txt" does not match, since the pattern needs two characters before the colon. An address
  // that QUrl finds invalid is treated as a path below.
  if (scheme.match(text).hasMatch()) {
    QUrl url(text, QUrl::TolerantMode);
    if (url.isValid()) return url;
  }
  const std::string posix = fs1251::ToPosix(target);
  if (posix.empty()) return {};
  return QUrl::fromLocalFile(QDir::current().absoluteFilePath(QString::fromStdString(posix)));
}

bool OpenDocument(const AnsiString& target) {
  const QUrl url = TargetUrl(target);
  if (url.isEmpty()) return false;
  if (const TOpenHook& hook = Hook()) return hook(url);
  return QDesktopServices::openUrl(url);
}

void SetOpenHook(TOpenHook hook) { Hook() = std::move(hook); }

} // namespace shellopen
