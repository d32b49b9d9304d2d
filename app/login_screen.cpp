/*
 * Signs a user in from a form, with the flows kept apart from the widgets. The text fields write
 * into LoginScreenState, whose coroutines call the account service and report back through two
 * signals: changed makes the view redraw itself from the state, and closeRequested asks it to
 * close. The password flow may pass on to a second-factor dialog, and both end in afterSignIn
 * before the screen is asked to close. The state is a child of the screen and can be destroyed
 * while a flow is suspended, so each flow checks a QPointer to itself after waiting, before it
 * touches a member again.
 */
#include "app/login_screen.h"

#include "app/features/auth/password_reset_dialog.h"
#include "app/features/auth/registration_wizard_page.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/spinner.h"
#include "platform/auth/auth.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// Shown under the password field as a hint only; signIn sends the password without checking it
// against these rules.
const QString kPasswordRules = QStringLiteral("10+ characters · upper & lower case · number · special character");

// Built as an AuthError so that a null service takes the same path as a refusal by the service:
// signIn shows the message under the fields, forgotPassword in a banner.
platform::AuthError serviceMissing()
{
    return platform::AuthError(QStringLiteral("unavailable"),
                               QStringLiteral("Signing in is not available: the account service could not start."));
}

// After a sign-in with a password (and a second factor): the profile is
// stamped with the address used and, when that address is verified,
// invitations made to it before the account existed move to the account.
// Neither failure undoes the sign-in. Uses no state of the screen, which may
// close meanwhile.
QCoro::Task<> afterSignIn(std::shared_ptr<platform::Auth> auth, QString email)
{
    // Shared by both steps below. Each has its own try block, so a failed profile stamp is logged
    // and the linking is still attempted.
    const auto logFailure = [](const std::exception& e) { log::logFailure(log::ui(), u"LoginScreen.afterSignIn", e); };
    const UserRepository users;
    try {
        QCoro::Task<> stamp = users.initUserProfile(email);
        co_await std::move(stamp);
    } catch (const std::exception& e) {
        logFailure(e);
    }
    // Read after the wait above, so it reflects who is signed in by now. With nobody signed in, or
    // an address not yet verified, there is nothing to link.
    const std::optional<platform::AuthUser> user = auth->currentUser();
    if (!user || !user->emailVerified)
        co_return;
    try {
        QCoro::Task<> linking = users.linkPendingAccounts(email);
        co_await std::move(linking);
    } catch (const std::exception& e) {
        logFailure(e);
    }
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

// The narrow logo, or a band tinted with the primary colour holding a
// dashboard icon when the logo cannot be loaded.
class LoginHeaderLogo : public QWidget {
public:
    LoginHeaderLogo(const QString& assetsDirectory, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("loginLogo"));
        setFixedHeight(80);
        if (!assetsDirectory.isEmpty())
            logo_ = QPixmap(assetsDirectory + QStringLiteral("/images/logo-narrow.png"));
        // The width follows from the fixed height and the image's proportions: an image of 400 by
        // 100 pixels gives 80 * 400 / 100 = 320. Without an image the width stays free, so the
        // fallback band can fill the column. qMax keeps the divisor from being zero.
        if (!logo_.isNull())
            setFixedWidth(qRound(80.0 * logo_.width() / qMax(1, logo_.height())));
    }
    // Tells build how to place the widget: a loaded logo is centred at its own width, the band is
    // stretched.
    bool hasImage() const { return !logo_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        // Set before either drawing path, so the logo and the fallback band both get the rounded
        // corners.
        p.setClipPath(clip);
        if (!logo_.isNull()) {
            p.drawPixmap(rect(), logo_);
            return;
        }
        const QColor primary = AppThemes::current().colors.primary;
        p.fillRect(rect(), withAlpha(primary, 0.10));
        p.setPen(primary);
        p.setFont(iconFont(48));
        p.drawText(rect(), Qt::AlignCenter, iconGlyph(QStringLiteral("dashboard")));
    }

private:
    QPixmap logo_;
};

} // namespace

// ---- state ----

LoginScreenState::LoginScreenState(std::shared_ptr<platform::Auth> auth, QObject* parent)
    : QObject(parent)
    , auth_(std::move(auth))
{
}

std::shared_ptr<platform::Auth> LoginScreenState::authService() const
{
    return auth_;
}

// Emits only on a real change, so the flows may call it again with the same value without causing
// a redraw.
void LoginScreenState::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit changed();
}

void LoginScreenState::setErrorText(std::optional<QString> text)
{
    // An empty message counts as no error. Otherwise the view, which shows the label whenever a
    // value is present, would show a blank line.
    if (text && text->isEmpty())
        text.reset();
    if (errorText_ == text)
        return;
    errorText_ = std::move(text);
    emit changed();
}

void LoginScreenState::togglePasswordVisibility()
{
    passwordHidden_ = !passwordHidden_;
    emit changed();
}

// Runs the password sign-in to its end. The handlers only record what happened, and the code after
// the try block acts on it, because co_await is not allowed inside a catch handler and the
// second-factor step has to be awaited.
QCoro::Task<> LoginScreenState::signIn()
{
    // Becomes null when the state is destroyed during a wait. The address, password and service
    // are copied into locals below for the same reason: the flow can finish its work without the
    // object.
    QPointer<LoginScreenState> self(this);
    setBusy(true);
    setErrorText(std::nullopt);
    // Only the address is trimmed. Spaces in a password may belong to it, so it is sent as typed.
    const QString email = email_.trimmed();
    const QString password = password_;
    const std::shared_ptr<platform::Auth> service = authService();

    std::shared_ptr<platform::MultiFactorResolver> resolver;
    std::optional<QString> failure;
    try {
        if (!service)
            throw serviceMissing();
        const platform::AuthUser user = co_await service->signInWithEmailAndPassword(email, password);
        Q_UNUSED(user);
        QCoro::Task<> after = afterSignIn(service, email);
        // The profile work is awaited before the screen is asked to close. It catches its own
        // standard exceptions, so a failure there does not turn a good sign-in into an error here.
        co_await std::move(after);
        if (self)
            emit closeRequested();
    } catch (const platform::MultiFactorRequiredError& e) {
        // Not a failure: the password step got as far as asking for a second factor, and the
        // resolver carries the pending sign-in on to completeMfaSignIn.
        resolver = e.resolver();
    } catch (const platform::AuthError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"LoginScreenState.signIn", e);
    }
    // Covers a screen closed during the wait as well as one destroyed as a result of
    // closeRequested.
    if (!self)
        co_return;
    if (resolver) {
        // Busy is lifted while the code dialog waits for the user; completeMfaSignIn sets it again
        // once a code has been entered.
        setBusy(false);
        co_await completeMfaSignIn(resolver);
        if (!self)
            co_return;
    } else if (failure) {
        setErrorText(failure);
    }
    // After the second-factor branch busy is already false, and setBusy then does nothing.
    setBusy(false);
}

// Finishes a sign-in that stopped at the second factor. Only authenticator-app (TOTP) factors are
// supported: the hints are filtered down to those, and the first one is used when the account has
// several. A null resolver or an account with other kinds only ends with the unsupported-method
// text.
QCoro::Task<> LoginScreenState::completeMfaSignIn(std::shared_ptr<platform::MultiFactorResolver> resolver)
{
    QPointer<LoginScreenState> self(this);
    QList<platform::MultiFactorInfo> totpFactors;
    if (resolver)
        for (const platform::MultiFactorInfo& hint : resolver->hints())
            if (hint.factorId == QLatin1String(platform::kTotpFactorId))
                totpFactors.append(hint);
    if (totpFactors.isEmpty()) {
        setErrorText(kUnsupportedSecondFactorText);
        co_return;
    }

    QCoro::Task<std::optional<QString>> asked = showTwoFactorDialog(dialogParent_);
    const std::optional<QString> code = co_await std::move(asked);
    // Cancelling gives no value, and Verify on an empty field gives an empty one. Both end the
    // flow quietly, with busy still off from signIn and no error shown.
    if (!self || !code || code->isEmpty())
        co_return;

    setBusy(true);
    setErrorText(std::nullopt);
    const std::shared_ptr<platform::Auth> service = authService();
    // The assertion ties the typed code to the uid of the chosen factor, which is how the resolver
    // knows which one is being answered.
    const platform::TotpAssertion assertion = platform::TotpAssertion::forSignIn(totpFactors.first().uid, *code);
    std::optional<QString> failure;
    try {
        const platform::AuthUser user = co_await resolver->resolveSignIn(assertion);
        // The address comes from the account rather than from the form field, which stays editable
        // while the dialog is awaited. The service's current user takes precedence over the one
        // just returned.
        QString email = user.email;
        if (service)
            if (const std::optional<platform::AuthUser> current = service->currentUser())
                email = current->email;
        // Without an address there is nothing to stamp or link, so that step is skipped; the
        // sign-in still counts and the screen is still asked to close.
        if (!email.isEmpty() && service) {
            QCoro::Task<> after = afterSignIn(service, email);
            co_await std::move(after);
        }
        if (self)
            emit closeRequested();
    } catch (const platform::AuthError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"LoginScreenState.completeMfaSignIn", e);
    }
    if (!self)
        co_return;
    if (failure)
        setErrorText(failure);
    setBusy(false);
}

// Leaves the whole exchange to UserRepository and, unlike the password flows, does not run
// afterSignIn.
QCoro::Task<> LoginScreenState::signInWithGoogle()
{
    QPointer<LoginScreenState> self(this);
    setBusy(true);
    setErrorText(std::nullopt);
    std::optional<QString> failure;
    try {
        const UserRepository users;
        QCoro::Task<> google = users.signInWithGoogle();
        co_await std::move(google);
        if (self)
            emit closeRequested();
    } catch (const platform::AuthError& e) {
        // Closing the account chooser is no failure.
        if (e.code() != QLatin1String("popup-closed-by-user") && e.code() != QLatin1String("cancelled-popup-request"))
            failure = e.message().isEmpty() ? e.code() : e.message();
    } catch (const std::exception& e) {
        // For errors without a code the text is all there is to go by: one containing "cancelled",
        // in lower case, is taken as the user backing out and is not shown.
        const QString text = QString::fromUtf8(e.what());
        if (!text.contains(QLatin1String("cancelled")))
            failure = text;
    }
    if (!self)
        co_return;
    if (failure)
        setErrorText(failure);
    setBusy(false);
}

// Asks for an address, starting from the one in the form, and requests the reset e-mail. The
// outcome goes to a banner, so neither busy nor the error under the fields changes.
QCoro::Task<> LoginScreenState::forgotPassword()
{
    QPointer<LoginScreenState> self(this);
    const QString prefill = email_.trimmed();
    QCoro::Task<std::optional<QString>> asked = showResetPasswordDialog(prefill, dialogParent_);
    const std::optional<QString> entered = co_await std::move(asked);
    if (!self || !entered)
        co_return;
    // The dialog can also be sent with an empty field, which is treated like a cancel.
    const QString address = entered->trimmed();
    if (address.isEmpty())
        co_return;

    // The queue is global and would work without the screen; the checks on self below are what
    // keep a result quiet after the screen has gone.
    const auto banner = [](const QString& text) { BannerQueue::instance().show(text, std::chrono::seconds(4)); };
    const std::shared_ptr<platform::Auth> service = authService();
    try {
        if (!service)
            throw serviceMissing();
        co_await service->sendPasswordResetEmail(address);
        if (self)
            banner(kResetEmailSentText);
    } catch (const platform::AuthError& e) {
        if (self)
            banner(e.message().isEmpty() ? kResetEmailFailedText : e.message());
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"LoginScreenState.forgotPassword", e);
    }
}

// ---- dialogs ----

QCoro::Task<std::optional<QString>> showTwoFactorDialog(QWidget* parent)
{
    auto* dialog = new AppDialog(QStringLiteral("Two-Factor Verification"), parent);
    dialog->setObjectName(QStringLiteral("twoFactorDialog"));
    dialog->setIconName(QStringLiteral("security"));
    dialog->setMessage(QStringLiteral("Enter the 6-digit code from your authenticator app."));
    // Meant to be left through Cancel or Verify, so that a stray click does not drop a sign-in
    // that is half done.
    dialog->setDismissible(false);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* label = fieldLabel(QStringLiteral("Verification code"), body);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* field = new QLineEdit(body);
    field->setObjectName(QStringLiteral("codeField"));
    field->setMaxLength(6);
    field->setAlignment(Qt::AlignCenter);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // The validator accepts every partial entry, including an empty one, since typing passes
    // through those states. It therefore does not guarantee six digits: "12" can be submitted, and
    // it is then up to the account service to refuse it.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), field));
    QFont digits = field->font();
    digits.setPixelSize(28);
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    field->setFont(digits);
    // A font size from an application style sheet takes precedence over setFont, so the size is
    // repeated in the field's own sheet, which wins over both.
    field->setStyleSheet(QStringLiteral("font-size: 28px;"));
    layout->addWidget(field);
    dialog->setBody(body);

    // An empty optional as the result is what lets the caller tell Cancel from an entered code.
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    const auto verify = [dialog, field] { dialog->finishWith(field->text().trimmed()); };
    dialog->addButton(QStringLiteral("Verify"), ButtonVariant::filled, verify)->setObjectName(QStringLiteral("verifyButton"));
    // Return does the same as the Verify button. With the dialog as context, the connection ends
    // when the dialog is destroyed.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, verify);
    field->setFocus();
    co_return co_await showAppDialog<QString>(dialog);
}

QCoro::Task<std::optional<QString>> showResetPasswordDialog(QString prefill, QWidget* parent)
{
    auto* dialog = new AppDialog(QStringLiteral("Reset Password"), parent);
    dialog->setObjectName(QStringLiteral("resetPasswordDialog"));
    dialog->setMessage(QStringLiteral("Enter your email address and we'll send you a password reset link."));

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(fieldLabel(QStringLiteral("Email"), body));
    auto* field = new QLineEdit(prefill.trimmed(), body);
    field->setObjectName(QStringLiteral("resetEmailField"));
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    field->addAction(icon(QStringLiteral("email")), QLineEdit::LeadingPosition);
    layout->addWidget(field);
    dialog->setBody(body);

    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    // The text goes back without any check of its form; forgotPassword deals with an empty one,
    // and the account service judges the rest.
    const auto send = [dialog, field] { dialog->finishWith(field->text().trimmed()); };
    QPushButton* sendButton = dialog->addButton(QStringLiteral("Send reset link"), ButtonVariant::filled, send);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    QObject::connect(field, &QLineEdit::returnPressed, dialog, send);
    // With an address already filled in, the focus goes to the send button, so confirming takes
    // one key press. An empty field gets the focus itself.
    if (field->text().isEmpty())
        field->setFocus();
    else
        sendButton->setFocus();
    co_return co_await showAppDialog<QString>(dialog);
}

// ---- view ----

LoginScreen::LoginScreen(LoginScreenServices services, QWidget* parent)
    : QWidget(parent)
    , state_(new LoginScreenState(std::move(services.auth), this))
{
    setObjectName(QStringLiteral("LoginScreen"));
    setAutoFillBackground(true);
    // Must come before the connections and refresh, which use the widgets created here without
    // checking for null.
    build(services.assetsDirectory);
    state_->setDialogParent(this);
    connect(state_, &LoginScreenState::changed, this, &LoginScreen::refresh);
    connect(state_, &LoginScreenState::closeRequested, this, &LoginScreen::closeIfPushed);
    // The changed signal reports later changes only, so the first state has to be applied by hand:
    // spinner and error hidden, password masked.
    refresh();
}

// Creates the widgets and wires them to the state, but leaves whatever depends on the state to
// refresh. The layout is a fixed bar for the way back above a scrolling column at most 440 pixels
// wide, so the form stays reachable in a low window.
void LoginScreen::build(const QString& assetsDirectory)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The top bar is invisible: only the way back shows.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 0);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setIcon(icon(QStringLiteral("arrow_back")));
    back_->setIconSize(QSize(24, 24));
    back_->setAutoRaise(true);
    back_->setFixedSize(40, 40);
    back_->setToolTip(QStringLiteral("Back"));
    // Hidden until showEvent can tell whether there is a page to go back from.
    back_->hide();
    connect(back_, &QToolButton::clicked, this, [this] { Navigator::instance().close(this); });
    bar->addWidget(back_);
    bar->addStretch(1);
    root->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 8, 24, 32);
    auto* column = new QWidget(content);
    column->setMaximumWidth(440);
    // Centred by its maximum width rather than by AlignHCenter, which would
    // narrow it to its size hint after the scroll area had measured its
    // height at the full width: a wrapped error then ran over the buttons.
    outer->addWidget(column, 1, Qt::AlignTop);
    auto* page = new QVBoxLayout(column);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(4);

    auto* logo = new LoginHeaderLogo(assetsDirectory, column);
    if (logo->hasImage())
        page->addWidget(logo, 0, Qt::AlignHCenter);
    else
        page->addWidget(logo);
    page->addSpacing(12);
    auto* name = new QLabel(QStringLiteral("Orvello"), column);
    name->setObjectName(QStringLiteral("productName"));
    name->setAlignment(Qt::AlignCenter);
    setTextStyle(name, TextRole::titleLarge);
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    page->addWidget(name);
    auto* welcome = new QLabel(QStringLiteral("Welcome back"), column);
    welcome->setAlignment(Qt::AlignCenter);
    setTextStyle(welcome, TextRole::bodySmall);
    setTextTone(welcome, TextTone::muted);
    page->addWidget(welcome);
    page->addSpacing(20);

    auto* card = new Card(column);
    card->setObjectName(QStringLiteral("loginCard"));
    auto* form = new QVBoxLayout(card);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(6);

    form->addWidget(fieldLabel(QStringLiteral("Email"), card));
    email_ = new QLineEdit(card);
    email_->setObjectName(QStringLiteral("emailField"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    email_->addAction(icon(QStringLiteral("email")), QLineEdit::LeadingPosition);
    // The state keeps its own copy of the text, as it does for the password, so the flows never
    // read the widgets.
    connect(email_, &QLineEdit::textChanged, state_, &LoginScreenState::setEmail);
    form->addWidget(email_);
    form->addSpacing(10);

    form->addWidget(fieldLabel(QStringLiteral("Password"), card));
    password_ = new QLineEdit(card);
    password_->setObjectName(QStringLiteral("passwordField"));
    password_->addAction(icon(QStringLiteral("lock")), QLineEdit::LeadingPosition);
    // Gets its icon, tooltip and text from refresh, as all three depend on whether the password is
    // hidden.
    visibility_ = new QAction(password_);
    visibility_->setObjectName(QStringLiteral("passwordVisibility"));
    password_->addAction(visibility_, QLineEdit::TrailingPosition);
    connect(visibility_, &QAction::triggered, state_, &LoginScreenState::togglePasswordVisibility);
    connect(password_, &QLineEdit::textChanged, state_, &LoginScreenState::setPassword);
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        // The field stays usable during a sign-in, whereas the button is hidden together with
        // actions_. Without this check a second Return would start a second sign-in alongside the
        // first.
        if (!state_->busy())
            runInBackground(state_->signIn(), QStringLiteral("LoginScreen.signIn"));
    });
    form->addWidget(password_);
    auto* rules = new QLabel(kPasswordRules, card);
    rules->setObjectName(QStringLiteral("passwordRules"));
    rules->setWordWrap(true);
    setTextStyle(rules, TextRole::bodySmall);
    setTextTone(rules, TextTone::muted);
    form->addWidget(rules);

    auto* links = new QHBoxLayout;
    links->setSpacing(0);
    links->addStretch(1);
    // Where the code of a reset e-mail is entered.
    resetCode_ = new QPushButton(QStringLiteral("Have a reset code?"), card);
    resetCode_->setObjectName(QStringLiteral("resetCodeButton"));
    setButtonVariant(resetCode_, ButtonVariant::text);
    connect(resetCode_, &QPushButton::clicked, this, [this] {
        // The screen is passed as a parameter, which the coroutine copies into its own frame. A
        // capture would live in the temporary lambda object and be gone once the coroutine had
        // suspended. The QPointer also turns null if the screen closes meanwhile.
        runInBackground([](QPointer<LoginScreen> screen) -> QCoro::Task<> {
            const std::shared_ptr<platform::Auth> service = screen->state()->authService();
            const bool changed = co_await completePasswordReset(service, QString(), screen);
            Q_UNUSED(changed);
        }(this), QStringLiteral("LoginScreen.completePasswordReset"));
    });
    links->addWidget(resetCode_);
    forgot_ = new QPushButton(QStringLiteral("Forgot password?"), card);
    forgot_->setObjectName(QStringLiteral("forgotPasswordButton"));
    setButtonVariant(forgot_, ButtonVariant::text);
    connect(forgot_, &QPushButton::clicked, this,
            [this] { runInBackground(state_->forgotPassword(), QStringLiteral("LoginScreen.forgotPassword")); });
    links->addWidget(forgot_);
    form->addLayout(links);

    error_ = new QLabel(card);
    error_->setObjectName(QStringLiteral("errorText"));
    error_->setWordWrap(true);
    setTextStyle(error_, TextRole::bodyMedium);
    setTextTone(error_, TextTone::error);
    form->addWidget(error_);

    spinner_ = new Spinner(card);
    spinner_->setObjectName(QStringLiteral("signInProgress"));
    form->addWidget(spinner_, 0, Qt::AlignHCenter);

    // One container for everything that starts another flow from here down, so that refresh can
    // swap it for the spinner with a single call. The two reset links above are outside it and
    // stay visible while busy.
    actions_ = new QWidget(card);
    auto* actions = new QVBoxLayout(actions_);
    actions->setContentsMargins(0, 8, 0, 0);
    actions->setSpacing(10);
    signIn_ = new QPushButton(QStringLiteral("Sign in"), actions_);
    signIn_->setObjectName(QStringLiteral("signInButton"));
    connect(signIn_, &QPushButton::clicked, this,
            [this] { runInBackground(state_->signIn(), QStringLiteral("LoginScreen.signIn")); });
    actions->addWidget(signIn_);

    auto* newHere = new QHBoxLayout;
    newHere->setSpacing(0);
    newHere->addStretch(1);
    auto* newLabel = new QLabel(QStringLiteral("New here?"), actions_);
    setTextStyle(newLabel, TextRole::bodyMedium);
    newHere->addWidget(newLabel);
    auto* create = new QPushButton(QStringLiteral("Create an account"), actions_);
    create->setObjectName(QStringLiteral("createAccountButton"));
    setButtonVariant(create, ButtonVariant::text);
    connect(create, &QPushButton::clicked, this, [] {
        runInBackground([]() -> QCoro::Task<> {
            // Resumes only when the registration page is done; its result is not needed, as this
            // screen does nothing further with it. The lambda captures nothing, so closing the
            // login screen meanwhile does no harm to it.
            const std::optional<QVariant> ignored = co_await Navigator::instance().push(buildRegistrationWizardPage());
            Q_UNUSED(ignored);
        }(), QStringLiteral("LoginScreen.createAccount"));
    });
    newHere->addWidget(create);
    newHere->addStretch(1);
    actions->addLayout(newHere);

    auto* orRow = new QHBoxLayout;
    orRow->setSpacing(12);
    orRow->addWidget(new Divider(actions_), 1, Qt::AlignVCenter);
    auto* orLabel = new QLabel(QStringLiteral("or"), actions_);
    setTextStyle(orLabel, TextRole::bodySmall);
    setTextTone(orLabel, TextTone::muted);
    orRow->addWidget(orLabel);
    orRow->addWidget(new Divider(actions_), 1, Qt::AlignVCenter);
    actions->addLayout(orRow);

    // The sign-in icon stands for the Google logo: the desktop loads no
    // images from the web.
    auto* google = new QPushButton(icon(QStringLiteral("login")), QStringLiteral("Continue with Google"), actions_);
    google->setObjectName(QStringLiteral("googleButton"));
    google->setIconSize(QSize(18, 18));
    setButtonVariant(google, ButtonVariant::outlined);
    // Neither account service of the desktop app can sign in with Google:
    // the button stays where people look for it, but says so before it is
    // pressed instead of failing after.
    google->setEnabled(false);
    google->setToolTip(kGoogleUnavailableText);
    connect(google, &QPushButton::clicked, this,
            [this] { runInBackground(state_->signInWithGoogle(), QStringLiteral("LoginScreen.signInWithGoogle")); });
    actions->addWidget(google);
    form->addWidget(actions_);

    page->addWidget(card);
    page->addStretch(1);
}

// Redraws everything that depends on the state, whichever part changed. It only reads the state,
// so it cannot set off another changed signal and may be called at any time after build.
void LoginScreen::refresh()
{
    const bool busy = state_->busy();
    spinner_->setVisible(busy);
    actions_->setVisible(!busy);
    const std::optional<QString> error = state_->errorText();
    error_->setText(error.value_or(QString()));
    // An empty label would still take up room in the form, so it is hidden rather than just
    // cleared.
    error_->setVisible(error.has_value());
    const bool hidden = state_->passwordHidden();
    password_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // Icon and tooltip name what a click will do, not the present state: while the password is
    // hidden they offer to show it.
    visibility_->setIcon(icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off")));
    visibility_->setToolTip(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    visibility_->setText(visibility_->toolTip());
}

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Decided at each showing rather than in the constructor, because the navigator can only know
    // the page once the screen has been handed to it. As the root page the screen has no way back.
    back_->setVisible(Navigator::instance().pageOf(this) != nullptr);
    // Typing starts in the form, not on the way back.
    if (!password_->hasFocus())
        email_->setFocus();
}

// The answer to closeRequested. Closing may end the life of the screen and its state, which is why
// the flows look at self again after emitting that signal.
void LoginScreen::closeIfPushed()
{
    // Only a pushed screen closes; as the root page it stays.
    if (Navigator::instance().pageOf(this))
        Navigator::instance().close(this);
}

} // namespace orvello
