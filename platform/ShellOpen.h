// Opening a document or an address with the desktop's default application,
// as a double click in the file manager would. Nothing is run as a command
// line: the desktop decides what opens the target.
#pragma once

#include "Text.h"

#include <QUrl>

#include <functional>

namespace shellopen {

// The address that target stands for: a text with a scheme of two or more
// letters ("http://...", "mailto:...") as it is; anything else is a file
// path, taken relative to the current folder when it is not absolute ("\"
// and "/" both separate levels). Empty for an empty text.
QUrl TargetUrl(const AnsiString& target);

// Hands target to the desktop; answers whether the desktop accepted it.
// Nothing is reported to the user.
bool OpenDocument(const AnsiString& target);

// Replaces the desktop for the tests (so that no program is ever started);
// an empty hook restores the desktop.
using TOpenHook = std::function<bool(const QUrl& url)>;
void SetOpenHook(TOpenHook hook);

} // namespace shellopen
