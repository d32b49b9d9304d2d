/*
 * Emails an expense claim as HTML: it asks for the recipient, remembers the address, builds the
 * message, sends it and reports the outcome in a banner. The main sendClaimEmail works only
 * through ClaimEmailBackend and ClaimEmailPrompts, so storage, mail and dialogs can be replaced;
 * the shorter overload fills in the real ones. The screen may close during a wait, so it is held
 * by QPointer and tested again before the next prompt or banner.
 */
#include "app/features/expense_claims/screens/claim_email_action.h"

#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/shared/services/email_service.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/core/app_core.h"
#include "platform/core/plugin_names.h"
#include "platform/mail/mail_templates.h"

#include <QUrl>

#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// An address that belongs to nobody, for the hint when no setting gives one.
const QString kClaimEmailDefaultHint = u"accounts@example.com"_s;

// Falls back to the default when the core plugin is unavailable or the setting is blank, so the
// hint is not empty.
QString claimEmailHint()
{
    const auto core = PlatformServices::get<platform::AppCore>(QString::fromLatin1(platform::plugins::kCore));
    const QString value
        = core ? core->setting(QString::fromLatin1(kClaimEmailHintSetting)).toString().trimmed() : QString();
    return value.isEmpty() ? kClaimEmailDefaultHint : value;
}

} // namespace

ClaimEmailBackend defaultClaimEmailBackend(ExpenseRepository repo)
{
    ClaimEmailBackend backend;
    backend.getSubmissionEmail = [repo] { return repo.getSubmissionEmail(); };
    backend.saveSubmissionEmail = [repo](QString email) { return repo.saveSubmissionEmail(std::move(email)); };
    backend.sendHtml = [](QString to, QString subject, QString html, std::optional<QString> replyTo) -> QCoro::Task<> {
        const EmailService email;
        // Awaiting here, instead of returning the inner task, keeps the local EmailService alive
        // until the send has finished.
        co_await email.sendHtml(std::move(to), std::move(subject), std::move(html), std::move(replyTo));
    };
    backend.account = [] { return signedInAccount(); };
    const EmailSettings settings = EmailSettings::current();
    backend.webAddress = settings.webAddress;
    const QUrl web(settings.webAddress);
    // An address written without a scheme parses as a path and leaves host() empty; the configured
    // text then serves as the domain unchanged.
    backend.webDomain = web.host().isEmpty() ? settings.webAddress : web.host();
    return backend;
}

ClaimEmailPrompts defaultClaimEmailPrompts(QWidget* screen)
{
    ClaimEmailPrompts prompts;
    const QPointer<QWidget> owner(screen);
    // A lambda's captures live in the closure, not in the coroutine's frame. owner is read before
    // the first co_await, and sendClaimEmail keeps the prompts for as long as it waits.
    prompts.askAddress = [owner](QString remembered, QString hint) -> QCoro::Task<std::optional<QString>> {
        TextInputDialogOptions options;
        options.title = u"Email report"_s;
        options.label = u"Send to"_s;
        options.initialText = std::move(remembered);
        options.placeholder = std::move(hint);
        options.confirmText = u"Send"_s;
        options.parent = owner.data();
        co_return co_await showTextInputDialog(std::move(options));
    };
    prompts.showBanner = [](QString text) { BannerQueue::instance().show(text); };
    prompts.hint = claimEmailHint();
    return prompts;
}

QString claimEmailSubject(const ExpenseReport& report)
{
    // A title may hold a line break (pasted, or written by another client);
    // the mail worker would refuse the message long after the person was
    // told it had gone.
    return u"Expense Claim: "_s + platform::MailTemplates::oneLine(report.title) + u" — "_s + claimPeriod(report);
}

// Tries the display name, then the email address, then a fixed text. A name made only of blanks
// counts as missing, but the chosen value is returned untrimmed.
QString claimEmailSenderName(const std::optional<platform::AuthUser>& account)
{
    if (account && !account->displayName.trimmed().isEmpty())
        return account->displayName;
    if (account && !account->email.trimmed().isEmpty())
        return account->email;
    return u"Team Member"_s;
}

QCoro::Task<> sendClaimEmail(QPointer<QWidget> screen, ExpenseReport report, std::vector<claims::ExpenseItem> items,
    std::vector<ExpenseCategory> categories)
{
    // The QPointer<QObject> and the two extra arguments select the other overload, so this is not
    // a call to itself.
    QCoro::Task<> sending = sendClaimEmail(QPointer<QObject>(screen.data()), std::move(report), std::move(items),
        std::move(categories), defaultClaimEmailBackend(), defaultClaimEmailPrompts(screen.data()));
    co_await std::move(sending);
}

QCoro::Task<> sendClaimEmail(QPointer<QObject> screen, ExpenseReport report, std::vector<claims::ExpenseItem> items,
    std::vector<ExpenseCategory> categories, ClaimEmailBackend backend, ClaimEmailPrompts prompts)
{
    // The references point at this coroutine's own parameters, which last as long as it does. Once
    // the screen is gone, the banner is skipped.
    const auto banner = [&screen, &prompts](const QString& text) {
        if (screen && prompts.showBanner)
            prompts.showBanner(text);
    };
    if (items.empty()) {
        banner(u"No expenses to send"_s);
        co_return;
    }
    std::optional<QString> remembered;
    try {
        QCoro::Task<std::optional<QString>> reading = backend.getSubmissionEmail();
        remembered = co_await std::move(reading);
    } catch (...) {
        // The person can still type the address.
        log::logFailure(log::ui(), u"ClaimEmailAction.getSubmissionEmail"_s, std::current_exception());
    }
    if (!screen)
        co_return;
    // If the address could not be read, the dialog opens empty, with only the hint.
    QCoro::Task<std::optional<QString>> asking = prompts.askAddress(remembered.value_or(QString()), prompts.hint);
    const std::optional<QString> typed = co_await std::move(asking);
    if (!typed || !screen)
        co_return;
    const QString address = typed->trimmed();
    // Only the presence of an @ is tested, so "a@b" passes. The trimmed text is what gets saved
    // and sent to.
    if (address.isEmpty() || !address.contains(u'@')) {
        banner(u"Please enter a valid email address"_s);
        co_return;
    }
    // Remembered before anything goes out; a failure here ends the action
    // quietly, and nothing is sent.
    try {
        QCoro::Task<> saving = backend.saveSubmissionEmail(address);
        co_await std::move(saving);
    } catch (...) {
        log::logFailure(log::ui(), u"ClaimEmailAction.saveSubmissionEmail"_s, std::current_exception());
        co_return;
    }

    // From here on, closing the screen no longer stops the email; it only silences the banner.
    // Without an account the sender is "Team Member" and no reply address is set.
    const std::optional<platform::AuthUser> account = backend.account ? backend.account() : std::nullopt;
    const QString sender = claimEmailSenderName(account);
    std::optional<QString> replyTo;
    if (account && !account->email.trimmed().isEmpty())
        replyTo = account->email;
    const QString subject = claimEmailSubject(report);
    QString failure;
    try {
        // Building the text sits inside the try as well, so an error there is reported as a failed
        // send and does not escape to the caller.
        const QString html = buildClaimEmailHtml(
            report, sender, claimPeriod(report), items, categories, backend.webAddress, backend.webDomain);
        QCoro::Task<> sending = backend.sendHtml(address, subject, html, replyTo);
        co_await std::move(sending);
    } catch (...) {
        failure = log::describe(std::current_exception());
        log::logFailure(log::ui(), u"ClaimEmailAction.send"_s, failure);
    }
    if (failure.isEmpty())
        banner(u"Report emailed to "_s + address);
    else
        banner(u"Failed to send: "_s + failure);
}

} // namespace orvello
