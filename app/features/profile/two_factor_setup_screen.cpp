/*
 * Shows whether the second factor is on and lets the user enrol or remove one, while
 * TwoFactorSetupState does the work. build() creates the widgets once; after that refresh()
 * redraws them from the state on every changed() signal. Clicks travel the other way: they start a
 * coroutine of the state, whose outcome comes back through changed() and not as a return value.
 * The first show event starts the loading of the factors.
 */
#include "app/features/profile/two_factor_setup_screen.h"

#include "app/features/profile/two_factor_setup_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kOnGreen(0xFF2E7D32);

// Word wrap lets long sentences break inside the column instead of forcing the page wider.
QLabel* textLabel(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setTextStyle(label, role);
    return label;
}

// One line of the information card: a small grey icon and a small grey text
// beside it that may wrap.
class InfoRow : public QWidget {
public:
    InfoRow(const QString& iconName, const QString& text, QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        QLabel* glyph = iconLabel(iconName, 18, QColor(), this);
        setTextTone(glyph, TextTone::muted);
        row->addWidget(glyph, 0, Qt::AlignTop);
        QLabel* label = textLabel(text, TextRole::bodySmall, this);
        setTextTone(label, TextTone::muted);
        // The stretch gives the text all the width the glyph leaves, and the glyph's top alignment
        // keeps it beside the first line when the text wraps.
        row->addWidget(label, 1);
    }
};

// Grows sideways to fill its panel but keeps its natural height. The glyph's colour is read from
// the theme once, when the button is made.
QPushButton* wideButton(const QString& text, const QString& iconName, ButtonVariant variant, QWidget* parent)
{
    // A filled button's glyph takes the button's text colour; the theme's
    // icon colour would be dark on the dark fill.
    const QIcon glyph = variant == ButtonVariant::filled ? icon(iconName, AppThemes::current().colors.onPrimary)
                                                         : icon(iconName);
    auto* button = new QPushButton(glyph, text, parent);
    setButtonVariant(button, variant);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

TwoFactorSetupScreen::TwoFactorSetupScreen(QWidget* parent)
    : TwoFactorSetupScreen(nullptr, parent)
{
}

TwoFactorSetupScreen::TwoFactorSetupScreen(std::shared_ptr<platform::Auth> auth, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"TwoFactorSetupScreen"_s);
    // Created before build(), which captures it in the click handlers. It is a child of the screen
    // and goes with it.
    state_ = new TwoFactorSetupState(std::move(auth), this);
    state_->setDialogParent(this);
    build();
    connect(state_, &TwoFactorSetupState::changed, this, &TwoFactorSetupScreen::refresh);
    // Nothing has been signalled yet, so this first call fills in the empty labels and picks the
    // visible panel. It has to follow build(), since it dereferences the widgets made there.
    refresh();
}

// Lays out both pages and all three panels of the status card at once. No widget is added or
// removed later; refresh() only changes texts, visibility and enabled states.
void TwoFactorSetupScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppHeaderOptions options;
    options.title = u"Two-Factor Authentication"_s;
    layout->addWidget(new AppHeader(std::move(options), this));

    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);

    auto* progress = new QWidget(pages_);
    auto* progressLayout = new QVBoxLayout(progress);
    auto* spinner = new Spinner(progress);
    spinner->setObjectName(u"twoFactorProgress"_s);
    progressLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // Added first and so page 0, with the scrolling content as page 1. refresh() selects them by
    // these numbers, which makes the order of the two addWidget calls matter.
    pages_->addWidget(progress);

    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    scroll->setWidget(boundedColumn(content, PageWidth::Form));
    pages_->addWidget(scroll);

    // The status card.
    auto* status = new Card(content);
    status->setObjectName(u"twoFactorStatusCard"_s);
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(16, 16, 16, 16);
    statusLayout->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    shield_ = new QLabel(status);
    shield_->setObjectName(u"twoFactorShield"_s);
    top->addWidget(shield_, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    // Heading, summary and shield start empty because their content depends on whether the factor
    // is on; refresh() sets them.
    heading_ = textLabel(QString(), TextRole::titleMedium, status);
    heading_->setObjectName(u"twoFactorHeading"_s);
    lines->addWidget(heading_);
    summary_ = textLabel(QString(), TextRole::bodySmall, status);
    summary_->setObjectName(u"twoFactorSummary"_s);
    setTextTone(summary_, TextTone::muted);
    lines->addWidget(summary_);
    top->addLayout(lines, 1);
    statusLayout->addLayout(top);

    // This panel, offPanel_ and enrolPanel_ sit one below the other in the same layout. refresh()
    // shows exactly one of them, and hidden widgets take no room, so they appear to replace each
    // other.
    onPanel_ = new QWidget(status);
    auto* onLayout = new QVBoxLayout(onPanel_);
    onLayout->setContentsMargins(0, 0, 0, 0);
    QPushButton* disable = wideButton(u"Disable Two-Factor Authentication"_s, u"remove_moderator"_s, ButtonVariant::outlined, onPanel_);
    disable->setObjectName(u"disableTwoFactorButton"_s);
    const QColor red = AppThemes::current().colors.error;
    // Replaces the glyph wideButton() chose, so that icon, text and border are all in the error
    // colour. The one arg() call fills both %1 places in the style sheet.
    disable->setIcon(icon(u"remove_moderator"_s, red));
    disable->setStyleSheet(u"QPushButton { color: %1; border-color: %1; }"_s.arg(cssColor(red)));
    onLayout->addWidget(disable);
    statusLayout->addWidget(onPanel_);

    offPanel_ = new QWidget(status);
    auto* offLayout = new QVBoxLayout(offPanel_);
    offLayout->setContentsMargins(0, 0, 0, 0);
    offLayout->setSpacing(12);
    offLayout->addWidget(textLabel(
        u"When enabled, you will be asked for a 6-digit code from your authenticator app each time you sign in."_s,
        TextRole::bodyMedium, offPanel_));
    QPushButton* setUp = wideButton(u"Set Up Authenticator App"_s, u"qr_code_scanner"_s, ButtonVariant::filled, offPanel_);
    setUp->setObjectName(u"setUpTwoFactorButton"_s);
    offLayout->addWidget(setUp);
    statusLayout->addWidget(offPanel_);

    // The set-up under way, in place of the set-up button.
    enrolPanel_ = new QWidget(status);
    enrolPanel_->setObjectName(u"twoFactorEnrolment"_s);
    auto* enrolLayout = new QVBoxLayout(enrolPanel_);
    enrolLayout->setContentsMargins(0, 0, 0, 0);
    enrolLayout->setSpacing(10);
    enrolLayout->addWidget(textLabel(u"1. Scan this code with your authenticator app."_s, TextRole::bodyMedium, enrolPanel_));
    qrCode_ = new QLabel(enrolPanel_);
    qrCode_->setObjectName(u"twoFactorQrCode"_s);
    qrCode_->setAccessibleName(u"QR code for your authenticator app"_s);
    enrolLayout->addWidget(qrCode_, 0, Qt::AlignHCenter);
    QLabel* byHand = textLabel(u"Can’t scan it? Enter this key in the app instead:"_s, TextRole::bodySmall, enrolPanel_);
    setTextTone(byHand, TextTone::muted);
    enrolLayout->addWidget(byHand);
    secret_ = new QLabel(enrolPanel_);
    secret_->setObjectName(u"twoFactorSecret"_s);
    // Lets the key be marked and copied, for an authenticator app on the same computer.
    secret_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(16);
    secret_->setFont(mono);
    secret_->setAlignment(Qt::AlignCenter);
    secret_->setWordWrap(true);
    enrolLayout->addWidget(secret_);
    enrolLayout->addWidget(textLabel(u"2. Enter the 6-digit code the app shows."_s, TextRole::bodyMedium, enrolPanel_));
    code_ = new QLineEdit(enrolPanel_);
    code_->setObjectName(u"twoFactorCodeField"_s);
    code_->setPlaceholderText(u"6-digit code"_s);
    code_->setMaxLength(6);
    code_->setAlignment(Qt::AlignCenter);
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    // Zero to six digits are accepted, not exactly six, because QLineEdit emits returnPressed only
    // while its validator finds the text acceptable. With "123" in the field Return therefore
    // still reaches confirmCode(), which answers with a message; a pattern of exactly six digits
    // would make the key do nothing.
    code_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,6}"_s), code_));
    enrolLayout->addWidget(code_);
    codeError_ = textLabel(QString(), TextRole::bodySmall, enrolPanel_);
    codeError_->setObjectName(u"twoFactorCodeError"_s);
    setTextTone(codeError_, TextTone::error);
    enrolLayout->addWidget(codeError_);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // Turns beside the buttons while a code is checked, so the form stays in view. The large
    // spinner on page 0 replaces the whole page instead and stands for the state's busy phases.
    verifying_ = new Spinner(enrolPanel_, 20);
    actions->addWidget(verifying_);
    cancel_ = new QPushButton(u"Cancel"_s, enrolPanel_);
    cancel_->setObjectName(u"cancelEnrolmentButton"_s);
    setButtonVariant(cancel_, ButtonVariant::text);
    actions->addWidget(cancel_);
    verify_ = new QPushButton(u"Verify and Enable"_s, enrolPanel_);
    verify_->setObjectName(u"verifyEnrolmentButton"_s);
    setButtonVariant(verify_, ButtonVariant::filled);
    actions->addWidget(verify_);
    enrolLayout->addLayout(actions);
    statusLayout->addWidget(enrolPanel_);
    column->addWidget(status);

    // The information card.
    auto* info = new Card(content);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(16, 16, 16, 16);
    infoLayout->setSpacing(10);
    infoLayout->addWidget(textLabel(u"About two-factor authentication"_s, TextRole::titleSmall, info));
    infoLayout->addWidget(new InfoRow(u"phone_android"_s,
        u"Works with Google Authenticator, Authy, Microsoft Authenticator, and other TOTP apps."_s, info));
    infoLayout->addWidget(new InfoRow(u"offline_bolt"_s,
        u"Codes are generated on your device without internet — refreshed every 30 seconds."_s, info));
    infoLayout->addWidget(
        new InfoRow(u"lock"_s, u"Even if your password is compromised, your account stays protected."_s, info));
    column->addWidget(info);
    column->addStretch(1);

    // The handlers hold a guarded pointer, which reads null once the state object is destroyed.
    const QPointer<TwoFactorSetupState> state(state_);
    connect(setUp, &QPushButton::clicked, this, [state] {
        // The click returns at once; the coroutine runs on in the background, and the text names
        // it there.
        if (state)
            runInBackground(state->startEnrolment(), u"TwoFactorSetupState.startEnrolment"_s);
    });
    connect(disable, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->removeFactor(), u"TwoFactorSetupState.removeFactor"_s);
    });
    // Shared by the button and the Return key. The text is read at the moment of the press and
    // passed by value, so the running coroutine keeps its own copy whatever happens to the field.
    const auto verify = [this, state] {
        if (state)
            runInBackground(state->confirmCode(code_->text()), u"TwoFactorSetupState.confirmCode"_s);
    };
    connect(verify_, &QPushButton::clicked, this, verify);
    connect(code_, &QLineEdit::returnPressed, this, verify);
    // Cancelling needs no background task: it only drops local data and signals the change.
    connect(cancel_, &QPushButton::clicked, this, [state] {
        if (state)
            state->cancelEnrolment();
    });
}

void TwoFactorSetupScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the screen is hidden and shown. Without the flag each of
    // them would reload the factors and put the progress page over a set-up under way.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Derives everything from the state and keeps no history beyond the key of the drawn QR code, so
// it may run any number of times and in any phase.
void TwoFactorSetupScreen::refresh()
{
    const TwoFactorSetupState& s = *state_;
    pages_->setCurrentIndex(s.busy() ? 0 : 1);
    const bool on = s.totpEnrolled();
    // An enrolled factor wins over a set-up, which is what keeps the three panel conditions below
    // mutually exclusive.
    const bool enrolling = !on && s.enrolling();
    const QColor grey = AppThemes::current().colors.onSurfaceVariant;
    shield_->setPixmap(icon(on ? u"verified_user"_s : u"shield"_s, on ? kOnGreen : grey).pixmap(40, 40));
    heading_->setText(on ? u"Two-Factor Authentication is ON"_s : u"Two-Factor Authentication is OFF"_s);
    // The empty style sheet takes the green away again after the factor has been removed.
    heading_->setStyleSheet(on ? u"color: %1;"_s.arg(cssColor(kOnGreen)) : QString());
    summary_->setText(on ? u"Your account is protected with an authenticator app."_s
                         : u"Add an extra layer of security to your account."_s);
    onPanel_->setVisible(on);
    offPanel_->setVisible(!on && !enrolling);
    enrolPanel_->setVisible(enrolling);

    if (enrolling) {
        const QImage image = s.qrCode();
        // refresh() also runs when only the error or the verifying flag changes; the image then
        // has the same cache key and the pixmap is not converted again. A null image has key 0,
        // equal to the reset value, so the label simply stays empty.
        if (image.cacheKey() != shownQrCode_) {
            qrCode_->setPixmap(QPixmap::fromImage(image));
            shownQrCode_ = image.cacheKey();
        }
        secret_->setText(s.secretText());
    } else {
        // Nothing of a set-up stays on screen once it ends.
        qrCode_->clear();
        shownQrCode_ = 0;
        secret_->clear();
        // Cleared only in this branch: while the set-up goes on, a rejected code stays in the
        // field to be corrected.
        code_->clear();
    }
    const std::optional<QString> error = s.codeError();
    codeError_->setText(error.value_or(QString()));
    // Hidden, not just blank, when there is no error, so that no gap is left above the buttons.
    codeError_->setVisible(error.has_value());
    verifying_->setVisible(s.verifying());
    // While a code is being checked neither a second check nor a cancel can be started from here,
    // and the code cannot be edited.
    verify_->setEnabled(!s.verifying());
    cancel_->setEnabled(!s.verifying());
    code_->setEnabled(!s.verifying());
}

} // namespace orvello
