/*
 * Copies chosen sections of a traveller profile into the member's record of one trip group, from a
 * tap on the banner through the consent dialog to the two writes. The tap reaches
 * TripProfileSharingState::share(), which loads the profile and the administrators' names, then
 * gives the consent prompt a callback that runs writeShare() with the ticked keys. The state
 * object holds the record, its unreadable values and the busy and failed-load flags, and the
 * banner redraws on its changed() signal. setRecord() has to come before a share, since the merge
 * starts from the record held then. Code resuming after a wait checks a QPointer before touching
 * the object behind it.
 */
#include "app/features/trip_admin/screens/trip_profile_sharing.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/errors.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The values a read of the trip record could not decrypt lie under their
// section's key; a section replaced by the profile's leaves them behind.
UnreadableValues tripShareUnreadableKept(const UnreadableValues& unreadable, const QStringList& replaced)
{
    UnreadableValues kept;
    for (auto it = unreadable.constBegin(); it != unreadable.constEnd(); ++it) {
        // The part before the first dot is the section, so with "passport" replaced a key like
        // "passport.number" is dropped and one under "insurance" stays. A key without a dot is its
        // own section.
        const QString section = it.key().section(u'.', 0, 0);
        if (!replaced.contains(section))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

// The administrators' names, in the order the group lists them.
QCoro::Task<QStringList> tripShareAdminNames(QString groupId)
{
    const docstore::DocumentReference group = ledger::group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await group.get();
    // A group document that does not exist is read as an empty map instead of failing the share.
    const docstore::Map data = snapshot.exists() ? snapshot.data() : docstore::Map();
    const QStringList admins = GroupRepository::adminsFromData(data);
    QStringList names;
    if (admins.isEmpty())
        co_return names;
    const UserRepository users;
    const std::vector<User> found = co_await users.getUsersByIds(admins);
    // Walks the administrators rather than the users found, so the group's order holds whatever
    // order the lookup returned. A uid with no matching user is skipped, which can leave fewer
    // names than administrators.
    for (const QString& uid : admins) {
        for (const User& u : found) {
            if (u.id == uid) {
                names << u.displayLabel();
                break;
            }
        }
    }
    co_return names;
}

} // namespace

const QStringList& tripShareableSections()
{
    // These strings are compared exactly in the label, availability and merge functions below, and
    // with the first part of each unreadable value's key. A new section needs an entry in all of
    // them.
    static const QStringList keys {u"personalId"_s, u"passport"_s, u"emergencyContacts"_s, u"insurance"_s,
        u"accessibility"_s};
    return keys;
}

QString tripShareSectionLabel(const QString& key)
{
    if (key == u"personalId"_s)
        return u"Personal ID"_s;
    if (key == u"passport"_s)
        return u"Passport & Documents"_s;
    if (key == u"emergencyContacts"_s)
        return u"Emergency Contacts"_s;
    if (key == u"insurance"_s)
        return u"Travel Insurance"_s;
    if (key == u"accessibility"_s)
        return u"Accessibility"_s;
    return key;
}

TripShareSelection tripShareAvailability(const TravellerProfile& profile)
{
    // An optional section counts as available once it holds a value, whatever its fields contain;
    // a list needs at least one entry. The dialog shows its rows in the order written here.
    return {
        {u"personalId"_s, profile.personalId.has_value()},
        {u"passport"_s, profile.passport.has_value()},
        {u"emergencyContacts"_s, !profile.emergencyContacts.empty()},
        {u"insurance"_s, !profile.insurance.empty()},
        {u"accessibility"_s, profile.accessibility.has_value()},
    };
}

TripProfile tripProfileWithShared(const std::optional<TripProfile>& base, const QString& memberUid,
    const TravellerProfile& profile, const QStringList& sections)
{
    TripProfile out = base.value_or(TripProfile {});
    out.uid = memberUid;
    // The assignment copies an absent value too: selecting a section the profile lacks clears the
    // one in the trip record.
    if (sections.contains(u"personalId"_s))
        out.personalId = profile.personalId;
    if (sections.contains(u"passport"_s))
        out.passport = profile.passport;
    if (sections.contains(u"emergencyContacts"_s))
        out.emergencyContacts = profile.emergencyContacts;
    if (sections.contains(u"insurance"_s))
        out.insurance = profile.insurance;
    if (sections.contains(u"accessibility"_s))
        out.accessibility = profile.accessibility;
    return out;
}

QStringList tripShareSelectedKeys(const TripShareSelection& selection)
{
    QStringList keys;
    // The outer loop runs over the table, so its order wins and keys outside it are dropped.
    // Insurance ticked, passport ticked and personalId unticked, in that order, give passport,
    // insurance.
    for (const QString& key : tripShareableSections()) {
        for (const auto& [k, on] : selection) {
            if (k == key && on)
                keys << key;
        }
    }
    return keys;
}

// ---- the state ----

TripProfileSharingState::TripProfileSharingState(QString groupId, QString memberUid, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , memberUid_(std::move(memberUid))
{
}

TripProfileSharingState::~TripProfileSharingState() = default;

void TripProfileSharingState::setRecord(std::optional<TripProfile> record, UnreadableValues unreadable)
{
    // Both members are replaced before changed() goes out, because the unreadable values belong to
    // this record and writeShare() filters them to match it.
    record_ = std::move(record);
    unreadable_ = std::move(unreadable);
    emit changed();
}

void TripProfileSharingState::setLoadFailed(bool failed)
{
    loadFailed_ = failed;
    emit changed();
}

void TripProfileSharingState::setBusy(bool busy)
{
    busy_ = busy;
    emit changed();
}

void TripProfileSharingState::banner(const QString& text) const
{
    // The prompt may be unset, in which case the flow runs without messages.
    if (prompts_.showBanner)
        prompts_.showBanner(text);
}

QCoro::Task<> TripProfileSharingState::share()
{
    // Tested and set before the first co_await, so a second tap during the reads or the open
    // dialog does nothing.
    if (busy_)
        co_return;
    if (loadFailed_) {
        banner(kLoadFailedText);
        co_return;
    }
    QPointer<TripProfileSharingState> self(this);
    setBusy(true);
    // Copied because the state may be deleted while a read is pending; after the first co_await
    // the try block uses only locals.
    const QString groupId = groupId_;
    std::optional<DecryptedProfile> profile;
    QStringList adminNames;
    QString failure;
    try {
        // Only the member's own profile goes into their own record.
        if (signedInUserId() != memberUid_)
            throw docstore::StoreError(u"permission-denied"_s, u"Only the member can share their profile into their trip record."_s);
        const TravellerProfileRepository profiles;
        profile = co_await profiles.getProfile();
        // The names are needed only for a dialog that will be shown. A failure to read them ends
        // the share just as a failed profile read does.
        if (profile)
            adminNames = co_await tripShareAdminNames(groupId);
    } catch (...) {
        log::logFailure(log::user(), u"TripProfileSharingState.share", std::current_exception());
        failure = log::shownText(std::current_exception());
    }
    if (!self)
        co_return;
    // A failed read shows its error text, while a read that worked but found no profile asks the
    // member to complete one. Busy is cleared first, so the banner can be tapped again.
    if (!failure.isEmpty() || !profile) {
        setBusy(false);
        banner(failure.isEmpty() ? kNoProfileText : kErrorPrefix + failure);
        co_return;
    }
    const TravellerProfile own = profile->record;
    // A coroutine lambda reads its captures from the closure, not from its own frame, so whoever
    // calls this must keep the std::function alive until the task ends. The dialog does so by
    // holding it as a by-value parameter of its own coroutine.
    const TripSharePrompts::Share write = [self, own](QStringList sections) -> QCoro::Task<QString> {
        if (!self)
            co_return u"The record was closed."_s;
        const QString result = co_await self->writeShare(own, sections);
        co_return result;
    };
    // The local copy keeps the callback alive if the state, and prompts_ with it, is deleted while
    // the dialog is open. Without a consent prompt nothing is written.
    const auto consent = prompts_.consent;
    if (consent)
        co_await consent(tripShareAvailability(own), adminNames, write);
    // Busy lasts until the dialog has closed, whether the member shared or cancelled.
    if (self)
        setBusy(false);
}

QCoro::Task<QString> TripProfileSharingState::writeShare(TravellerProfile profile, QStringList sections)
{
    QPointer<TripProfileSharingState> self(this);
    const QString groupId = groupId_;
    // In the order of the table, whatever order the dialog gave.
    QStringList keys;
    // Filtering the table also removes unknown keys and repeats: "passport", "x", "passport"
    // becomes just "passport".
    for (const QString& key : tripShareableSections()) {
        if (sections.contains(key))
            keys << key;
    }
    // The merge is made on a copy; record_ changes only after both writes, so a failure leaves the
    // screen's record as it was.
    const TripProfile record = tripProfileWithShared(record_, memberUid_, profile, keys);
    const UnreadableValues kept = tripShareUnreadableKept(unreadable_, keys);
    QString failure;
    try {
        // Thrown inside the try so that an empty choice comes back as failure text like any other
        // error, before anything is written.
        if (keys.isEmpty())
            throw docstore::StoreError::invalidArgument(u"Choose at least one section to share."_s);
        const TripAdminRepository trips;
        // Each shared section replaces the trip's whole, so a value the
        // profile no longer holds does not linger in the trip.
        co_await trips.saveProfile(groupId, record, kept, keys);
        const TravellerProfileRepository profiles;
        // Runs only once the record is saved, so the profile does not list a share whose save
        // failed.
        co_await profiles.updateSharing(groupId, keys);
    } catch (...) {
        log::logFailure(log::user(), u"TripProfileSharingState.writeShare", std::current_exception());
        failure = log::shownText(std::current_exception());
    }
    if (!failure.isEmpty())
        co_return failure;
    // The writes have succeeded even if the state is gone by now, so only the local update and the
    // signals depend on it. The members are set before the signals, so a slot that reads record()
    // gets the new one.
    if (self) {
        record_ = record;
        unreadable_ = kept;
        emit changed();
        emit recordShared(DecryptedRecord<TripProfile> {record, kept});
        banner(kSharedText);
    }
    co_return QString();
}

// ---- the banner ----

TripShareBanner::TripShareBanner(QString groupId, QString memberUid, QWidget* parent)
    : Card(Variant::filled, parent)
    , state_(new TripProfileSharingState(std::move(groupId), std::move(memberUid), this))
{
    setObjectName(u"tripShareBanner"_s);
    // Lets the banner take keyboard focus, without which keyPressEvent() would not be reached.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const ColorScheme& colors = AppThemes::current().colors;
    // Style sheets write the namespace separator "::" as "--" in a type selector.
    setStyleSheet(u"orvello--TripShareBanner { background: %1; border-radius: 12px; } orvello--TripShareBanner QLabel { color: %2; }"_s.arg(
        cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(iconLabel(u"share"_s, 24, colors.onPrimaryContainer, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(u"Share profile sections with this trip"_s, this);
    setTextStyle(title_, TextRole::titleSmall);
    line_ = new QLabel(this);
    line_->setObjectName(u"shareBannerLine"_s);
    line_->setWordWrap(true);
    setTextStyle(line_, TextRole::bodySmall);
    texts->addWidget(title_);
    texts->addWidget(line_);
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(u"chevron_right"_s, 24, colors.onPrimaryContainer, this));

    TripSharePrompts prompts;
    // share() calls its own copy of this callback, which can outlive the banner; the QPointer then
    // yields null instead of a dangling parent.
    const QPointer<QWidget> where(this);
    prompts.consent = [where](TripShareSelection available, QStringList adminNames, TripSharePrompts::Share share) {
        return showTripShareConsentDialog(where, std::move(available), std::move(adminNames), std::move(share));
    };
    prompts.showBanner = [](QString text) { BannerQueue::instance().show(text); };
    state_->setPrompts(std::move(prompts));

    connect(state_, &TripProfileSharingState::changed, this, &TripShareBanner::refresh);
    connect(state_, &TripProfileSharingState::recordShared, this, &TripShareBanner::recordShared);
    // No changed() has been emitted yet, so this first call fills in the text and cursor.
    refresh();
}

QString TripShareBanner::lineText() const { return line_->text(); }

void TripShareBanner::refresh()
{
    line_->setText(state_->loadFailed() ? TripProfileSharingState::kLoadFailedText
                                        : u"Copy your traveller profile data into this group."_s);
    setEnabled(!state_->loadFailed());
    // While busy the banner stays enabled and only the cursor turns to an arrow; a failed load
    // disables it as well.
    setCursor(state_->isOffered() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TripShareBanner::start()
{
    if (!isEnabled() || !state_->isOffered())
        return;
    const QPointer<TripProfileSharingState> state(state_);
    // The event handler returns at once while the flow goes on; share() reports its outcomes
    // through the banner prompt.
    runInBackground(state->share(), u"TripShareBanner.share"_s);
}

void TripShareBanner::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the banner does not start the flow, so a press can be abandoned by
    // dragging away, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        start();
        return;
    }
    Card::mouseReleaseEvent(event);
}

void TripShareBanner::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        start();
        return;
    }
    Card::keyPressEvent(event);
}

void TripShareBanner::changeEvent(QEvent* event)
{
    Card::changeEvent(event);
    // title_ is null until the constructor has made it, so an earlier change is ignored.
    if (event->type() == QEvent::EnabledChange && title_) {
        for (QLabel* label : {title_, line_})
            setTextTone(label, isEnabled() ? TextTone::normal : TextTone::muted);
    }
}

// ---- the consent dialog ----

AppDialog* buildTripShareConsentDialog(QWidget* parent, const TripShareSelection& available,
    const QStringList& adminNames, TripSharePrompts::Share share)
{
    auto* dialog = new AppDialog(u"Share with this Trip"_s, parent);
    dialog->setObjectName(u"tripShareConsentDialog"_s);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QLabel(u"Select which sections to share:"_s, body);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    // Shared because the lambdas below outlive this function. The boxes themselves belong to the
    // body, so the pointers are good only while the dialog exists.
    auto boxes = std::make_shared<std::vector<std::pair<QString, QCheckBox*>>>();
    for (const auto& [key, on] : available) {
        // "&" would be taken for a shortcut mark.
        auto* box = new QCheckBox(QString(tripShareSectionLabel(key)).replace(u'&', u"&&"_s), body);
        box->setObjectName(u"share_"_s + key);
        box->setChecked(on);
        // A section the profile lacks stays unticked and cannot be ticked, so a share from here
        // does not blank it in the trip record.
        box->setEnabled(on);
        column->addWidget(box);
        boxes->emplace_back(key, box);
    }
    column->addSpacing(8);
    auto* explain = new QLabel(u"The following group admins will be able to see this information:"_s, body);
    explain->setWordWrap(true);
    setTextStyle(explain, TextRole::bodySmall);
    column->addWidget(explain);
    for (const QString& name : adminNames) {
        auto* line = new QWidget(body);
        line->setObjectName(u"shareAdminRow"_s);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(iconLabel(u"person"_s, 16, QColor(), line));
        auto* text = new QLabel(name, line);
        setTextStyle(text, TextRole::bodySmall);
        row->addWidget(text, 1);
        column->addWidget(line);
    }
    auto* error = new QLabel(body);
    error->setObjectName(u"saveError"_s);
    error->setWordWrap(true);
    setTextTone(error, TextTone::error);
    error->setVisible(false);
    column->addWidget(error);
    body->setMinimumWidth(360);
    dialog->setBody(body);

    QPushButton* cancel = dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    cancel->setObjectName(u"cancelButton"_s);
    // Added with an empty action: the click handler connected below decides when the dialog
    // closes.
    QPushButton* confirm = dialog->addButton(u"Share with this trip"_s, ButtonVariant::filled, {});
    confirm->setObjectName(u"shareButton"_s);
    const auto chosen = [boxes] {
        TripShareSelection selection;
        for (const auto& [key, box] : *boxes)
            selection.emplace_back(key, box->isChecked());
        return selection;
    };
    const auto updateConfirm = [confirm, chosen] { confirm->setEnabled(!tripShareSelectedKeys(chosen()).isEmpty()); };
    for (const auto& entry : *boxes)
        QObject::connect(entry.second, &QCheckBox::toggled, confirm, updateConfirm);
    // The boxes got their ticks before toggled was connected, so the first state has to be set by
    // hand. With no section available the button starts disabled.
    updateConfirm();

    const QPointer<AppDialog> guard(dialog);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [guard, boxes, chosen, error, cancel, confirm, share] {
        const QStringList keys = tripShareSelectedKeys(chosen());
        if (keys.isEmpty())
            return;
        // Open, untouchable, until the writes end; a failure keeps the
        // choices and says why.
        const auto busy = [=](bool on) {
            for (const auto& [key, box] : *boxes)
                box->setAttribute(Qt::WA_TransparentForMouseEvents, on);
            confirm->setEnabled(!on);
            cancel->setEnabled(!on);
            guard->setDismissible(!on);
        };
        busy(true);
        error->setVisible(false);
        // This lambda captures nothing and takes all it needs as parameters, because the closure
        // is a temporary gone after this statement while the coroutine is still waiting.
        // Parameters are copied into the coroutine's frame and last as long as it does.
        runInBackground(
            [](QPointer<AppDialog> d, QLabel* shown, TripSharePrompts::Share write, QStringList sections,
                std::function<void(bool)> setBusy) -> QCoro::Task<> {
                // Not a conditional around the co_await: GCC 12 frees the
                // awaited text before it is copied out of one.
                QString failure;
                if (write)
                    failure = co_await write(sections);
                // Has to come before setBusy(): the boxes, buttons and error label are raw
                // pointers that die with the dialog.
                if (!d)
                    co_return;
                setBusy(false);
                if (failure.isEmpty()) {
                    d->finishWith(true);
                    co_return;
                }
                // The ticks are left alone, so the member can press the button again; the next
                // attempt hides this text first.
                shown->setText(TripProfileSharingState::kSaveFailedPrefix + failure);
                shown->setVisible(true);
            }(guard, error, share, keys, busy),
            u"TripShareConsentDialog.share"_s);
    });
    return dialog;
}

QCoro::Task<> showTripShareConsentDialog(
    QWidget* parent, TripShareSelection available, QStringList adminNames, TripSharePrompts::Share share)
{
    AppDialog* dialog = buildTripShareConsentDialog(defaultDialogParent(parent), available, adminNames, std::move(share));
    // The result is dropped because the writes have already ended inside the dialog; share() only
    // needs to know that it has closed.
    static_cast<void>(co_await dialog->showAndWait());
}

} // namespace orvello
