/*
 * Decides which `mail` documents a commit may create, and wraps the worker that delivers them. A
 * commit goes through admit(), which runs check() on each new message, reads the send times stored
 * for the account and gives back a write with the updated list. Nothing is stored here: the caller
 * has to commit that write together with the messages, on the version it expects, or the hourly
 * limit would count nothing. The rules come from the settings file and the SMTP sender.
 */
#include "server/mail_service.h"

#include "platform/core/local/local_app_core.h"
#include "platform/core/service_error.h"
#include "platform/docstore/errors.h"
#include "platform/mail/local/mail_message.h"

#include <QUrl>

namespace orvello::server {

namespace {

using docstore::Map;
using docstore::Value;

// The count of an account's messages: the times of those added in the last
// hour. Under _server, which no client reads or writes.
QString countPath(const QString& uid) { return QStringLiteral("_server/mail/senders/") + uid; }

// Only documents directly in the collection count: "mail/a" is a message, "mail/a/parts/b" has
// four segments and is not.
bool isMessagePath(const QString& path)
{
    const QStringList segments = path.split(u'/');
    return segments.size() == 2 && segments.at(0) == u"mail";
}

docstore::StoreError refused(const QString& why) { return {QStringLiteral("permission-denied"), why}; }

// A missing field and one that is not a string both read as empty text, so callers need no type
// check of their own.
QString textAt(const Map& data, const char* key)
{
    const auto it = data.find(QLatin1String(key));
    return it != data.end() && it->second.isString() ? it->second.toString() : QString();
}

} // namespace

MailRules MailRules::fromSettings(const QString& dataDirectory, const platform::SmtpSettings& smtp)
{
    const platform::LocalAppCore settingsFile(dataDirectory, QString(), QString());
    MailRules rules;
    // A setting that is missing or only spaces keeps the fallback, here the default already in
    // `rules`.
    const auto text = [&](const char* key, const QString& fallback) {
        const QString value = settingsFile.setting(QString::fromLatin1(key)).toString().trimmed();
        return value.isEmpty() ? fallback : value;
    };
    try {
        rules.addresses.senderAddress = platform::parseMailAddress(smtp.from).address;
    } catch (const platform::ServiceError&) {
        // The worker refuses to send with it anyway; the app's messages
        // then name a sender the server does not have.
    }
    rules.addresses.supportAddress = text(platform::MailAddresses::kSupportAddressKey, rules.addresses.supportAddress);
    rules.addresses.webAddress = text(platform::MailAddresses::kWebAddressKey, rules.addresses.webAddress);
    bool ok = false;
    const int limit = settingsFile.setting(QString::fromLatin1(kHourlyLimitKey)).toInt(&ok);
    // Zero is a valid limit and refuses every new message; a negative or unreadable value leaves
    // the default of 50.
    if (ok && limit >= 0)
        rules.hourlyLimit = limit;
    return rules;
}

// settings_ takes its copy before the worker is given the moved original. This relies on settings_
// being declared before worker_ in the class, since members are initialised in the order of their
// declaration.
MailService::MailService(std::shared_ptr<docstore::DocumentStore> store, platform::SmtpSettings settings, QString dataDirectory,
    MailRules rules, std::function<QDateTime()> clock)
    : settings_(settings)
    , worker_(std::move(store), std::move(settings), std::move(dataDirectory))
    , gate_(std::move(rules), std::move(clock))
{
}

// An empty clock is replaced here, so admit() can call clock_ without testing it.
MailGate::MailGate(MailRules rules, std::function<QDateTime()> clock)
    : rules_(std::move(rules))
    , clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
{
}

void MailService::start() { worker_.start(); }

void MailService::stop() { worker_.stop(); }

QString MailService::destination() const
{
    if (!settings_.isConfigured())
        return worker_.outboxDirectory();
    // The URL may carry a user name and password, which must not reach the log.
    return QUrl(settings_.url).toString(QUrl::RemoveUserInfo);
}

void MailGate::check(const Map& message) const
{
    const auto to = message.find(QStringLiteral("to"));
    // Stays null unless `to` is an array of exactly one element, so a plain string or a list of
    // two is refused below.
    const Value* recipient = to != message.end() && to->second.isArray() && to->second.toArray().size() == 1
        ? &to->second.toArray().front()
        : nullptr;
    if (!recipient || !recipient->isString())
        throw refused(QStringLiteral("An e-mail goes to exactly one recipient."));
    try {
        platform::parseMailAddress(recipient->toString());
    } catch (const platform::ServiceError& e) {
        // Several addresses in one, say: refused here rather than left for
        // the worker to fail.
        throw docstore::StoreError::invalidArgument(QStringLiteral("An e-mail goes to exactly one recipient: ") + e.message());
    }
    // `from` may be left out. Once present it must equal the server's sender exactly, and a value
    // that is not a string is compared as empty text.
    if (message.count(QStringLiteral("from")) && textAt(message, "from") != platform::MailTemplates::sender(rules_.addresses))
        throw refused(QStringLiteral("E-mail is sent from %1 only.").arg(platform::MailTemplates::sender(rules_.addresses)));
    const auto body = message.find(QStringLiteral("message"));
    const Map none;
    const Map& content = body != message.end() && body->second.isMap() ? body->second.toMap() : none;
    // The recipient and the configured addresses take part in the match, so rules_.addresses must
    // be what the app renders its messages with. Anything not recognised counts as the account's
    // own message and needs a reply address.
    if (platform::MailTemplates::recognise(textAt(content, "subject"), textAt(content, "html"), recipient->toString(), rules_.addresses))
        return;
    if (textAt(message, "replyTo").isEmpty())
        throw refused(QStringLiteral("Only the app's own e-mails are sent for you; a message of your own needs your verified "
                                     "address to reply to."));
}

QCoro::Task<std::optional<MailGate::Count>> MailGate::admit(std::shared_ptr<docstore::StorageEngine> engine, QString uid,
    const std::map<QString, std::optional<Map>>& before, const std::map<QString, std::optional<Map>>& after) const
{
    int added = 0;
    for (const auto& [path, data] : after) {
        // An empty entry in `after` is a document the batch leaves deleted, so a message created
        // and deleted in one commit is not counted.
        if (!data || !isMessagePath(path))
            continue;
        // The document existed before the commit, so this is a change to it and not a new message.
        if (const auto it = before.find(path); it != before.end() && it->second)
            continue;
        check(*data);
        ++added;
    }
    if (added == 0)
        co_return std::nullopt;

    const QString path = countPath(uid);
    const auto stored = co_await engine->getDocument(path);
    const qint64 now = clock_().toMSecsSinceEpoch();
    const qint64 hourAgo = now - 3600 * 1000;
    docstore::Array recent;
    if (stored) {
        if (const auto it = stored->data.find(QStringLiteral("sentAt")); it != stored->data.end() && it->second.isArray())
            for (const Value& v : it->second.toArray())
                if (v.isInteger() && v.toInteger() > hourAgo && v.toInteger() <= now)
                    recent.push_back(v);
    }
    // With a limit of 50 and 48 recent times, a commit adding two messages passes (50) and one
    // adding three is refused as a whole (51).
    if (qsizetype(recent.size()) + added > rules_.hourlyLimit)
        throw docstore::StoreError(QStringLiteral("resource-exhausted"),
            QStringLiteral("You have sent the %1 e-mails allowed in an hour; try again later.").arg(rules_.hourlyLimit));
    // One time per message, all with the same value: the length of the list is the count, so equal
    // times must not be merged.
    for (int i = 0; i < added; ++i)
        recent.push_back(Value(now));
    Count count;
    count.write.kind = docstore::WriteOperation::Kind::Set;
    count.write.path = path;
    // The pruned list replaces the stored one, so it never holds more times than the limit.
    count.write.data = Map {{QStringLiteral("sentAt"), Value(std::move(recent))}};
    // Version 0 stands for a count that does not exist yet, so of two first commits racing only
    // one can create it.
    count.expected = docstore::ReadVersion {path, stored ? stored->version : 0};
    co_return count;
}

} // namespace orvello::server
