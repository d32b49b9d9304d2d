/*
 * Shows one traveller's medical information on a trip record, lets the member edit it and lets an
 * admin open it in an emergency. A state object holds the record, the flags and the emergency
 * data; its setters emit changed(), on which the card rebuilds its whole body. The card's
 * constructor gives the state its dialogs and banner as prompts, so the state itself needs no
 * widgets. An edit runs from the dialog's texts through medicalForSave() to the member's own
 * record, then as readableCopy() to the trip, and the reread trip record goes out through
 * recordChanged().
 */
#include "app/features/trip_admin/screens/trip_medical_section.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/errors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kTripMedicalGreen(0x4C, 0xAF, 0x50);

// One entry per line, trimmed, with blank lines dropped: " Asthma \n\nDiabetes" gives {"Asthma",
// "Diabetes"}. No typed entry is ever empty, which leaves the empty string free to stand for an
// unreadable entry in medicalForSave().
QStringList tripMedicalLines(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = trimBlanks(line);
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

// Blank text becomes nullopt, not an empty string. The difference matters: medicalForSave() uses a
// set but empty value as the placeholder for a text that could not be read.
std::optional<QString> tripMedicalText(const QString& text)
{
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The unreadable entries of one list, in their stored order.
QStringList tripMedicalUnreadableEntries(const UnreadableValues& unreadable, const QString& key)
{
    // The index is kept as a number so that the sort follows it; as text, "conditions.10" would
    // come before "conditions.2".
    std::vector<std::pair<int, QString>> found;
    const QString prefix = key + u'.';
    for (auto it = unreadable.constBegin(); it != unreadable.constEnd(); ++it) {
        // The prefix ends in a dot, so the key of a single text, such as "bloodType", or of a list
        // whose name merely begins alike does not match.
        if (!it.key().startsWith(prefix))
            continue;
        bool ok = false;
        const int index = it.key().mid(prefix.size()).toInt(&ok);
        // A key whose rest is not a plain number names no list entry and is left out.
        if (ok)
            found.emplace_back(index, it.value());
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& entry : found)
        out << entry.second;
    return out;
}

// Counts through the same filter that medicalForSave() uses, so the number the editor's hint gives
// is the number of entries a save carries over.
int tripMedicalUnreadableCount(const UnreadableValues& unreadable, const QString& key)
{
    return int(tripMedicalUnreadableEntries(unreadable, key).size());
}

// The coroutines below take an empty failure string to mean success, so the text returned here has
// to be non-empty for a failure to be noticed.
QString tripMedicalMessage(const std::exception_ptr& failure) { return log::shownText(failure); }

} // namespace

// ---- the state ----

TripMedicalState::TripMedicalState(TripMedicalViewer viewer, QObject* parent)
    : QObject(parent)
    , viewer_(std::move(viewer))
{
}

TripMedicalState::~TripMedicalState() = default;

// Replaces only the record; emergency data already opened stays in place and stays on show.
// nullopt stands for no record.
void TripMedicalState::setRecord(std::optional<TripProfile> record)
{
    record_ = std::move(record);
    emit changed();
}

// A failed load closes the editor through offersEditor() and makes the member's branch show the
// failure text under the disabled button.
void TripMedicalState::setLoadFailed(bool failed)
{
    loadFailed_ = failed;
    emit changed();
}

void TripMedicalState::setUnlocked(bool unlocked)
{
    unlocked_ = unlocked;
    emit changed();
}

// Serves twice: editMedical() and accessEmergency() return at once while it is set, and the
// rebuild that changed() causes draws their buttons disabled.
void TripMedicalState::setBusy(bool busy)
{
    busy_ = busy;
    emit changed();
}

// Without a showBanner prompt the text is dropped, so the state can run before or without
// setPrompts().
void TripMedicalState::banner(const QString& text) const
{
    if (prompts_.showBanner)
        prompts_.showBanner(text);
}

// Being busy is not part of this answer; callers test it separately, so the button can be shown
// disabled for either reason.
bool TripMedicalState::offersEditor() const { return showsMemberBranch() && unlocked_ && !loadFailed_; }

// Turns false once emergencyData_ is set, so data that is already open is not read, and the member
// not notified, a second time by the same state.
bool TripMedicalState::offersEmergencyAccess() const
{
    return showsAdminBranch() && isOnFile() && !emergencyData_;
}

// Run twice on the way to a save: by the dialog on what was typed, then by medicalForSave(). The
// second pass changes nothing, as the entries are already trimmed and free of blanks.
MedicalInfo TripMedicalState::medicalFromTexts(const EditorTexts& texts)
{
    MedicalInfo m;
    m.conditions = tripMedicalLines(texts.conditions);
    m.allergies = tripMedicalLines(texts.allergies);
    m.medications = tripMedicalLines(texts.medications);
    m.vaccinations = tripMedicalLines(texts.vaccinations);
    m.specialRequirements = tripMedicalText(texts.specialRequirements);
    m.bloodType = tripMedicalText(texts.bloodType);
    m.gpContact = tripMedicalText(texts.gpContact);
    return m;
}

// The way back from medicalFromTexts(). Empty list values are skipped because they may be
// placeholders of unreadable entries: {"Asthma", ""} fills the field with "Asthma" alone and no
// stray blank line.
TripMedicalState::EditorTexts TripMedicalState::textsFromMedical(const MedicalInfo& medical)
{
    const auto lines = [](const QStringList& values) {
        QStringList kept;
        for (const QString& v : values) {
            if (!v.isEmpty())
                kept << v;
        }
        return kept.join(u'\n');
    };
    EditorTexts t;
    t.conditions = lines(medical.conditions);
    t.allergies = lines(medical.allergies);
    t.medications = lines(medical.medications);
    t.vaccinations = lines(medical.vaccinations);
    t.specialRequirements = medical.specialRequirements.value_or(QString());
    t.bloodType = medical.bloodType.value_or(QString());
    t.gpContact = medical.gpContact.value_or(QString());
    return t;
}

// Joins what was typed with the stored values that could not be read, so that saving the form does
// not wipe them. Each such value gets an empty placeholder in the record and its stored text in
// the unreadable map, under a key that matches the placeholder's new position.
DecryptedMedical TripMedicalState::medicalForSave(const EditorTexts& texts, const UnreadableValues& unreadable)
{
    DecryptedMedical out;
    out.record = medicalFromTexts(texts);
    MedicalInfo& m = out.record;
    // Unreadable entries move behind the typed ones and are numbered anew. With "Asthma" and
    // "Diabetes" typed and stored entries at conditions.0 and conditions.4, the list becomes
    // {"Asthma", "Diabetes", "", ""} and the stored texts move to conditions.2 and conditions.3.
    // The key is built before the placeholder is appended, since the size at that moment is the
    // placeholder's index.
    const auto keepList = [&](QStringList& values, const QString& key) {
        for (const QString& stored : tripMedicalUnreadableEntries(unreadable, key)) {
            out.unreadable.insert(key + u'.' + QString::number(values.size()), stored);
            values << QString();
        }
    };
    keepList(m.conditions, u"conditions"_s);
    keepList(m.allergies, u"allergies"_s);
    keepList(m.medications, u"medications"_s);
    keepList(m.vaccinations, u"vaccinations"_s);
    // A single text has room for one value, so a typed one wins and the unreadable one is given
    // up. Only a field left blank keeps the stored text.
    const auto keepText = [&](std::optional<QString>& value, const QString& key) {
        const auto it = unreadable.constFind(key);
        if (it == unreadable.constEnd() || value)
            return;
        value = QString();
        out.unreadable.insert(key, *it);
    };
    keepText(m.specialRequirements, u"specialRequirements"_s);
    keepText(m.bloodType, u"bloodType"_s);
    keepText(m.gpContact, u"gpContact"_s);
    return out;
}

// The version for the trip: placeholders and their stored texts are taken out, leaving only what
// can be read. From {"Asthma", "Diabetes", "", ""} with conditions.2 and conditions.3 unreadable,
// {"Asthma", "Diabetes"} remains.
MedicalInfo TripMedicalState::readableCopy(const DecryptedMedical& own)
{
    MedicalInfo copy = own.record;
    const auto list = [&](QStringList& values, const QString& key) {
        QStringList kept;
        // The index must be the one in the full list, as the unreadable keys count placeholders
        // too; removing entries from the list during the loop would shift the later ones away from
        // their keys.
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (!own.unreadable.contains(key + u'.' + QString::number(i)))
                kept << values[i];
        }
        values = kept;
    };
    list(copy.conditions, u"conditions"_s);
    list(copy.allergies, u"allergies"_s);
    list(copy.medications, u"medications"_s);
    list(copy.vaccinations, u"vaccinations"_s);
    const auto text = [&](std::optional<QString>& value, const QString& key) {
        if (own.unreadable.contains(key))
            value.reset();
    };
    text(copy.specialRequirements, u"specialRequirements"_s);
    text(copy.bloodType, u"bloodType"_s);
    text(copy.gpContact, u"gpContact"_s);
    return copy;
}

// Reads the member's own record afresh, opens the editor on it and stays busy until the dialog
// closes. The record the card shows is only the trip's, so it is not what the form is filled from.
QCoro::Task<> TripMedicalState::editMedical()
{
    if (busy_ || !offersEditor() || !prompts_.editMedical)
        co_return;
    // This object can be destroyed during any co_await below, so self is tested after each one
    // before a member is touched.
    QPointer<TripMedicalState> self(this);
    setBusy(true);
    std::optional<DecryptedMedical> own;
    QString failure;
    try {
        // The editor is the member's own record, never one shown for someone
        // else: a save replaces theirs and their trip copy.
        if (signedInUserId() != viewer_.memberUid)
            throw docstore::StoreError(u"permission-denied"_s, u"Only the member can edit their medical information."_s);
        const TravellerProfileRepository profiles;
        own = co_await profiles.getMedical();
    } catch (...) {
        log::logFailure(log::user(), u"TripMedicalState.getMedical", std::current_exception());
        failure = tripMedicalMessage(std::current_exception());
    }
    // The failure is carried out of the catch as text so that this test comes before the busy flag
    // and the banner, which both need the object alive.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        setBusy(false);
        banner(kErrorPrefix + failure);
        co_return;
    }
    // A member who has stored nothing yet starts from an empty form.
    const MedicalInfo current = own ? own->record : MedicalInfo();
    const UnreadableValues unreadable = own ? own->unreadable : UnreadableValues();
    // Handed to the dialog, which may call it again after a failed attempt. It keeps the
    // unreadable values of the read that filled the form, so each attempt carries over the same
    // ones. The returned text is the failure to show, empty when stored.
    const TripMedicalPrompts::SaveMedical save = [self, unreadable](MedicalInfo typed) -> QCoro::Task<QString> {
        if (!self)
            co_return u"The record was closed."_s;
        const EditorTexts texts = textsFromMedical(typed);
        const QString result = co_await self->saveMedical(texts, unreadable);
        co_return result;
    };
    // A local copy, so that the function being awaited lives on even if this object goes or its
    // prompts are replaced while the dialog is open.
    const auto edit = prompts_.editMedical;
    co_await edit(current, unreadable, save);
    if (self)
        setBusy(false);
}

// Writes the member's own record first and the trip's copy after it, then rereads the trip record.
// Returns an empty text on success, otherwise the message for the dialog. The arguments are taken
// by value because the coroutine outlives the call that starts it.
QCoro::Task<QString> TripMedicalState::saveMedical(EditorTexts texts, UnreadableValues unreadable)
{
    QPointer<TripMedicalState> self(this);
    // Copied before the first co_await: the writes go on even if the card is closed meanwhile, and
    // viewer_ would then be gone.
    const QString groupId = viewer_.groupId;
    const QString memberUid = viewer_.memberUid;
    std::optional<DecryptedRecord<TripProfile>> reread;
    QString failure;
    try {
        // Checked again although editMedical() did so, because the signed-in account can change
        // while the dialog is open, and the own record written is that of whoever is signed in.
        if (signedInUserId() != memberUid)
            throw docstore::StoreError(u"permission-denied"_s, u"Only the member can edit their medical information."_s);
        const DecryptedMedical own = medicalForSave(texts, unreadable);
        const TravellerProfileRepository profiles;
        // The own record keeps the unreadable values with their placeholders; the trip gets only
        // the readable part in the next write. A throw here skips the trip's copy.
        co_await profiles.saveMedical(own.record, own.unreadable);
        const TripAdminRepository trips;
        co_await trips.saveMedicalToGroup(groupId, memberUid, readableCopy(own));
        reread = co_await trips.getProfile(groupId, memberUid);
    } catch (...) {
        log::logFailure(log::user(), u"TripMedicalState.saveMedical", std::current_exception());
        failure = tripMedicalMessage(std::current_exception());
    }
    if (!failure.isEmpty())
        co_return failure;
    // With the card closed the save still counts as done; only the refresh is skipped. The signal
    // passes on the whole reread result, not just the record kept here.
    if (self && reread) {
        record_ = reread->record;
        emit changed();
        emit recordChanged(*reread);
    }
    co_return QString();
}

// The message is finished text, so the time is written in the local zone of the device that opened
// the record. The group id travels in data, apart from the wording.
AppNotification TripMedicalState::emergencyNotice(const QString& accessorName, const QDateTime& at) const
{
    AppNotification n;
    n.type = kNoticeType;
    n.title = kNoticeTitle;
    const QString when = at.toLocalTime().toString(u"d MMM yyyy HH:mm"_s);
    n.body = u"Your medical information was accessed in an emergency by "_s + accessorName + u" in \""_s
        + viewer_.groupName + u"\" at "_s + when + u"."_s;
    n.data[u"groupId"_s] = viewer_.groupId;
    return n;
}

// Asks first and reads only on a yes. Busy is set before the question, so a second click cannot
// open another dialog, and it is cleared after a refusal as well as after the read.
QCoro::Task<> TripMedicalState::accessEmergency()
{
    if (busy_ || !offersEmergencyAccess() || !prompts_.confirmEmergency)
        co_return;
    QPointer<TripMedicalState> self(this);
    setBusy(true);
    const auto confirm = prompts_.confirmEmergency;
    const bool confirmed = co_await confirm(viewer_.memberName);
    if (!self)
        co_return;
    if (confirmed)
        co_await readInEmergency();
    if (self)
        setBusy(false);
}

// Reads the copy, notifies the member and only then publishes the data. An exception at any of
// these steps, the sending included, ends in a banner and leaves emergencyData_ as it was, so
// nothing is shown that the member was not sent a notice about.
QCoro::Task<> TripMedicalState::readInEmergency()
{
    QPointer<TripMedicalState> self(this);
    const QString groupId = viewer_.groupId;
    const QString memberUid = viewer_.memberUid;
    std::optional<MedicalInfo> read;
    QString failure;
    try {
        const TripAdminRepository trips;
        read = co_await trips.accessMedicalEmergency(groupId, memberUid);
        // Nothing was read, so the member has nothing to be told of.
        if (read) {
            const QString uid = requireSignedInUser(u"TripMedicalState.accessEmergency");
            const UserRepository users;
            const std::optional<User> accessor = co_await users.getUserById(uid);
            const QString name = accessor ? accessor->displayLabel() : kUnnamedAccessor;
            const AppNotification notice = emergencyNotice(name, Clock::now());
            const AppNotificationRepository notices;
            co_await notices.sendTo(memberUid, notice);
        }
    } catch (...) {
        log::logFailure(log::user(), u"TripMedicalState.accessEmergency", std::current_exception());
        failure = tripMedicalMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        banner(kErrorPrefix + failure);
        co_return;
    }
    if (!read) {
        // The record said a copy was on file, yet there is none to open.
        banner(kNotOnFileText);
        co_return;
    }
    // From here the admin branch shows the values in place of the access button.
    emergencyData_ = read;
    emit changed();
}

// ---- the card ----

TripMedicalSection::TripMedicalSection(TripMedicalViewer viewer, QWidget* parent)
    : Card(Variant::outlined, parent)
    , state_(new TripMedicalState(std::move(viewer), this))
{
    setObjectName(u"tripMedicalSection"_s);
    setProperty("sectionTitle", u"Medical Information"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Laid out as the record's other section cards are, so the twelve
    // read as one list.
    header_ = new QPushButton(this);
    header_->setObjectName(u"tripMedicalHeader"_s);
    header_->setFlat(true);
    header_->setCursor(Qt::PointingHandCursor);
    header_->setAccessibleName(u"Medical Information"_s);
    header_->setMinimumHeight(48);
    header_->setStyleSheet(u"QPushButton#tripMedicalHeader { border: none; background: transparent; text-align: left; }"_s);
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(14, 6, 14, 6);
    line->setSpacing(10);
    // The icon, labels and arrow lie on top of the button and would take the clicks meant for it;
    // letting mouse events through makes the whole row toggle the section.
    const auto passive = [](QWidget* w) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        return w;
    };
    line->addWidget(passive(iconLabel(u"medical_services"_s, 22, AppThemes::current().colors.primary, header_)));
    auto* title = new QLabel(u"Medical Information"_s, header_);
    setTextStyle(title, TextRole::titleSmall);
    line->addWidget(passive(title));
    dot_ = new QLabel(header_);
    dot_->setObjectName(u"completionDot"_s);
    line->addWidget(passive(dot_));
    auto* chip = new QLabel(u"Private"_s, header_);
    chip->setObjectName(u"privateChip"_s);
    const QColor red = AppThemes::current().colors.error;
    chip->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 8px; }"_s.arg(
        cssColor(red), cssColor(withAlpha(red, 0.12))));
    setTextStyle(chip, TextRole::labelSmall);
    line->addWidget(passive(chip));
    line->addStretch(1);
    arrow_ = iconLabel(u"expand_more"_s, 22, QColor(), header_);
    line->addWidget(passive(arrow_));
    column->addWidget(header_);

    body_ = new QWidget(this);
    body_->setObjectName(u"sectionBody"_s);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(16, 0, 16, 12);
    bodyLayout_->setSpacing(8);
    body_->setVisible(false);
    column->addWidget(body_);
    connect(header_, &QPushButton::clicked, this, [this] { setExpanded(!isExpanded()); });

    TripMedicalPrompts prompts;
    // The prompts are kept by the state and can be called late, so they hold a guarded pointer
    // that turns null rather than dangle when the card is destroyed.
    const QPointer<QWidget> where(this);
    prompts.editMedical = [where](MedicalInfo current, UnreadableValues unreadable, TripMedicalPrompts::SaveMedical save) {
        return showTripMedicalEditor(where, std::move(current), std::move(unreadable), std::move(save));
    };
    prompts.confirmEmergency = [where](QString memberName) { return confirmTripMedicalEmergency(where, std::move(memberName)); };
    prompts.showBanner = [](QString text) { BannerQueue::instance().show(text); };
    state_->setPrompts(std::move(prompts));

    connect(state_, &TripMedicalState::changed, this, &TripMedicalSection::rebuild);
    connect(state_, &TripMedicalState::recordChanged, this, &TripMedicalSection::recordChanged);
    // The first fill, as no changed() has reached the card yet.
    rebuild();
}

// isVisible() would be false for an open body while the card or a parent of it is not shown;
// isHidden() tells only what was set on the body itself.
bool TripMedicalSection::isExpanded() const { return !body_->isHidden(); }

// Nothing is built here. rebuild() fills the body even while it is collapsed, so opening it just
// shows what is already there.
void TripMedicalSection::setExpanded(bool expanded)
{
    body_->setVisible(expanded);
    arrow_->setText(iconGlyph(expanded ? u"expand_less"_s : u"expand_more"_s));
}

// Runs on every changed(), so each button and text is made anew from the state and nothing in the
// body may be kept by pointer across a change.
void TripMedicalSection::rebuild()
{
    const bool complete = state_->isOnFile();
    const QColor muted = AppThemes::current().colors.outline;
    dot_->setFont(iconFont(18));
    dot_->setText(iconGlyph(complete ? u"check_circle"_s : u"radio_button_unchecked"_s));
    dot_->setStyleSheet(u"color: %1;"_s.arg((complete ? kTripMedicalGreen : muted).name()));
    dot_->setProperty("complete", complete);
    dot_->setToolTip(complete ? u"Complete"_s : u"Not complete"_s);

    while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone at once, though a button of it may still be in its click.
            w->hide();
            // Deleted later, not now: a click on the edit button runs editMedical() up to its
            // first wait, and the setBusy(true) in it leads straight back here while that button
            // is still emitting clicked().
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting the item does not delete
        // its widget.
        delete item;
    }
    // With neither branch due, the body is left empty.
    if (state_->showsMemberBranch())
        fillMemberBranch();
    else if (state_->showsAdminBranch())
        fillAdminBranch();
}

void TripMedicalSection::fillMemberBranch()
{
    // Until unlocked, only this button is shown. The card does not unlock itself: it passes the
    // request on, and the editor appears once setUnlocked(true) on the state brings about a
    // rebuild.
    if (!state_->isUnlocked()) {
        auto* unlock = new QPushButton(icon(u"lock_open"_s), u"Authenticate to view encrypted fields"_s, body_);
        unlock->setObjectName(u"unlockHint"_s);
        setButtonVariant(unlock, ButtonVariant::outlined);
        connect(unlock, &QPushButton::clicked, this, &TripMedicalSection::unlockRequested);
        bodyLayout_->addWidget(unlock, 0, Qt::AlignLeft);
        return;
    }
    auto* note = new QLabel(
        u"Only you can see this. It will be shared only if an admin accesses it in an emergency (you will be notified)."_s,
        body_);
    note->setWordWrap(true);
    setTextStyle(note, TextRole::bodySmall);
    bodyLayout_->addWidget(note);
    auto* edit = new QPushButton(icon(u"edit"_s), u"Edit medical information"_s, body_);
    edit->setObjectName(u"editMedicalButton"_s);
    setButtonVariant(edit, ButtonVariant::outlined);
    edit->setEnabled(state_->offersEditor() && !state_->isBusy());
    const QPointer<TripMedicalState> state(state_);
    connect(edit, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->editMedical(), u"TripMedicalSection.editMedical"_s);
    });
    bodyLayout_->addWidget(edit, 0, Qt::AlignLeft);
    if (state_->loadFailed()) {
        auto* retry = new QLabel(TripMedicalState::kLoadFailedText, body_);
        retry->setObjectName(u"loadFailedText"_s);
        setTextTone(retry, TextTone::muted);
        bodyLayout_->addWidget(retry);
    }
}

void TripMedicalSection::fillAdminBranch()
{
    const std::optional<MedicalInfo>& data = state_->emergencyData();
    const QColor red = AppThemes::current().colors.error;
    if (!data) {
        auto* onFile = new QLabel(state_->isOnFile() ? TripMedicalState::kOnFileText : TripMedicalState::kNotOnFileText, body_);
        onFile->setObjectName(u"onFileText"_s);
        setTextTone(onFile, TextTone::muted);
        bodyLayout_->addWidget(onFile);
        // The button appears only when there is something to open; otherwise the text alone says
        // that nothing is on file.
        if (state_->isOnFile()) {
            auto* access = new QPushButton(icon(u"warning"_s, red), u"Access in Emergency"_s, body_);
            access->setObjectName(u"emergencyAccessButton"_s);
            setButtonVariant(access, ButtonVariant::outlined);
            access->setStyleSheet(u"QPushButton { color: %1; border-color: %1; }"_s.arg(cssColor(red)));
            access->setEnabled(!state_->isBusy());
            const QPointer<TripMedicalState> state(state_);
            connect(access, &QPushButton::clicked, this, [state] {
                if (state)
                    runInBackground(state->accessEmergency(), u"TripMedicalSection.accessEmergency"_s);
            });
            bodyLayout_->addWidget(access, 0, Qt::AlignLeft);
        }
        return;
    }
    // May state this as done because readInEmergency() sets the data only after the notice has
    // been sent.
    auto* box = new QLabel(u"Emergency access \u2014 member has been notified."_s, body_);
    box->setObjectName(u"emergencyNotifiedBox"_s);
    box->setWordWrap(true);
    box->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 6px; padding: 8px; }"_s.arg(
        cssColor(red), cssColor(withAlpha(red, 0.10))));
    bodyLayout_->addWidget(box);
    const auto kv = [this](const QString& label, const QString& value) {
        auto* line = new QWidget(body_);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(label + u':', line);
        name->setFixedWidth(120);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextStyle(name, TextRole::labelMedium);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto* text = new QLabel(value, line);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextStyle(text, TextRole::bodySmall);
        row->addWidget(name);
        row->addWidget(text, 1);
        line->setObjectName(u"emergencyRow"_s);
        line->setProperty("rowLabel", label);
        bodyLayout_->addWidget(line);
    };
    // Skips empty values so that no bare commas appear: {"Nuts", "", "Eggs"} becomes "Nuts, Eggs".
    // A list of nothing but empty values gives an empty text, and its row is left out below.
    const auto joined = [](const QStringList& values) {
        QStringList kept;
        for (const QString& v : values) {
            if (!v.isEmpty())
                kept << v;
        }
        return kept.join(u", "_s);
    };
    if (data->bloodType && !data->bloodType->isEmpty())
        kv(u"Blood type"_s, *data->bloodType);
    if (!joined(data->conditions).isEmpty())
        kv(u"Conditions"_s, joined(data->conditions));
    if (!joined(data->allergies).isEmpty())
        kv(u"Allergies"_s, joined(data->allergies));
    if (!joined(data->medications).isEmpty())
        kv(u"Medications"_s, joined(data->medications));
    if (data->gpContact && !data->gpContact->isEmpty())
        kv(u"GP contact"_s, *data->gpContact);
}

// ---- the dialogs ----

AppDialog* buildTripMedicalEditor(QWidget* parent, const MedicalInfo& current, const UnreadableValues& unreadable,
    TripMedicalPrompts::SaveMedical save)
{
    auto* dialog = new AppDialog(u"Medical Information"_s, parent);
    dialog->setObjectName(u"tripMedicalEditor"_s);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const TripMedicalState::EditorTexts texts = TripMedicalState::textsFromMedical(current);
    struct TripMedicalFieldLayout {
        const char* name;
        QString label;
        int lines;
        QString text;
        QString key;
        bool list;
    };
    // The order is shared with the Save handler, which reads the fields by position from 0 to 6;
    // moving a row here without changing it there would store texts under the wrong heading. The
    // key is the name used in the unreadable map.
    const std::array<TripMedicalFieldLayout, 7> layouts {{
        {"conditionsField", u"Medical conditions (one per line)"_s, 3, texts.conditions, u"conditions"_s, true},
        {"allergiesField", u"Allergies (one per line)"_s, 3, texts.allergies, u"allergies"_s, true},
        {"medicationsField", u"Current medications (one per line)"_s, 3, texts.medications, u"medications"_s, true},
        {"vaccinationsField", u"Vaccinations (one per line)"_s, 2, texts.vaccinations, u"vaccinations"_s, true},
        {"specialRequirementsField", u"Special requirements"_s, 1, texts.specialRequirements,
            u"specialRequirements"_s, false},
        {"bloodTypeField", u"Blood type"_s, 1, texts.bloodType, u"bloodType"_s, false},
        {"gpContactField", u"GP / Doctor contact"_s, 1, texts.gpContact, u"gpContact"_s, false},
    }};
    std::array<ProfileField*, 7> fields {};
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const TripMedicalFieldLayout& layout = layouts[i];
        auto* f = new ProfileField(layout.label, layout.lines, ProfileField::Kind::Text, body);
        f->setObjectName(QString::fromLatin1(layout.name));
        f->setText(layout.text);
        column->addWidget(f);
        fields[i] = f;
        // A single text that could not be read is announced in the empty field itself. Left blank,
        // the stored value is kept; anything typed replaces it.
        if (!layout.list) {
            if (unreadable.contains(layout.key))
                f->setPlaceholder(kCouldNotDecryptText);
            continue;
        }
        // The entries that could not be read are kept as stored after the
        // typed ones; the field cannot show them.
        const int lost = tripMedicalUnreadableCount(unreadable, layout.key);
        if (lost > 0) {
            const QString text = lost == 1 ? kCouldNotDecryptText + u" (1 entry, kept as stored)"_s
                                           : kCouldNotDecryptText + u" (%1 entries, kept as stored)"_s.arg(lost);
            auto* hint = new QLabel(text, body);
            hint->setObjectName(QString::fromLatin1(layout.name) + u"Unreadable"_s);
            setTextTone(hint, TextTone::muted);
            setTextStyle(hint, TextRole::bodySmall);
            column->addWidget(hint);
        }
    }
    auto* error = new QLabel(body);
    error->setObjectName(u"saveError"_s);
    error->setWordWrap(true);
    setTextTone(error, TextTone::error);
    error->setVisible(false);
    column->addWidget(error);
    body->setMinimumWidth(380);
    dialog->setBody(body);
    QPushButton* cancel = dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    cancel->setObjectName(u"cancelButton"_s);
    // Unlike Cancel, this button carries no result: the dialog is finished by the handler, and
    // only after the save has succeeded.
    QPushButton* confirm = dialog->addButton(u"Save"_s, ButtonVariant::filled, {});
    confirm->setObjectName(u"saveButton"_s);
    const QPointer<AppDialog> guard(dialog);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [guard, fields, error, cancel, confirm, save] {
        TripMedicalState::EditorTexts typed;
        typed.conditions = fields[0]->text();
        typed.allergies = fields[1]->text();
        typed.medications = fields[2]->text();
        typed.vaccinations = fields[3]->text();
        typed.specialRequirements = fields[4]->text();
        typed.bloodType = fields[5]->text();
        typed.gpContact = fields[6]->text();
        const MedicalInfo medical = TripMedicalState::medicalFromTexts(typed);
        // The dialog stays, untouchable, until the writes end, so that a
        // failure can be shown beside what was typed.
        const auto busy = [=](bool on) {
            confirm->setEnabled(!on);
            cancel->setEnabled(!on);
            guard->setDismissible(!on);
        };
        busy(true);
        error->setVisible(false);
        // Everything is passed as parameters because a coroutine copies those into its own frame.
        // Captures would live in this temporary lambda, which is gone by the time the write
        // returns.
        runInBackground(
            [](QPointer<AppDialog> d, QLabel* shown, TripMedicalPrompts::SaveMedical write, MedicalInfo values,
                std::function<void(bool)> setBusy) -> QCoro::Task<> {
                // Not a conditional around the co_await: GCC 12 frees the
                // awaited text before it is copied out of one.
                QString failure;
                if (write)
                    failure = co_await write(values);
                // Must come before anything else after the wait: the label and the buttons used by
                // setBusy are plain pointers to parts of the dialog and die with it.
                if (!d)
                    co_return;
                setBusy(false);
                // An empty text means stored. Otherwise the dialog stays open with its buttons
                // enabled again and the typed text intact, so the person can try once more.
                if (failure.isEmpty()) {
                    d->finishWith(true);
                    co_return;
                }
                shown->setText(TripMedicalState::kSaveFailedPrefix + failure);
                shown->setVisible(true);
            }(guard, error, save, medical, busy),
            u"TripMedicalEditor.save"_s);
    });
    fields[0]->editor()->setFocus();
    return dialog;
}

QCoro::Task<> showTripMedicalEditor(
    QWidget* parent, MedicalInfo current, UnreadableValues unreadable, TripMedicalPrompts::SaveMedical save)
{
    AppDialog* dialog = buildTripMedicalEditor(defaultDialogParent(parent), current, unreadable, std::move(save));
    // The result is not needed: the save has already run from within the dialog, and closing it is
    // all the caller waits for.
    static_cast<void>(co_await dialog->showAndWait());
}

AppDialog* buildTripMedicalEmergencyConfirmation(QWidget* parent, const QString& memberName)
{
    auto* dialog = new AppDialog(u"Emergency Access Only"_s, parent);
    dialog->setObjectName(u"tripMedicalEmergencyConfirmation"_s);
    dialog->setIconName(u"warning"_s);
    // The dialog's icon in the error colour, as the button that opens it.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // The icon's label is recognised by its glyph, so this has to run after setIconName().
        if (label->text() == iconGlyph(u"warning"_s))
            setTextTone(label, TextTone::error);
    }
    dialog->setMessage(u"You are about to access confidential medical information for "_s + memberName
        + u". This should only be done in a genuine emergency. The data owner will be notified immediately."_s);
    // The question is to be answered with one of the two buttons, not closed in passing.
    dialog->setDismissible(false);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, QVariant(false))->setObjectName(u"cancelButton"_s);
    dialog->addResultButton(u"Access in Emergency"_s, ButtonVariant::destructive, QVariant(true))
        ->setObjectName(u"confirmButton"_s);
    return dialog;
}

QCoro::Task<bool> confirmTripMedicalEmergency(QWidget* parent, QString memberName)
{
    AppDialog* dialog = buildTripMedicalEmergencyConfirmation(defaultDialogParent(parent), memberName);
    const std::optional<bool> answer = co_await showAppDialog<bool>(dialog);
    // No answer at all counts as a refusal, so the record is opened only on an explicit yes.
    co_return answer.value_or(false);
}

} // namespace orvello
