/*
 * Shows the form that adds a vehicle by its registration, with an optional nickname. The widgets
 * hold only what is typed; whether an addition is running and which messages to show live in the
 * state object. Each change signal from it leads to a full redraw. Submitting hands both texts to
 * the state and waits, and when the vehicle is stored the screen announces it and closes. The
 * state must exist before the widgets are built, because they are connected to it.
 */
#include "app/features/vehicles/screens/add_vehicle_screen.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

QLabel* addVehicleCaption(const QString& text, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    caption->setTextFormat(Qt::PlainText);
    caption->setProperty("role", u"fieldLabel"_s);
    return caption;
}

// Starts hidden and takes no room until addVehicleShow gives it a text. Plain text format keeps
// any markup characters in a message visible as they are.
QLabel* addVehicleErrorLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextTone(label, TextTone::error);
    label->hide();
    return label;
}

// Whether there is a value decides visibility, so passing none both clears the old message and
// hides the label.
void addVehicleShow(QLabel* label, const std::optional<QString>& text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

} // namespace

AddVehicleScreen::AddVehicleScreen(QWidget* parent)
    : AddVehicleScreen(AddVehicleBackend::standard(), parent)
{
}

AddVehicleScreen::AddVehicleScreen(AddVehicleBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"addVehicleScreen"_s);
    // The order matters: build connects the registration field to the state, and redraw touches
    // widgets that build makes. The last redraw brings the form in line with the state's starting
    // values, for which no signal has arrived. As a child of the screen, the state is deleted with
    // it.
    state_ = new AddVehicleState(std::move(backend), this);
    build();
    connect(state_, &AddVehicleState::changed, this, &AddVehicleScreen::redraw);
    redraw();
}

AddVehicleScreen::~AddVehicleScreen() = default;

void AddVehicleScreen::build()
{
    AppHeaderOptions options;
    options.title = u"Add Vehicle"_s;
    options.helpSections = AddVehicleState::helpSections();
    header_ = new AppHeader(std::move(options), this);
    const ScrollPage page = makeScrollPage(this, header_, QMargins(24, 24, 24, 24), 6, PageWidth::Form);

    page.column->addWidget(addVehicleCaption(u"Registration number"_s, page.content));
    registration_ = new QLineEdit(page.content);
    registration_->setObjectName(u"addVehicleRegistration"_s);
    registration_->setAccessibleName(u"Registration number"_s);
    registration_->setPlaceholderText(u"e.g. AB12 CDE"_s);
    // Only a hint for on-screen keyboards; it does not restrict what a physical keyboard enters.
    registration_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    // QLineEdit emits returnPressed only while its validator accepts the text, so this also
    // decides whether Enter in this field submits. The field owns the validator.
    registration_->setValidator(new UpperCaseVrnFormatter(registration_));
    page.column->addWidget(registration_);
    registrationError_ = addVehicleErrorLabel(u"addVehicleRegistrationError"_s, page.content);
    page.column->addWidget(registrationError_);
    page.column->addSpacing(10);

    page.column->addWidget(addVehicleCaption(u"Nickname (optional)"_s, page.content));
    nickname_ = new QLineEdit(page.content);
    nickname_->setObjectName(u"addVehicleNickname"_s);
    nickname_->setAccessibleName(u"Nickname (optional)"_s);
    nickname_->setPlaceholderText(u"e.g. Family car"_s);
    page.column->addWidget(nickname_);
    page.column->addSpacing(14);

    // For messages about the addition as a whole; those about the registration appear directly
    // under its field.
    errorMessage_ = addVehicleErrorLabel(u"addVehicleError"_s, page.content);
    page.column->addWidget(errorMessage_);

    add_ = new QPushButton(u"Add Vehicle"_s, page.content);
    add_->setObjectName(u"addVehicleButton"_s);
    setButtonVariant(add_, ButtonVariant::filled);
    add_->setDefault(true);
    // Without its label while busy, the button keeps the height it had.
    add_->setMinimumHeight(std::max(add_->sizeHint().height(), 40));
    // Sits inside the button, centred by a layout of its own. redraw empties the button's text
    // whenever it shows the spinner, so the two don't overlap.
    spinner_ = new Spinner(add_, 18);
    spinner_->setObjectName(u"addVehicleSpinner"_s);
    spinner_->setColor(Qt::white);
    auto* spinnerRow = new QHBoxLayout(add_);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinnerRow->addWidget(spinner_, 0, Qt::AlignCenter);
    spinner_->hide();
    page.column->addWidget(add_);
    page.column->addSpacing(8);

    auto* note = new QLabel(u"We'll look up the DVLA database to retrieve MOT and tax information for this vehicle."_s,
        page.content);
    note->setObjectName(u"addVehicleNote"_s);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    setTextTone(note, TextTone::muted);
    setTextStyle(note, TextRole::bodySmall);
    page.column->addWidget(note);
    page.column->addStretch(1);

    // textEdited fires for the user's own edits and not for setText, so filling the field from
    // code would not reach registrationEdited.
    connect(registration_, &QLineEdit::textEdited, state_, &AddVehicleState::registrationEdited);
    connect(add_, &QPushButton::clicked, this, &AddVehicleScreen::submit);
    // Enter in either field presses the button, as on any desktop form.
    connect(registration_, &QLineEdit::returnPressed, this, &AddVehicleScreen::submit);
    connect(nickname_, &QLineEdit::returnPressed, this, &AddVehicleScreen::submit);
}

void AddVehicleScreen::submit()
{
    // The screen can be closed while the addition is still waiting; the guarded pointer then turns
    // null instead of dangling.
    const QPointer<AddVehicleScreen> self(this);
    // The lambda captures nothing and receives everything as parameters, because those are copied
    // into the coroutine. Captures would live in the temporary lambda object, which is gone after
    // this statement while the coroutine may still be suspended.
    runInBackground(
        [](QPointer<AddVehicleScreen> screen, QPointer<AddVehicleState> state, QString registration,
            QString nickname) -> QCoro::Task<> {
            if (!state)
                co_return;
            QCoro::Task<bool> adding = state->add(std::move(registration), std::move(nickname));
            const bool stored = co_await std::move(adding);
            // When nothing was stored the screen stays open with the typed text in place, and
            // redraw shows whatever message the state holds.
            if (!stored || !screen)
                co_return;
            // Sent before closing, while the screen is still there for its listeners.
            emit screen->added();
            Navigator::instance().close(screen.data(), QVariant(true));
        }(self, state_, registration_->text(), nickname_->text()),
        u"AddVehicleScreen.addVehicle"_s);
}

// Takes everything from the state and nothing from the previous look, so it can be called at any
// time once build has run, and repeated calls give the same result.
void AddVehicleScreen::redraw()
{
    const bool busy = state_->busy();
    addVehicleShow(registrationError_, state_->registrationError());
    addVehicleShow(errorMessage_, state_->errorMessage());
    add_->setEnabled(!busy);
    add_->setText(busy ? QString() : u"Add Vehicle"_s);
    // The disabled look is a pale grey that would hide the white spinner:
    // while busy the button keeps its own colour, only dimmed.
    add_->setStyleSheet(busy ? u"QPushButton#addVehicleButton:disabled { background: %1; }"_s.arg(
                                   cssColor(withAlpha(AppThemes::current().colors.primary, 0.7)))
                             : QString());
    // Follows the same flag as the emptied label, so the button shows either its text or the
    // spinner.
    spinner_->setVisible(busy);
}

} // namespace orvello
