/*
 * Passes a URL to one replaceable handler held in a function-local static, or to QDesktopServices
 * while that handler is empty.
 */
#include "app/shared/utils/external_open.h"

#include <QDesktopServices>

namespace orvello {

namespace {

ExternalOpener& currentOpener()
{
    static ExternalOpener opener;
    return opener;
}

} // namespace

bool openExternally(const QUrl& url)
{
    const ExternalOpener& opener = currentOpener();
    if (opener)
        return opener(url);
    return QDesktopServices::openUrl(url);
}

ExternalOpener setExternalOpener(ExternalOpener opener)
{
    // Handing the old opener back lets a test put it back afterwards.
    return std::exchange(currentOpener(), std::move(opener));
}

} // namespace orvello
