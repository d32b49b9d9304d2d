#pragma once

#include <QUrl>

#include <functional>

namespace orvello {

// The one place the app hands something to another program: a web link to
// the browser, a document to the desktop's viewer for its type. Everything
// that opens outside the app goes through here, so a test can watch it and
// nothing ever leaves a test run.
//
// False when the desktop could not open it.
bool openExternally(const QUrl& url);

// Replaces what openExternally() does; an empty opener restores the desktop
// (QDesktopServices::openUrl). Returns the opener it replaced.
using ExternalOpener = std::function<bool(const QUrl& url)>;
ExternalOpener setExternalOpener(ExternalOpener opener);

} // namespace orvello
