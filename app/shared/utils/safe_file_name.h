#pragma once

#include <QString>

namespace orvello {

// A name that can only ever name a file in the folder it is written to,
// built from a list's, a document's or a person's text: every character but
// letters, digits, blanks, "-", "_" and "." becomes "_", the ends are
// trimmed and leading dots dropped (a dot file is hidden, and "." and ".."
// name folders). `fallback` when nothing is left.
QString safeFileBaseName(const QString& text, const QString& fallback);

} // namespace orvello
