#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

namespace platform {

// Opens web, mail and telephone links in the desktop's handler for them.
// Only http, https, mailto and tel are taken, so that a link from a document
// can never start a program or open a local file.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // True when the link is one of the four kinds and well formed.
    virtual bool canLaunch(const QUrl& url) const = 0;
    // Throws platform::ServiceError "invalid-argument" for any other link and
    // "unavailable" when the desktop has no handler or refuses it.
    virtual QCoro::Task<void> launch(QUrl url) = 0;
};

} // namespace platform
