#pragma once

#include <QString>
#include <QStringView>

namespace platform::device_token {

// Where an installation keeps its push token, in its data folder.
QString pathIn(const QString& dataDirectory);

// 32 to 200 of A-Z a-z 0-9 _ -.
bool isWellFormed(const QString& text);

// 32 random bytes, Base64url without padding.
QString make();

// The well-formed token kept in `path`; empty when there is none. A
// malformed one is logged under `where` and counts as none.
QString read(const QString& path, QStringView where);

// A new token, kept in `path` (owner-only) before it is returned; throws
// "unavailable" when it cannot be kept. `what` names it in the error.
QString makeAndKeep(const QString& path, const QString& what);

} // namespace platform::device_token
