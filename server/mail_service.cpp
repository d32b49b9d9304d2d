#include "server/mail_service.h"

#include <QUrl>

namespace orvello::server {

MailService::MailService(std::shared_ptr<docstore::DocumentStore> store, platform::SmtpSettings settings, QString dataDirectory)
    : settings_(settings)
    , worker_(std::move(store), std::move(settings), std::move(dataDirectory))
{
}

void MailService::start() { worker_.start(); }

void MailService::stop() { worker_.stop(); }

QString MailService::destination() const
{
    if (!settings_.isConfigured())
        return worker_.outboxDirectory();
    return QUrl(settings_.url).toString(QUrl::RemoveUserInfo);
}

} // namespace orvello::server
