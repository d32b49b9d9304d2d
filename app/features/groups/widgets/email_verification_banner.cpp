/*
 * Gets a signed-in user's email address verified and then links the accounts pending for it.
 * EmailVerification does this without any interface: it reloads the user, reports the outcome and
 * links. The banner's state object runs resending and checking as coroutines, guards them with its
 * busy and done flags, and reports through signals. The widget turns clicks into those calls,
 * redraws on changed() and passes verified() on. Both coroutines may outlive the object that
 * started them, so they work on their own copies and look at the object again only after checking
 * that it still exists.
 */
#include "app/features/groups/widgets/email_verification_banner.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/spinner.h"
#include "platform/core/plugin_names.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// Falls back to the app's registered service when the caller passes none; the result can still be
// null, which the users of auth_ check for.
std::shared_ptr<platform::Auth> orAppAuth(std::shared_ptr<platform::Auth> auth)
{
    if (auth)
        return auth;
    return PlatformServices::get<platform::Auth>(QString::fromLatin1(platform::plugins::kAuth));
}

bool signedInWithGoogle(const platform::AuthUser& user)
{
    return user.providers.contains(QString::fromLatin1(kGoogleProviderId));
}

// Linking contains its own failures step by step; what still escapes is
// logged and otherwise ignored, as the caller may try again.
QCoro::Task<bool> linkInvitations(QString email, const char16_t* where)
{
    try {
        // The repository and the task are named locals, so both live in the coroutine's frame
        // until the linking has ended.
        const UserRepository users;
        QCoro::Task<> linking = users.linkPendingAccounts(email);
        co_await std::move(linking);
        co_return true;
    } catch (const std::exception& e) {
        log::logFailure(log::user(), QStringView(where), e);
    }
    co_return false;
}

} // namespace

EmailVerification::EmailVerification(std::shared_ptr<platform::Auth> auth)
    : auth_(orAppAuth(std::move(auth)))
{
}

bool EmailVerification::countsAsVerified(const std::optional<platform::AuthUser>& user)
{
    // With nobody signed in there is no address to verify, so that counts as verified too, as does
    // a Google sign-in whatever its flag says.
    return !user || signedInWithGoogle(*user) || user->emailVerified;
}

bool EmailVerification::isEmailVerified() const { return countsAsVerified(auth_ ? auth_->currentUser() : std::nullopt); }

QCoro::Task<> EmailVerification::refreshAuthAndLink(std::function<void(bool verified)> onKnown) const
{
    // Its own copy: the caller's EmailVerification may be gone after the
    // first wait.
    const std::shared_ptr<platform::Auth> auth = auth_;
    if (!auth || !auth->currentUser())
        co_return;
    platform::AuthUser user;
    try {
        user = co_await auth->reload();
    } catch (const std::exception& e) {
        // The flag stays as it was.
        log::logFailure(log::user(), u"EmailVerification.refreshAuthAndLink", e);
        co_return;
    }
    const bool verified = countsAsVerified(user);
    // Called before the linking, so the caller learns the outcome without waiting for it. It is
    // not called when nobody is signed in or the reload fails.
    if (onKnown)
        onKnown(verified);
    if (!verified || user.email.isEmpty())
        co_return;
    const bool linked = co_await linkInvitations(user.email, u"EmailVerification.refreshAuthAndLink");
    // A failed linking is already logged and does not change the verified outcome reported above.
    Q_UNUSED(linked);
}

EmailVerificationBannerState::EmailVerificationBannerState(std::shared_ptr<platform::Auth> auth, QObject* parent)
    : QObject(parent)
    , auth_(orAppAuth(std::move(auth)))
{
}

void EmailVerificationBannerState::start()
{
    if (!auth_)
        return;
    // Weak, because the connection stores the lambda: a shared pointer in it would keep the
    // service alive for as long as the connection lasts.
    const std::weak_ptr<platform::Auth> weak = auth_;
    connect(auth_.get(), &platform::Auth::userChanged, this, [this, weak] {
        const std::shared_ptr<platform::Auth> auth = weak.lock();
        // "Done" reports its own outcome, after the linking.
        if (!auth || busy() || done_)
            return;
        const std::optional<platform::AuthUser> user = auth->currentUser();
        if (user && (user->emailVerified || signedInWithGoogle(*user))) {
            // Set before the signal, so that further user changes do not announce the verification
            // again.
            done_ = true;
            emit verified();
        }
    });
}

QCoro::Task<> EmailVerificationBannerState::resend()
{
    if (busy())
        co_return;
    // The banner can be destroyed during the wait below. Until self has been checked, only locals
    // are used, and the service is held by its own shared pointer.
    QPointer<EmailVerificationBannerState> self(this);
    const std::shared_ptr<platform::Auth> auth = auth_;
    sending_ = true;
    emit changed();
    QString text;
    try {
        if (!auth || !auth->currentUser())
            throw NoUserLoggedInError(QStringLiteral("nobody is signed in"));
        co_await auth->sendEmailVerification();
        text = kVerificationSentText;
    } catch (const platform::AuthError& e) {
        // Only this code has its own wording; other service errors show their code in the text,
        // and failures of other kinds are logged and get the general text.
        text = e.code() == QLatin1String("too-many-requests")
            ? kTooManyAttemptsText
            : QStringLiteral("Could not send (%1) — try again shortly.").arg(e.code());
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"EmailVerificationBannerState.resend", e);
        text = kCouldNotSendText;
    }
    if (!self)
        co_return;
    // Cleared before changed(), as the banner's refresh() reads the busy state while handling that
    // signal.
    sending_ = false;
    emit changed();
    emit message(text);
}

QCoro::Task<> EmailVerificationBannerState::checkVerified(QString code)
{
    if (busy() || done_)
        co_return;
    QPointer<EmailVerificationBannerState> self(this);
    const std::shared_ptr<platform::Auth> auth = auth_;
    const QString typed = code.trimmed();
    checking_ = true;
    emit changed();
    QString text;
    bool linked = false;
    try {
        // With an empty field this step is skipped and only the account's current state is
        // checked, which covers an address verified elsewhere.
        if (!typed.isEmpty() && auth && auth->currentUser()) {
            try {
                co_await auth->applyActionCode(typed);
            } catch (const platform::AuthError& e) {
                // Never the code itself in the message or the log.
                text = kCodeRefusedPrefix + (e.message().isEmpty() ? e.code() : e.message());
            }
        }
        // A refused code has left its text here, so the reload and the linking are skipped and
        // that text is shown.
        if (text.isEmpty()) {
            std::optional<platform::AuthUser> user;
            if (auth && auth->currentUser())
                user = co_await auth->reload();
            // The freshly reloaded flag decides, not the one held before. Nobody being signed in
            // ends here as well.
            if (!user || !user->emailVerified) {
                text = kNotYetVerifiedText;
            } else if (user->email.isEmpty()) {
                // Without an address there is nothing to link, so the check counts as complete.
                linked = true;
            } else {
                // When linking fails this stays false with no text: the banner remains, no message
                // appears, and the next tap repeats the check and the linking.
                linked = co_await linkInvitations(user->email, u"EmailVerificationBannerState.checkVerified");
            }
        }
    } catch (const std::exception& e) {
        // Ends without a message: "Done" can be tapped again.
        log::logFailure(log::user(), u"EmailVerificationBannerState.checkVerified", e);
    }
    if (!self)
        co_return;
    checking_ = false;
    // Done only once the linking has succeeded; otherwise a further tap or a user change must
    // still get through the guards on done_.
    done_ = linked;
    emit changed();
    if (linked)
        text = kAddressVerifiedText;
    if (!text.isEmpty())
        emit message(text);
    // Emitted last, since whoever receives it may remove the banner; nothing of this object is
    // used afterwards.
    if (linked)
        emit verified();
}

// The state object is a child of the widget and goes with it. Its signals are connected before
// start(), so no report from the service is missed.
EmailVerificationBanner::EmailVerificationBanner(std::shared_ptr<platform::Auth> auth, QWidget* parent)
    : QWidget(parent)
    , state_(new EmailVerificationBannerState(std::move(auth), this))
{
    setObjectName(QStringLiteral("emailVerificationBanner"));
    setAttribute(Qt::WA_StyledBackground, false);
    const ColorScheme& colors = AppThemes::current().colors;
    const QColor ink = colors.onSecondaryContainer;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 12, 8);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(iconLabel(QStringLiteral("mail_outline"), 22, ink, this), 0, Qt::AlignTop);
    text_ = new QLabel(kVerifyEmailBannerText, this);
    text_->setObjectName(QStringLiteral("emailVerificationText"));
    text_->setWordWrap(true);
    setTextStyle(text_, TextRole::bodyMedium);
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(ink)));
    top->addWidget(text_, 1);
    column->addLayout(top);

    code_ = new QLineEdit(this);
    code_->setObjectName(QStringLiteral("verificationCodeField"));
    code_->setPlaceholderText(QStringLiteral("Code from the email"));
    code_->setToolTip(QStringLiteral("Paste the code from the verification email, then press Verify"));
    code_->setMaxLength(64);
    code_->setClearButtonEnabled(true);
    // The list opens with the focus where it was, not in this field.
    code_->setFocusPolicy(Qt::ClickFocus);
    // A row of its own, so that a whole code shows: the account service's
    // are 32 characters, and a person checks what they pasted.
    code_->setMinimumWidth(code_->fontMetrics().horizontalAdvance(QStringLiteral("Mw0_").repeated(8)) + 48);
    auto* codeRow = new QHBoxLayout;
    // 34 is the icon's 22 plus the row's spacing of 12, which lines the field up with the text
    // above it; the button row uses the same indent.
    codeRow->setContentsMargins(34, 0, 0, 0);
    codeRow->addWidget(code_, 1);
    column->addLayout(codeRow);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(34, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    resend_ = new QPushButton(QStringLiteral("Resend"), this);
    resend_->setObjectName(QStringLiteral("resendVerificationButton"));
    setButtonVariant(resend_, ButtonVariant::text);
    done_ = new QPushButton(kVerificationDoneText, this);
    done_->setObjectName(QStringLiteral("verificationDoneButton"));
    setButtonVariant(done_, ButtonVariant::text);
    spinner_ = new Spinner(this, 20);
    spinner_->setObjectName(QStringLiteral("verificationSpinner"));
    actions->addWidget(resend_);
    actions->addWidget(done_);
    actions->addWidget(spinner_);
    column->addLayout(actions);

    const QPointer<EmailVerificationBannerState> state(state_);
    connect(resend_, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->resend(), QStringLiteral("EmailVerificationBannerState.resend"));
    });
    // Shared by the button and the Enter key. An empty field is passed on too, and checkVerified
    // then only looks at the account.
    const auto done = [this, state] {
        if (state)
            runInBackground(state->checkVerified(code_->text()), QStringLiteral("EmailVerificationBannerState.checkVerified"));
    };
    connect(done_, &QPushButton::clicked, this, done);
    connect(code_, &QLineEdit::returnPressed, this, done);
    connect(code_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Trimmed just as checkVerified trims it, so the label changes only when there is a code
        // to apply; spaces alone keep the "done" wording.
        done_->setText(text.trimmed().isEmpty() ? kVerificationDoneText : kVerifyCodeText);
    });
    connect(state_, &EmailVerificationBannerState::changed, this, &EmailVerificationBanner::refresh);
    connect(state_, &EmailVerificationBannerState::message, this, [](const QString& text) { BannerQueue::instance().show(text); });
    connect(state_, &EmailVerificationBannerState::verified, this, &EmailVerificationBanner::verified);
    state_->start();
    // No changed() has been emitted yet, so this first call is what hides the spinner.
    refresh();
}

void EmailVerificationBanner::refresh()
{
    // While either operation runs, the spinner takes the place of both buttons and the field is
    // locked but keeps its text, so a refused code can be corrected.
    const bool busy = state_->busy();
    resend_->setVisible(!busy);
    done_->setVisible(!busy);
    spinner_->setVisible(busy);
    code_->setEnabled(!busy);
}

void EmailVerificationBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colour is looked up at each paint, so the background follows the scheme current at that
    // moment.
    p.fillRect(rect(), AppThemes::current().colors.secondaryContainer);
}

} // namespace orvello
