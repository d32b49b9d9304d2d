/*
 * Checks that a link may go to the desktop, then hands it over through a replaceable opener.
 * launch() applies canLaunch() itself, so a caller need not ask first.
 */
#include "platform/links/local/desktop_url_launcher.h"

#include "platform/core/service_error.h"

#include <QDesktopServices>

namespace platform {

DesktopUrlLauncher::DesktopUrlLauncher(Opener opener)
    : opener_(std::move(opener))
{
    // Calling an empty std::function would throw std::bad_function_call in launch(), so it is
    // replaced here.
    if (!opener_)
        opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool DesktopUrlLauncher::canLaunch(const QUrl& url) const
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // These have no host; the address or number is the path, so a bare "mailto:" is refused.
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return !url.path().isEmpty();
    return false;
}

QCoro::Task<void> DesktopUrlLauncher::launch(QUrl url)
{
    if (!canLaunch(url))
        throw ServiceError(QStringLiteral("invalid-argument"),
                           QStringLiteral("not a web, mail or telephone link: %1").arg(url.toDisplayString()));
    if (!opener_(url))
        throw ServiceError(QStringLiteral("unavailable"),
                           QStringLiteral("the desktop could not open %1").arg(url.toDisplayString()));
    co_return;
}

} // namespace platform
