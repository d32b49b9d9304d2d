/*
 * Builds the form in which a member turns location sharing on, chooses who sees the position and
 * sets the time window, plus the consent dialog and the call that opens the form in a bottom
 * sheet. The widgets hold no choices of their own: a click calls LocationSharingSheetState, which
 * emits changed(), and refresh() then repaints from the state. The state's closeRequested() ends
 * in closeSheet(). Device, consent and picker calls reach the state through a struct of functions,
 * which standard() fills with the real ones.
 */
#include "app/features/location/sheets/location_sharing_sheet.h"

#include "app/features/location/sheets/location_sharing_sheet_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

using Preset = LocationSharingSheetState::EndPreset;

// The label is a plain UTF-16 pointer so that the table can be constexpr; buildSharingSection()
// turns it into a QString.
struct EndChip {
    const char16_t* label;
    Preset preset;
};

// The order here is the order on screen. refresh() also pairs entry i with endChips_[i], so the
// chips must be created from this table in one pass, without skipping an entry.
constexpr EndChip kEndChips[] = {
    {u"+1h", Preset::plus1h},
    {u"+2h", Preset::plus2h},
    {u"+4h", Preset::plus4h},
    {u"End of day", Preset::endOfDay},
    {u"Custom\u2026", Preset::custom},
};

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::titleSmall);
    return label;
}

} // namespace

// Each member is a self-contained function, so the state can copy one out and keep it through a
// wait. The dialog parent is the only widget they refer to.
LocationSharingSheetServices LocationSharingSheetServices::standard(QWidget* dialogParent)
{
    // A copied function may still run after the widget is gone. The QPointer then reads as null,
    // where a raw pointer would dangle.
    const QPointer<QWidget> parent(dialogParent);
    LocationSharingSheetServices s;
    s.requestPermission = [] { return LocationSharingService::requestPermission(); };
    s.currentPosition = [] { return LocationSharingService::getCurrentPosition(); };
    s.hasConsented = [](const QString& groupId) { return LocationSharingService::hasConsented(groupId); };
    s.recordConsent = [](QString groupId) { return LocationSharingService::recordConsent(std::move(groupId)); };
    // A dialog that ends without an answer counts as a refusal, so consent is recorded only after
    // an explicit true.
    s.askConsent = [parent]() -> QCoro::Task<bool> {
        AppDialog* dialog = buildLocationConsentDialog(parent.data());
        const std::optional<bool> answer = co_await showAppDialog<bool>(dialog);
        co_return answer.value_or(false);
    };
    // The caller sets the dates and the parent is filled in here, which keeps the state free of
    // widgets. pickTime below works the same way.
    s.pickDate = [parent](DatePickerOptions options) {
        options.parent = parent.data();
        return showAppDatePicker(std::move(options));
    };
    s.pickTime = [parent](TimePickerOptions options) {
        options.parent = parent.data();
        return showAppTimePicker(std::move(options));
    };
    s.banner = [](const QString& text) { BannerQueue::instance().show(text); };
    s.now = [] { return Clock::now(); };
    return s;
}

// Only builds the dialog; showing it and reading the answer is left to the caller. The QVariant on
// each button is the bool that askConsent in standard() waits for.
AppDialog* buildLocationConsentDialog(QWidget* parent)
{
    auto* dialog = new AppDialog(QStringLiteral("Share your location with group members?"), defaultDialogParent(parent));
    dialog->setObjectName(QStringLiteral("locationConsentDialog"));
    dialog->setIconName(QStringLiteral("location_on"));
    dialog->setMessage(QStringLiteral("Your GPS position will be sent to this app's servers every few minutes and "
                                      "shown on the map to the members you choose.\n\n"
                                      "Sharing runs while the Location screen is open, until your chosen end time.\n\n"
                                      "You can stop at any time from the Location screen. Your position is removed "
                                      "when sharing ends."));
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, QVariant(false))
        ->setObjectName(QStringLiteral("consentCancelButton"));
    dialog->addResultButton(QStringLiteral("I agree"), ButtonVariant::filled, QVariant(true))
        ->setObjectName(QStringLiteral("consentAgreeButton"));
    dialog->setDismissible(false);
    return dialog;
}

// The state is a child of the widget and is destroyed with it. A coroutine of the state that is
// still waiting at that point finds its QPointer null and stops.
LocationSharingSheet::LocationSharingSheet(
    LocationSharingSheetArgs args, LocationSharingSheetServices services, QWidget* parent)
    : QWidget(parent)
    , state_(new LocationSharingSheetState(std::move(args), std::move(services), this))
{
    build();
}

// Passing `this` to standard() is possible here because the QWidget base is already constructed
// when state_ is initialized.
LocationSharingSheet::LocationSharingSheet(LocationSharingSheetArgs args, QWidget* parent)
    : QWidget(parent)
    , state_(new LocationSharingSheetState(std::move(args), LocationSharingSheetServices::standard(this), this))
{
    build();
}

// Runs once, from either constructor. The final refresh() dereferences the switch, the section,
// the button and the spinner, so it has to come after all of them exist.
void LocationSharingSheet::build()
{
    setObjectName(QStringLiteral("locationSharingSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("My location sharing"), this);
    title->setObjectName(QStringLiteral("locationSharingTitle"));
    setTextStyle(title, TextRole::titleLarge);
    column->addWidget(title);

    auto* switchRow = new QWidget(this);
    auto* switchLine = new QHBoxLayout(switchRow);
    switchLine->setContentsMargins(0, 0, 0, 0);
    auto* switchTitle = new QLabel(QStringLiteral("Share my location"), switchRow);
    setTextStyle(switchTitle, TextRole::bodyLarge);
    switchLine->addWidget(switchTitle, 1);
    switch_ = new QCheckBox(switchRow);
    switch_->setObjectName(QStringLiteral("shareLocationSwitch"));
    switch_->setAccessibleName(QStringLiteral("Share my location"));
    switchLine->addWidget(switch_);
    column->addWidget(switchRow);
    // The switch shows the state only: turning on waits for consent and
    // permission, so the click itself changes nothing yet.
    connect(switch_, &QCheckBox::clicked, this, [this](bool on) {
        // The check box has already flipped itself when clicked arrives, so this puts it back
        // while `on` keeps what was asked for. With sharing off, a click gives on = true, the box
        // returns to unchecked, and refresh() checks it once the state is enabled. The signal must
        // stay clicked: setChecked() does not emit it, whereas toggled would call back into this
        // handler.
        switch_->setChecked(state_->isEnabled());
        runInBackground(state_->setSharing(on), QStringLiteral("LocationSharingSheetState.setSharing"));
    });

    section_ = buildSharingSection();
    column->addWidget(section_);

    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("locationSharingButton"));
    action_->setMinimumHeight(44);
    setButtonVariant(action_, ButtonVariant::filled);
    // The layout centres the spinner inside the button itself. refresh() empties the button's text
    // while saving, so the two do not overlap.
    auto* inside = new QHBoxLayout(action_);
    inside->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(action_, 20);
    spinner_->setObjectName(QStringLiteral("locationSharingSpinner"));
    spinner_->setColor(AppThemes::current().components.buttonForeground);
    spinner_->hide();
    inside->addWidget(spinner_, 0, Qt::AlignCenter);
    connect(action_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->save(), QStringLiteral("LocationSharingSheetState.save"));
    });
    column->addSpacing(4);
    column->addWidget(action_);

    // Connected before the first user action but after the widgets are built, since a changed()
    // that arrived earlier would make refresh() use null pointers.
    connect(state_, &LocationSharingSheetState::changed, this, &LocationSharingSheet::refresh);
    connect(state_, &LocationSharingSheetState::closeRequested, this, &LocationSharingSheet::closeSheet);
    refresh();
}

// Creates the part below the switch, which refresh() hides while sharing is off. The chips are
// made once and later only change their selected state.
QWidget* LocationSharingSheet::buildSharingSection()
{
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("sharingSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new Divider(section));

    if (state_->showsShareWith()) {
        column->addSpacing(4);
        column->addWidget(sectionLabel(QStringLiteral("Share with"), section));
        auto* row = new WrapRow(8, section);
        row->setObjectName(QStringLiteral("shareWithChips"));
        // This chip gets no "uid" property. refresh() reads that as an empty string and takes it
        // as the sign for "Everyone".
        auto* everyone = new FilterChip(QStringLiteral("Everyone"));
        connect(everyone, &Chip::clicked, this, [this] { state_->selectEveryone(); });
        row->add(everyone);
        memberChips_.push_back(everyone);
        for (const auto& [uid, name] : state_->otherMembers()) {
            auto* chip = new FilterChip(name);
            chip->setProperty("uid", uid);
            // The id is copied into the lambda because the click comes long after the loop
            // variable is gone.
            connect(chip, &Chip::clicked, this, [this, id = uid] { state_->toggleMember(id); });
            row->add(chip);
            memberChips_.push_back(chip);
        }
        column->addWidget(row);
    }

    column->addSpacing(4);
    column->addWidget(sectionLabel(QStringLiteral("Share from"), section));
    fromButton_ = new QPushButton(icon(QStringLiteral("calendar_today")), QString(), section);
    fromButton_->setObjectName(QStringLiteral("shareFromButton"));
    setButtonVariant(fromButton_, ButtonVariant::outlined);
    connect(fromButton_, &QPushButton::clicked, this,
        [this] { runInBackground(state_->pickShareFrom(), QStringLiteral("LocationSharingSheetState.pickShareFrom")); });
    column->addWidget(fromButton_, 0, Qt::AlignLeft);

    column->addSpacing(4);
    column->addWidget(sectionLabel(QStringLiteral("Share until"), section));
    auto* ends = new WrapRow(8, section);
    ends->setObjectName(QStringLiteral("shareUntilChips"));
    for (const EndChip& entry : kEndChips) {
        auto* chip = new ChoiceChip(QString::fromUtf16(entry.label));
        const Preset preset = entry.preset;
        // The preset is captured by value, as `entry` ends with its loop pass.
        connect(chip, &Chip::clicked, this, [this, preset] {
            switch (preset) {
            case Preset::endOfDay:
                state_->applyEndOfDay();
                break;
            // A cancelled picker emits no changed(), so the chips are brought back to the current
            // preset before the dialogs open rather than after them.
            case Preset::custom:
                // Selected only once a date and time are chosen.
                refresh();
                runInBackground(state_->pickCustomUntil(), QStringLiteral("LocationSharingSheetState.pickCustomUntil"));
                break;
            default:
                state_->applyQuickUntil(preset);
                break;
            }
        });
        ends->add(chip);
        endChips_.push_back(chip);
    }
    column->addWidget(ends);

    auto* untilRow = new QHBoxLayout;
    untilRow->setSpacing(6);
    untilRow->addWidget(iconLabel(QStringLiteral("timer"), 18, QColor(), section));
    untilLine_ = new QLabel(section);
    untilLine_->setObjectName(QStringLiteral("shareUntilLine"));
    setTextStyle(untilLine_, TextRole::bodyMedium);
    untilRow->addWidget(untilLine_, 1);
    column->addLayout(untilRow);
    return section;
}

// Copies the whole state into the widgets and changes nothing in the state, so it can be called at
// any time after build().
void LocationSharingSheet::refresh()
{
    const LocationSharingSheetState& s = *state_;
    switch_->setChecked(s.isEnabled());
    section_->setVisible(s.isEnabled());

    // An empty selection means everyone. With nothing selected only "Everyone" is lit; picking one
    // member lights that chip and clears "Everyone"; dropping the last member lights "Everyone"
    // again.
    for (Chip* chip : memberChips_) {
        const QString uid = chip->property("uid").toString();
        chip->setSelected(uid.isEmpty() ? s.selectedUids().isEmpty() : s.isSelected(uid));
    }
    // No entry carries Preset::none, so a stored end that is still ahead shows with no chip lit.
    for (std::size_t i = 0; i < endChips_.size(); ++i)
        endChips_[i]->setSelected(kEndChips[i].preset == s.endPreset());
    fromButton_->setText(LocationSharingSheetState::dateText(s.shareFrom()));
    untilLine_->setText(QStringLiteral("Until ") + LocationSharingSheetState::dateText(s.shareUntil()));

    // A disabled button with a spinner marks a running save. The button becomes usable again when
    // the state clears its saving flag and emits changed().
    action_->setEnabled(!s.isSaving());
    // "&" would otherwise mark a shortcut letter instead of showing.
    action_->setText(s.isSaving() ? QString() : QString(s.buttonLabel()).replace(u'&', QStringLiteral("&&")));
    spinner_->setVisible(s.isSaving());
}

// Does nothing when the widget is not inside a bottom sheet, for example when it is shown on its
// own.
void LocationSharingSheet::closeSheet()
{
    if (BottomSheet* sheet = BottomSheet::of(this))
        sheet->dismiss();
}

// The arguments are taken by value and moved into the content, so the caller's copy need not
// outlive the wait.
QCoro::Task<> showLocationSharingSheet(LocationSharingSheetArgs args)
{
    BottomSheet::Options options;
    // Room for the whole form on a short window.
    options.maxHeightFraction = 1.0;
    auto* content = new LocationSharingSheet(std::move(args));
    BottomSheet* sheet = BottomSheet::open(content, options);
    if (!sheet)
        co_return;
    // The result carries nothing the caller needs: by the time the sheet closes, the state has
    // already run the save or disable callback, or the person left without saving.
    const std::optional<QVariant> ignored = co_await sheet->result();
    Q_UNUSED(ignored);
}

} // namespace orvello
