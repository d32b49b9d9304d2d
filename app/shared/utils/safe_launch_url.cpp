/*
 * Checks that text from user data is a web link with a host before passing it to openExternally(),
 * and returns quietly otherwise.
 */
#include "app/shared/utils/safe_launch_url.h"

#include "app/shared/utils/external_open.h"
#include "app/shared/utils/log.h"

namespace orvello {

bool isOpenableWebLink(const QUrl& url)
{
    if (!url.isValid())
        return false;
    // QUrl gives the scheme in lower case, so "HTTPS://" counts too.
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    return !url.host().isEmpty();
}

QCoro::Task<> safeLaunchUrl(std::optional<QString> text)
{
    if (!text || text->trimmed().isEmpty())
        co_return;
    // Strict mode makes malformed text an invalid QUrl, which the next check turns away, instead
    // of mending it.
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    if (!isOpenableWebLink(url))
        co_return;
    if (!openExternally(url))
        qCDebug(log::ui) << "safeLaunchUrl: the desktop could not open a web link";
    co_return;
}

} // namespace orvello
