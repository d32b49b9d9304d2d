/*
 * Joins the traveller profile's state object to a header and four tabs and keeps them in step.
 * Typed text, picked dates, switches and changed lists go from the tabs into the state; its
 * changed and listsChanged signals bring the current values back through refresh() and
 * refreshLists(). Saving, unlocking, uploading or viewing a scan and exporting the key are
 * coroutines started in the background. The widgets must exist before the first refresh, so the
 * constructor builds them before it connects the signals.
 */
#include "app/features/trip_admin/screens/traveller_profile_screen.h"

#include "app/features/trip_admin/screens/emergency_contacts_tab.h"
#include "app/features/trip_admin/screens/insurance_accessibility_tab.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/traveller_profile_tabs.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/document_viewer.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

namespace {

// Button results travel as QVariant and are read back as int in askTravellerLeave(); the three
// values only have to differ.
constexpr int kTravellerLeaveCancel = 0;
constexpr int kTravellerLeaveDiscard = 1;
constexpr int kTravellerLeaveSave = 2;

// Turns the pressed button into a choice. A dialog closed without an answer gives an empty
// optional, which equals neither number and so ends as cancel, not as discard or save.
QCoro::Task<TravellerLeaveChoice> askTravellerLeave(QPointer<QWidget> parent)
{
    auto* dialog = new AppDialog(QStringLiteral("Save changes?"), defaultDialogParent(parent.data()));
    dialog->setMessage(QStringLiteral("You have unsaved changes."));
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, QVariant(kTravellerLeaveCancel));
    dialog->addResultButton(QStringLiteral("Discard"), ButtonVariant::destructiveText, QVariant(kTravellerLeaveDiscard));
    dialog->addResultButton(QStringLiteral("Save"), ButtonVariant::filled, QVariant(kTravellerLeaveSave));
    const std::optional<int> answer = co_await showAppDialog<int>(dialog);
    if (answer == kTravellerLeaveDiscard)
        co_return TravellerLeaveChoice::discard;
    if (answer == kTravellerLeaveSave)
        co_return TravellerLeaveChoice::save;
    co_return TravellerLeaveChoice::cancel;
}

QCoro::Task<std::optional<PickedFile>> pickTravellerScan()
{
    // The picker's patterns are matched as written, so both cases are
    // offered; the state checks the extension again in any case.
    QStringList extensions = TravellerProfileState::scanExtensions();
    // Loops over a fresh list and not over extensions, which grows inside the loop; appending to
    // the list being walked could invalidate its iterators. An entry "jpg" would gain "JPG" beside
    // it.
    for (const QString& e : TravellerProfileState::scanExtensions())
        extensions << e.toUpper();
    std::optional<PickedFile> picked = co_await pickFile(std::move(extensions));
    co_return picked;
}

// The hooks' coroutines take the state by value, so that a hook copied or
// dropped while its coroutine waits leaves nothing dangling.
QCoro::Task<bool> travellerMayLeave(QPointer<TravellerProfileState> state)
{
    // With the state gone there are no edits left to ask about, so leaving is allowed.
    if (!state)
        co_return true;
    const bool leave = co_await state->mayLeave();
    co_return leave;
}

QCoro::Task<bool> travellerUnlock(QPointer<TravellerProfileState> state)
{
    // With the state gone nothing can be unlocked, so a waiting tab is told no and does not go on
    // with its edit.
    if (!state)
        co_return false;
    const bool unlocked = co_await state->unlock();
    co_return unlocked;
}

} // namespace

// The closures may be kept longer than the widget they were made for, so the parent is held
// through a guarded pointer and read only when a dialog is opened.
TravellerProfilePrompts defaultTravellerProfilePrompts(QWidget* dialogParent)
{
    TravellerProfilePrompts prompts;
    QPointer<QWidget> parent(dialogParent);
    prompts.askLeave = [parent] { return askTravellerLeave(parent); };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    prompts.pickScan = [] { return pickTravellerScan(); };
    return prompts;
}

TravellerProfileScreen::TravellerProfileScreen(TravellerProfileBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TravellerProfileScreen"));
    // The state is a child of the screen and is deleted with it, which is why coroutines that may
    // still be waiting hold it through QPointer.
    state_ = new TravellerProfileState(std::move(backend), this);
    state_->setPrompts(defaultTravellerProfilePrompts(this));
    state_->setDialogParent(this);
    // build() reads state_ and creates the widgets that refresh() uses without null checks, so it
    // belongs between creating the state and connecting its signals.
    build();
    connect(state_, &TravellerProfileState::changed, this, &TravellerProfileScreen::refresh);
    connect(state_, &TravellerProfileState::listsChanged, this, &TravellerProfileScreen::refreshLists);
    // The signals report later changes only; these two calls show the starting values.
    refresh();
    refreshLists();
}

TravellerProfileScreen::~TravellerProfileScreen() = default;

void TravellerProfileScreen::setPrompts(TravellerProfilePrompts prompts)
{
    state_->setPrompts(std::move(prompts));
}

void TravellerProfileScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Started here and not in the constructor, so that a new screen can be given other prompts
    // through setPrompts() first. A show event comes each time the screen is shown again, so
    // start() can be called more than once.
    state_->start();
}

// Creates all widgets once; later updates only change their contents and visibility. The order
// matters in places: the tabs must exist before connectFields() looks up their fields, and the
// pages must be added in the order of the tab titles.
void TravellerProfileScreen::build()
{
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    save_ = headerActionButton(QStringLiteral("save"), QStringLiteral("Save"), QStringLiteral("travellerProfileSave"), {}, actions);
    row->addWidget(save_);
    more_ = headerActionButton(QStringLiteral("more_vert"), QStringLiteral("More"), QStringLiteral("travellerProfileMore"), {}, actions);
    // The button has no action of its own, so a press opens the menu at once.
    more_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(more_);
    QAction* exportKey = menu_->addAction(icon(QStringLiteral("vpn_key")), QStringLiteral("Export encryption key"));
    more_->setMenu(menu_);
    row->addWidget(more_);
    busy_ = new Spinner(actions, 20);
    busy_->setObjectName(QStringLiteral("travellerProfileBusy"));
    busy_->setColor(Qt::white);
    busy_->setToolTip(QStringLiteral("Saving"));
    // Hidden at first; refresh() shows it in place of the Save and More buttons while the state is
    // busy.
    busy_->hide();
    row->addWidget(busy_);

    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("travellerProfileTabs"));
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setDrawBase(false);
    // "&&": a single "&" would mark the next letter as a shortcut.
    for (const QString& title : {QStringLiteral("Identity && Passport"), QStringLiteral("Emergency Contacts"),
             QStringLiteral("Insurance && Accessibility"), QStringLiteral("Medical")})
        tabs_->addTab(title);

    AppHeaderOptions options;
    options.title = QStringLiteral("Traveller Profile");
    options.actions = {actions};
    options.bottom = tabs_;
    QPointer<TravellerProfileState> state(state_);
    // Going back from the header waits for this answer, so unsaved edits can be asked about first.
    // The hook captures the guarded state and not the screen.
    options.beforeBack = [state] { return travellerMayLeave(state); };
    header_ = new AppHeader(std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);

    body_ = new QStackedWidget(this);
    loading_ = new QWidget(body_);
    loading_->setObjectName(QStringLiteral("travellerProfileLoading"));
    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->addWidget(new Spinner(loading_), 0, Qt::AlignCenter);
    body_->addWidget(loading_);

    // A stack within a stack: body_ switches between the loading page and the tabs, while pages_
    // switches between the tabs. The chosen tab is therefore kept when the loading page appears
    // for a while.
    pages_ = new QStackedWidget(body_);
    IdentityPassportTabHooks identityHooks;
    // This tab does not wait for the outcome, so unlocking is simply started; it learns of the
    // result through showPassport() in refresh().
    identityHooks.unlock = [this] { runUnlock(); };
    identityHooks.dateOfBirthPicked = [this](QDate d) { state_->pickDateOfBirth(d); };
    identityHooks.issueDatePicked = [this](QDate d) { state_->pickIssueDate(d); };
    identityHooks.expiryDatePicked = [this](QDate d) { state_->pickExpiryDate(d); };
    identityHooks.uploadScan = [this] {
        runInBackground(state_->uploadScan(), QStringLiteral("TravellerProfileScreen.uploadScan"));
    };
    identityHooks.viewScan = [this] {
        // The viewer may still be working when the screen is closed, hence the guarded pointer.
        // The path is read at the time of the click, so it is the current scan's.
        runInBackground(viewDocument(QPointer<QWidget>(this), state_->backend().getDownloadUrl, state_->scanPath()),
            QStringLiteral("TravellerProfileScreen.viewScan"));
    };
    identity_ = new IdentityPassportTab(std::move(identityHooks));

    // The tabs' unlock is awaited by them (an edit opens only once unlocked).
    const auto tabUnlock = [state] { return travellerUnlock(state); };
    EmergencyContactsTabHooks contactHooks;
    contactHooks.unlock = tabUnlock;
    // The tab hands over a whole list and not a single change, and the list is moved into the
    // state.
    contactHooks.contactsChanged = [this](std::vector<EmergencyContact> list) { state_->replaceContacts(std::move(list)); };
    contacts_ = new EmergencyContactsTab(std::move(contactHooks));

    InsuranceAccessibilityTabHooks insuranceHooks;
    insuranceHooks.unlock = tabUnlock;
    insuranceHooks.policiesChanged = [this](std::vector<TravelInsurance> list) { state_->replacePolicies(std::move(list)); };
    insuranceHooks.mobilityChanged = [this](bool on) { state_->setMobilityAssistance(on); };
    insuranceHooks.medicationChanged = [this](bool on) { state_->setMedicationInHandLuggage(on); };
    insurance_ = new InsuranceAccessibilityTab(std::move(insuranceHooks));

    medical_ = new MedicalTab([this] { runUnlock(); });

    // Same order as the titles above, because the tab bar's index is passed straight to pages_:
    // index 2 is the insurance tab in both. The casts give the list one element type.
    for (QWidget* tab : {static_cast<QWidget*>(identity_), static_cast<QWidget*>(contacts_),
             static_cast<QWidget*>(insurance_), static_cast<QWidget*>(medical_)})
        pages_->addWidget(wrapTab(tab));
    body_->addWidget(pages_);
    layout->addWidget(body_, 1);

    // Needs the tabs created above and fills fields_, which the constructor's first refresh() then
    // reads.
    connectFields();
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    connect(save_, &QToolButton::clicked, this, [this] {
        // The state is passed as a parameter so that the coroutine holds its own guarded pointer;
        // a captured one would vanish with the lambda. The result of save() is dropped here.
        runInBackground(
            [](QPointer<TravellerProfileState> s) -> QCoro::Task<> {
                if (s)
                    static_cast<void>(co_await s->save());
            }(state_),
            QStringLiteral("TravellerProfileScreen.save"));
    });
    connect(exportKey, &QAction::triggered, this,
        [this] { runInBackground(state_->exportKey(), QStringLiteral("TravellerProfileScreen.exportKey")); });
}

// Puts a tab into a scrolling page and returns the holder that goes into pages_. The tabs are
// created without a parent, so this is where they get one.
QWidget* TravellerProfileScreen::wrapTab(QWidget* tab)
{
    auto* holder = new QWidget(pages_);
    ScrollPage page = makeScrollPage(holder, QMargins(16, 8, 16, 24), 10, PageWidth::Form);
    tab->setParent(page.content);
    page.column->addWidget(tab);
    // Takes up the spare height, so a short tab stays at the top and is not stretched.
    page.column->addStretch(1);
    return holder;
}

// Null when connectFields() found no widget for the field, so callers have to check.
ProfileField* TravellerProfileScreen::field(TravellerTextField f) const
{
    return fields_[static_cast<std::size_t>(f)];
}

// Finds the widget for each text field and sends its edits to the state. This relies on the enum's
// values running from 0 to kTravellerTextFieldCount - 1, since they also index fields_.
void TravellerProfileScreen::connectFields()
{
    for (int i = 0; i < kTravellerTextFieldCount; ++i) {
        const auto f = static_cast<TravellerTextField>(i);
        ProfileField* widget = identity_->field(f);
        if (!widget)
            widget = medical_->field(f);
        // The insurance tab has no lookup by field, so its three fields are named one by one. A
        // further text field on that tab needs its own branch here, or its slot stays null and it
        // is neither shown nor saved into the state.
        if (!widget) {
            if (f == TravellerTextField::dietary)
                widget = insurance_->dietaryField();
            else if (f == TravellerTextField::languageNeeds)
                widget = insurance_->languageField();
            else if (f == TravellerTextField::otherAccommodations)
                widget = insurance_->otherField();
        }
        fields_[static_cast<std::size_t>(i)] = widget;
        if (!widget)
            continue;
        // textEdited comes only from the person's changes, so the setText() calls in refresh() do
        // not come back here as edits.
        connect(widget, &ProfileField::textEdited, this, [this, f, widget] { state_->editText(f, widget->text()); });
    }
}

// Drops the yes or no answer: the tabs show the lock from state_->isUnlocked() when they are
// refreshed.
void TravellerProfileScreen::runUnlock()
{
    runInBackground(
        [](QPointer<TravellerProfileState> s) -> QCoro::Task<> {
            static_cast<void>(co_await travellerUnlock(s));
        }(state_),
        QStringLiteral("TravellerProfileScreen.unlock"));
}

// Writes the state's values over what the widgets show, so a value changed only in a widget would
// be lost here; each change has to reach the state first.
void TravellerProfileScreen::refresh()
{
    body_->setCurrentWidget(state_->isLoading() ? loading_ : static_cast<QWidget*>(pages_));
    const bool busy = state_->isBusy();
    // Hiding the buttons while busy also keeps a second save or key export from being started from
    // the header.
    save_->setVisible(!busy);
    more_->setVisible(!busy);
    busy_->setVisible(busy);

    for (int i = 0; i < kTravellerTextFieldCount; ++i) {
        ProfileField* widget = fields_[static_cast<std::size_t>(i)];
        if (!widget)
            continue;
        const auto f = static_cast<TravellerTextField>(i);
        // Does nothing when the text is unchanged, so a refresh set off by typing leaves the
        // cursor where it is.
        widget->setText(state_->text(f));
        // A placeholder is visible only in an empty field, so the hint disappears as soon as a new
        // value is typed; a readable field has its hint cleared.
        widget->setPlaceholder(state_->isUnreadable(f) ? kCouldNotDecryptText : QString());
    }
    identity_->showDates(state_->dateOfBirth(), state_->issueDate(), state_->expiryDate());
    // The tab is told only whether a scan exists, not its path; viewing reads the path from the
    // state.
    identity_->showPassport(state_->isUnlocked(), !state_->scanPath().isEmpty());
    medical_->showLock(state_->isUnlocked());
    insurance_->showSwitches(state_->mobilityAssistance(), state_->medicationInHandLuggage());
}

// Runs apart from refresh(), so ordinary field changes leave the lists alone. The unlocked and
// unreadable flags are passed here as well, so a change in them reaches the lists only when the
// state emits listsChanged.
void TravellerProfileScreen::refreshLists()
{
    contacts_->showContacts(state_->contacts(), state_->isUnlocked(), state_->profileUnreadable());
    insurance_->showPolicies(state_->policies(), state_->isUnlocked(), state_->profileUnreadable());
}

} // namespace orvello
