/*
 * Holds the form behind the traveller profile screen and moves it between the backend and the
 * fields. start() opens the profile stream, and the first profile to arrive fills the form; later
 * ones only renew the stored copy, so they do not overwrite typing. Unlocking replaces the
 * passport masks and loads the medical record. save() builds fresh records from the form and
 * passes them on with the keys of values that could not be read. The coroutines hold a QPointer to
 * the object and test it after a wait before they touch members, because the screen may close
 * meanwhile.
 */
#include "app/features/trip_admin/screens/traveller_profile_state.h"

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/services/trip_auth_service.h"
#include "app/shared/services/trip_encryption_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/content_type.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"

#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

namespace orvello {

namespace {

// No date gives an invalid QDateTime. A date gives the first moment of that day in local time,
// which travellerDayOf can turn back into the same day.
QDateTime travellerDayStart(const std::optional<QDate>& date)
{
    return date ? date->startOfDay() : QDateTime();
}

// Reads the day in local time, so that it undoes travellerDayStart within one time zone. A stamp
// of 23:00 UTC on 9 March, read at UTC+1, gives 10 March, the day that began at that moment there.
std::optional<QDate> travellerDayOf(const std::optional<QDateTime>& stamp)
{
    if (!stamp || !stamp->isValid())
        return std::nullopt;
    return stamp->toLocalTime().date();
}

// A missing and an invalid date both become no value, so no invalid stamp gets into a record from
// here.
std::optional<QDateTime> travellerStampOf(const std::optional<QDate>& date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return travellerDayStart(date);
}

// " Paris " becomes "Paris", while a text of blanks alone becomes no value and not an empty
// string.
std::optional<QString> travellerTrimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Searches by prefix because the entries of a list have keys of their own below the list's name.
// Callers pass the closing dot too, so "allergies." does not match a key that merely starts with
// the same letters.
bool travellerHasUnreadableUnder(const UnreadableValues& unreadable, const QString& prefix)
{
    for (auto it = unreadable.cbegin(); it != unreadable.cend(); ++it)
        if (it.key().startsWith(prefix))
            return true;
    return false;
}

// The signed-in user, or none once `limitMs` has passed or the read failed;
// a late answer is dropped.
QCoro::Task<std::optional<User>> travellerUserWithin(
    std::function<QCoro::Task<std::optional<User>>()> fetch, int limitMs)
{
    if (!fetch)
        co_return std::nullopt;
    // The timer and the reader below each hold a copy of this result, and whichever resolves it
    // first decides what the wait returns.
    PendingResult<User> pending;
    // Owned by the coroutine's frame, so the timer goes away with it once an answer has come.
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [pending]() mutable { pending.resolve(std::nullopt); });
    timer->start(limitMs);
    // The lambda gets its inputs as parameters, not captures. The closure is a temporary that ends
    // with this statement, while parameters live in the coroutine's own frame and survive its
    // co_await.
    runInBackground(
        [](std::function<QCoro::Task<std::optional<User>>()> read, PendingResult<User> out) -> QCoro::Task<> {
            std::optional<User> user;
            try {
                QCoro::Task<std::optional<User>> task = read();
                user = co_await std::move(task);
            } catch (...) {
                // The basic details are a convenience: the fields stay empty.
            }
            // Reached after a failed read too, with no user, so the waiter need not sit out the
            // rest of the limit.
            out.resolve(std::move(user));
        }(std::move(fetch), pending),
        QString());
    const std::optional<User> user = co_await pending.wait();
    co_return user;
}

} // namespace

TravellerProfileBackend defaultTravellerProfileBackend()
{
    // Each call makes its own repository inside the coroutine, so that a
    // write still running when the screen closes keeps what it works on.
    TravellerProfileBackend b;
    b.streamProfile = [](TravellerProfileRepository::ProfileHandler onProfile,
                          TravellerProfileRepository::ErrorHandler onError) {
        return TravellerProfileRepository().streamProfile(std::move(onProfile), std::move(onError));
    };
    // The coroutine lambdas here capture nothing and take their arguments by value. Their frames
    // therefore own what they need after a suspension, whatever happens to the caller.
    b.saveProfile = [](TravellerProfile profile, UnreadableValues unreadable) -> QCoro::Task<> {
        const TravellerProfileRepository repository;
        co_await repository.saveProfile(std::move(profile), std::move(unreadable));
    };
    b.updateEmergencyContacts = [](std::vector<EmergencyContact> contacts, UnreadableValues unreadable) -> QCoro::Task<> {
        const TravellerProfileRepository repository;
        co_await repository.updateEmergencyContacts(std::move(contacts), std::move(unreadable));
    };
    b.getMedical = []() -> QCoro::Task<std::optional<DecryptedMedical>> {
        const TravellerProfileRepository repository;
        std::optional<DecryptedMedical> medical = co_await repository.getMedical();
        co_return medical;
    };
    b.saveMedical = [](MedicalInfo medical, UnreadableValues unreadable) -> QCoro::Task<> {
        const TravellerProfileRepository repository;
        co_await repository.saveMedical(std::move(medical), std::move(unreadable));
    };
    b.uploadPersonalDocument = [](QByteArray bytes, QString contentType, QString fileName) -> QCoro::Task<QString> {
        const TravellerProfileRepository repository;
        QString path = co_await repository.uploadPersonalDocument(std::move(bytes), std::move(contentType), std::move(fileName));
        co_return path;
    };
    b.getDownloadUrl = [](QString storagePath) -> QCoro::Task<QString> {
        const TravellerProfileRepository repository;
        QString url = co_await repository.getDownloadUrl(std::move(storagePath));
        co_return url;
    };
    b.getCurrentUser = []() -> QCoro::Task<std::optional<User>> {
        const UserRepository users;
        std::optional<User> user = co_await users.getCurrentUser();
        co_return user;
    };
    // These entries look up the shared service instances when they are called, not while the
    // backend is being put together.
    b.isUnlocked = [] { return TripAuthService::instance().isUnlocked(); };
    b.authenticate = [](QWidget* parent) { return TripAuthService::instance().authenticate(parent); };
    b.exportKey = [] { return TripEncryptionService::instance().exportKey(); };
    return b;
}

// Only prepares the timer; nothing is read until start() is called.
TravellerProfileState::TravellerProfileState(TravellerProfileBackend backend, QObject* parent)
    : QObject(parent)
    , backend_(std::move(backend))
{
    loadingLimit_.setSingleShot(true);
    loadingLimit_.setInterval(kLoadingLimitMs);
    connect(&loadingLimit_, &QTimer::timeout, this, &TravellerProfileState::loadingLimitReached);
}

TravellerProfileState::~TravellerProfileState() = default;

// Starts the reads once; a second call does nothing. The account's details and the stored profile
// are fetched side by side and may arrive in either order, which fillForm and applyUser both allow
// for.
void TravellerProfileState::start()
{
    if (started_)
        return;
    started_ = true;
    // Must be known before the stream is opened, because fillForm uses it to choose between the
    // passport's values and the mask.
    unlocked_ = backend_.isUnlocked && backend_.isUnlocked();
    if (unlocked_)
        runInBackground(loadMedical(), QStringLiteral("TravellerProfileState.loadMedical"));
    runInBackground(loadBasicDetails(), QString());
    if (backend_.streamProfile) {
        // The handler may be called by the stream independently of this object's life, so it holds
        // a guarded pointer and does nothing once the object is gone.
        QPointer<TravellerProfileState> self(this);
        listener_ = backend_.streamProfile(
            [self](const std::optional<DecryptedProfile>& profile) {
                if (self)
                    self->applyProfile(profile);
            },
            [](const docstore::StoreError& error) {
                log::logFailure(log::user(), u"TravellerProfileState.streamProfile", error);
            });
    }
    loadingLimit_.start();
    emit changed();
}

// Passport values count as unreadable only when unlocked, since a locked form shows the mask in
// any case. The medical keys need no such test: they are filled by loadMedical, which runs only
// when unlocked. A list field is flagged as soon as one of its entries has a key.
bool TravellerProfileState::isUnreadable(TravellerTextField field) const
{
    switch (field) {
    case TravellerTextField::passportNumber:
        return unlocked_ && profileUnreadable_.contains(QStringLiteral("passport.number"));
    case TravellerTextField::mrz:
        return unlocked_ && profileUnreadable_.contains(QStringLiteral("passport.mrz"));
    case TravellerTextField::conditions:
        return travellerHasUnreadableUnder(medicalUnreadable_, QStringLiteral("conditions."));
    case TravellerTextField::allergies:
        return travellerHasUnreadableUnder(medicalUnreadable_, QStringLiteral("allergies."));
    case TravellerTextField::medications:
        return travellerHasUnreadableUnder(medicalUnreadable_, QStringLiteral("medications."));
    case TravellerTextField::vaccinations:
        return travellerHasUnreadableUnder(medicalUnreadable_, QStringLiteral("vaccinations."));
    case TravellerTextField::specialRequirements:
        return medicalUnreadable_.contains(QStringLiteral("specialRequirements"));
    case TravellerTextField::bloodType:
        return medicalUnreadable_.contains(QStringLiteral("bloodType"));
    case TravellerTextField::gpContact:
        return medicalUnreadable_.contains(QStringLiteral("gpContact"));
    default:
        return false;
    }
}

// Takes each answer of the stream. The stored copy and its unreadable keys are renewed every time,
// because saving falls back on them, but the form is filled only from the first answer that holds
// a profile.
void TravellerProfileState::applyProfile(const std::optional<DecryptedProfile>& profile)
{
    if (profile) {
        latest_ = profile->record;
        profileUnreadable_ = profile->unreadable;
    } else {
        // An answer without a profile empties the stored copy but leaves the form's fields alone.
        latest_.reset();
        profileUnreadable_.clear();
    }
    bool listsMoved = false;
    if (!filled_ && latest_) {
        fillForm(*latest_);
        filled_ = true;
        listsMoved = true;
        QPointer<TravellerProfileState> self(this);
        // Watching starts once the filled values are on screen.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->startWatching();
        });
    }
    // Any answer ends the wait, including one that says there is no profile.
    if (loading_) {
        loading_ = false;
        loadingLimit_.stop();
    }
    emit changed();
    if (listsMoved)
        emit listsChanged();
}

// Ends the loading state when the stream has not answered in time. A profile that comes later is
// still filled in, because filled_ is not touched here.
void TravellerProfileState::loadingLimitReached()
{
    if (loading_) {
        loading_ = false;
        emit changed();
    }
    startWatching();
}

// Copies a stored profile into the form. While quiet_ is set, editText does not count a change, so
// filling the fields does not look like typing. A section missing from the profile leaves its
// fields as they are.
void TravellerProfileState::fillForm(const TravellerProfile& profile)
{
    quiet_ = true;
    if (const auto& personal = profile.personalId) {
        // The account's name, phone and e-mail may have come first; a
        // profile without its own keeps them, as if they came after.
        const auto fillUnlessEmpty = [this](TravellerTextField field, const QString& value) {
            if (!value.isEmpty())
                setText(field, value);
        };
        fillUnlessEmpty(TravellerTextField::fullLegalName, personal->fullLegalName);
        setText(TravellerTextField::nationality, personal->nationality.value_or(QString()));
        setText(TravellerTextField::gender, personal->gender.value_or(QString()));
        fillUnlessEmpty(TravellerTextField::phone, personal->phone.value_or(QString()));
        fillUnlessEmpty(TravellerTextField::email, personal->email.value_or(QString()));
        dateOfBirth_ = travellerDayOf(personal->dateOfBirth);
    }
    if (const auto& passport = profile.passport) {
        // passportFromForm recognises this same mask and returns the stored passport, so the mask
        // itself is not saved as a number.
        setText(TravellerTextField::passportNumber, unlocked_ ? passport->number : kMaskedValue);
        setText(TravellerTextField::mrz, unlocked_ ? passport->mrz.value_or(QString()) : kMaskedValue);
        setText(TravellerTextField::countryOfIssue, passport->countryOfIssue.value_or(QString()));
        issueDate_ = travellerDayOf(passport->issueDate);
        expiryDate_ = travellerDayOf(passport->expiryDate);
        scanPath_ = passport->scanStoragePath.value_or(QString());
    }
    // Unlike the optional sections, these two lists are replaced outright, even by empty ones.
    contacts_ = profile.emergencyContacts;
    policies_ = profile.insurance;
    if (const auto& access = profile.accessibility) {
        mobility_ = access->mobilityAssistanceRequired;
        medication_ = access->medicationInHandLuggage;
        setText(TravellerTextField::dietary, access->dietaryRequirements.join(QStringLiteral(", ")));
        setText(TravellerTextField::languageNeeds, access->languageNeeds.value_or(QString()));
        setText(TravellerTextField::otherAccommodations, access->other.value_or(QString()));
    }
    quiet_ = false;
}

// Swaps the masks for the values of the latest stream answer, so unlocking needs no second read of
// the profile. If that profile has no passport, the masks give way to empty fields; without a
// profile nothing changes.
void TravellerProfileState::fillUnlockedPassport()
{
    if (!latest_)
        return;
    quiet_ = true;
    const std::optional<PassportDetails>& passport = latest_->passport;
    setText(TravellerTextField::passportNumber, passport ? passport->number : QString());
    setText(TravellerTextField::mrz, passport ? passport->mrz.value_or(QString()) : QString());
    scanPath_ = passport ? passport->scanStoragePath.value_or(QString()) : QString();
    quiet_ = false;
}

// Puts each list entry on a line of its own. medicalList splits at the same line break and
// compares the field with the same join, so the two must keep to one separator.
void TravellerProfileState::fillMedical()
{
    if (!medical_)
        return;
    quiet_ = true;
    const QString lineBreak = QStringLiteral("\n");
    setText(TravellerTextField::conditions, medical_->conditions.join(lineBreak));
    setText(TravellerTextField::allergies, medical_->allergies.join(lineBreak));
    setText(TravellerTextField::medications, medical_->medications.join(lineBreak));
    setText(TravellerTextField::specialRequirements, medical_->specialRequirements.value_or(QString()));
    setText(TravellerTextField::bloodType, medical_->bloodType.value_or(QString()));
    setText(TravellerTextField::gpContact, medical_->gpContact.value_or(QString()));
    setText(TravellerTextField::vaccinations, medical_->vaccinations.join(lineBreak));
    quiet_ = false;
}

void TravellerProfileState::startWatching()
{
    watching_ = true;
}

// Signals only the step from unchanged to changed. Callers that alter something visible must emit
// changed() themselves, as this stays silent from the second edit on.
void TravellerProfileState::markChanged()
{
    if (changed_)
        return;
    changed_ = true;
    emit changed();
}

// Signals only a real switch, so setting the same state again causes no refresh.
void TravellerProfileState::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit changed();
}

void TravellerProfileState::banner(BannerRequest request)
{
    if (prompts_.showBanner)
        prompts_.showBanner(std::move(request));
}

// The text is kept in every case, but it counts as an edit only after watching has begun and
// outside a fill.
void TravellerProfileState::editText(TravellerTextField field, const QString& text)
{
    setText(field, text);
    if (watching_ && !quiet_)
        markChanged();
}

void TravellerProfileState::pickDateOfBirth(const QDate& date)
{
    dateOfBirth_ = date;
    markChanged();
    // Needed for the second and later picks, when markChanged returns without a signal and the new
    // date would otherwise go unannounced.
    emit changed();
}

// Suggests an expiry date when there is none: an issue date of 15 May 2020 sets 15 May 2030. An
// expiry date already present stays, so picking another issue date afterwards does not move it.
void TravellerProfileState::pickIssueDate(const QDate& date)
{
    issueDate_ = date;
    if (!expiryDate_)
        expiryDate_ = tenYearsAfter(date);
    markChanged();
    emit changed();
}

void TravellerProfileState::pickExpiryDate(const QDate& date)
{
    expiryDate_ = date;
    markChanged();
    emit changed();
}

void TravellerProfileState::setMobilityAssistance(bool on)
{
    mobility_ = on;
    markChanged();
    emit changed();
}

void TravellerProfileState::setMedicationInHandLuggage(bool on)
{
    medication_ = on;
    markChanged();
    emit changed();
}

// Contacts are written at once, unlike policies, which wait for save(). The form keeps its own
// copy and shows it before the write has finished, so no change is marked unless the write fails.
void TravellerProfileState::replaceContacts(std::vector<EmergencyContact> contacts)
{
    contacts_ = contacts;
    emit listsChanged();
    runInBackground(storeContacts(std::move(contacts)), QString());
}

QCoro::Task<> TravellerProfileState::storeContacts(std::vector<EmergencyContact> contacts)
{
    QPointer<TravellerProfileState> self(this);
    // The function and the unreadable keys are copied before the first wait, so the write depends
    // on nothing in this object if the screen closes.
    const auto write = backend_.updateEmergencyContacts;
    const UnreadableValues unreadable = profileUnreadable_;
    QString failure;
    try {
        QCoro::Task<> task = write(std::move(contacts), unreadable);
        co_await std::move(task);
        co_return;
    } catch (...) {
        log::logFailure(log::user(), u"TravellerProfileState.updateEmergencyContacts", std::current_exception());
        // The text is taken inside the handler, where the exception is still current; the banner
        // is shown later, after the check that the object still exists.
        failure = log::shownText(std::current_exception());
    }
    if (!self)
        co_return;
    // The list shown is not the stored one: the next save stores it.
    self->markChanged();
    BannerRequest request;
    request.text = QStringLiteral("Error saving emergency contacts: ") + failure;
    request.error = true;
    self->banner(std::move(request));
}

// Only marks the form as changed; the new list is stored by the next save().
void TravellerProfileState::replacePolicies(std::vector<TravelInsurance> policies)
{
    policies_ = std::move(policies);
    emit listsChanged();
    markChanged();
}

// Waits for the account's details for a limited time. When none come, applyUser gets no user and
// leaves the form as it is.
QCoro::Task<> TravellerProfileState::loadBasicDetails()
{
    QPointer<TravellerProfileState> self(this);
    const std::optional<User> user = co_await travellerUserWithin(backend_.getCurrentUser, kUserFetchLimitMs);
    if (!self)
        co_return;
    self->applyUser(user);
}

// Fills only fields that are still empty, so typed text and stored values win. If the profile
// arrives afterwards, fillForm overwrites name, phone and e-mail only with values that are not
// empty, so the order of the two does not matter.
void TravellerProfileState::applyUser(const std::optional<User>& user)
{
    if (!user)
        return;
    // The account's details are a suggestion, not an edit of the person's:
    // they do not count as a change.
    quiet_ = true;
    bool filledAny = false;
    if (text(TravellerTextField::fullLegalName).isEmpty() && user->displayName && !user->displayName->isEmpty()) {
        setText(TravellerTextField::fullLegalName, *user->displayName);
        filledAny = true;
    }
    if (text(TravellerTextField::phone).isEmpty() && user->phoneNumber && !user->phoneNumber->isEmpty()) {
        setText(TravellerTextField::phone, *user->phoneNumber);
        filledAny = true;
    }
    if (text(TravellerTextField::email).isEmpty() && !user->email.isEmpty()) {
        setText(TravellerTextField::email, user->email);
        filledAny = true;
    }
    quiet_ = false;
    if (filledAny)
        emit changed();
}

// Reads the medical record and fills its fields. A call made while another is running returns at
// once without waiting for it.
QCoro::Task<> TravellerProfileState::loadMedical()
{
    if (medicalLoading_ || !backend_.getMedical)
        co_return;
    // Set before the first wait, so that a second call sees it.
    medicalLoading_ = true;
    QPointer<TravellerProfileState> self(this);
    std::optional<DecryptedMedical> loaded;
    bool ok = false;
    try {
        QCoro::Task<std::optional<DecryptedMedical>> task = backend_.getMedical();
        loaded = co_await std::move(task);
        ok = true;
    } catch (...) {
        log::logFailure(log::user(), u"TravellerProfileState.getMedical", std::current_exception());
    }
    if (!self)
        co_return;
    medicalLoading_ = false;
    // True also when the read succeeded but found no record, which lets save() write a first one.
    // After a failed read it is false, and save() refuses to write the medical part.
    medicalRead_ = ok;
    if (loaded) {
        medical_ = loaded->record;
        medicalUnreadable_ = loaded->unreadable;
        fillMedical();
    }
    emit changed();
}

// Returns true once the person has been authenticated, or at once if that happened before. The
// result says nothing about the medical record: it is true even when loading that fails.
QCoro::Task<bool> TravellerProfileState::unlock()
{
    if (unlocked_)
        co_return true;
    if (!backend_.authenticate)
        co_return false;
    QPointer<TravellerProfileState> self(this);
    QCoro::Task<bool> check = backend_.authenticate(dialogParent_.data());
    const bool ok = co_await std::move(check);
    if (!ok || !self)
        co_return false;
    // Set before the passport is filled and the signals go out, because isUnreadable and
    // passportFromForm depend on it.
    unlocked_ = true;
    fillUnlockedPassport();
    emit changed();
    emit listsChanged();
    // No member is used after this wait, so the object need not be checked again.
    if (!medical_)
        co_await loadMedical();
    co_return true;
}

// Has three outcomes. For a blood type, "A+" typed gives "A+"; a blank field whose stored value
// could not be read gives a present but empty string; any other blank gives no value. The middle
// case keeps "could not be read" apart from "cleared".
std::optional<QString> TravellerProfileState::optionalText(
    const QString& text, const UnreadableValues& unreadable, const QString& where) const
{
    if (std::optional<QString> value = travellerTrimmedOrNone(text))
        return value;
    if (unreadable.contains(where))
        return QString();
    return std::nullopt;
}

// Builds the passport to save. While locked, the stored passport goes back whole, or none if none
// was stored.
std::optional<PassportDetails> TravellerProfileState::passportFromForm() const
{
    const std::optional<PassportDetails> stored = latest_ ? latest_->passport : std::nullopt;
    const QString number = text(TravellerTextField::passportNumber);
    // Hidden values were never shown, so nothing of them was edited.
    if (!unlocked_ || number == kMaskedValue)
        return stored;
    PassportDetails passport;
    if (number.isEmpty()) {
        // An empty number keeps the stored one (also one that could not be
        // read), while the other passport fields are saved as edited.
        const bool anyOther = !text(TravellerTextField::mrz).trimmed().isEmpty()
            || !text(TravellerTextField::countryOfIssue).trimmed().isEmpty() || issueDate_ || expiryDate_
            || !scanPath_.isEmpty();
        // With no stored passport and nothing entered, the profile gets no passport instead of a
        // blank one.
        if (!stored && !anyOther)
            return std::nullopt;
        if (stored)
            passport.number = stored->number;
    } else {
        passport.number = number.trimmed();
    }
    passport.mrz = optionalText(text(TravellerTextField::mrz), profileUnreadable_, QStringLiteral("passport.mrz"));
    passport.countryOfIssue = travellerTrimmedOrNone(text(TravellerTextField::countryOfIssue));
    passport.issueDate = travellerStampOf(issueDate_);
    passport.expiryDate = travellerStampOf(expiryDate_);
    passport.scanStoragePath = optionalText(scanPath_, profileUnreadable_, QStringLiteral("passport.scanStoragePath"));
    return passport;
}

// Builds a new record from the form and does not alter the stored one. Personal details are left
// out when all their fields are empty, whereas the accessibility section is always present, even
// with nothing chosen.
TravellerProfile TravellerProfileState::profileFromForm() const
{
    TravellerProfile profile;
    const bool anyPersonal = !text(TravellerTextField::fullLegalName).isEmpty()
        || !text(TravellerTextField::nationality).isEmpty() || !text(TravellerTextField::gender).isEmpty()
        || !text(TravellerTextField::phone).isEmpty() || !text(TravellerTextField::email).isEmpty()
        || dateOfBirth_.has_value();
    if (anyPersonal) {
        PersonalId personal;
        personal.fullLegalName = text(TravellerTextField::fullLegalName).trimmed();
        personal.dateOfBirth = travellerStampOf(dateOfBirth_);
        personal.nationality = travellerTrimmedOrNone(text(TravellerTextField::nationality));
        personal.gender = travellerTrimmedOrNone(text(TravellerTextField::gender));
        personal.phone = travellerTrimmedOrNone(text(TravellerTextField::phone));
        personal.email = travellerTrimmedOrNone(text(TravellerTextField::email));
        profile.personalId = std::move(personal);
    }
    profile.passport = passportFromForm();
    AccessibilityInfo access;
    access.mobilityAssistanceRequired = mobility_;
    access.dietaryRequirements = trimmedParts(text(TravellerTextField::dietary), u',');
    access.languageNeeds = travellerTrimmedOrNone(text(TravellerTextField::languageNeeds));
    access.other = travellerTrimmedOrNone(text(TravellerTextField::otherAccommodations));
    access.medicationInHandLuggage = medication_;
    profile.accessibility = std::move(access);
    profile.emergencyContacts = contacts_;
    profile.insurance = policies_;
    // The form has no field for these groups, so they are carried over; otherwise a save would
    // drop them.
    if (latest_)
        profile.sharedWithGroups = latest_->sharedWithGroups;
    return profile;
}

QStringList TravellerProfileState::medicalList(
    TravellerTextField field, const QStringList& stored, const QString& key) const
{
    // A list with a value that could not be read keeps its places while the
    // field is as it was filled, so the stored text goes back where it was.
    if (travellerHasUnreadableUnder(medicalUnreadable_, key + u'.')
        && text(field) == stored.join(QStringLiteral("\n")))
        return stored;
    // An edited field is read line by line and loses its blank lines. Entries "asthma", "" and
    // "pollen" fill the field as three lines, and splitting them gives two entries, which would
    // move "pollen" up one place. The early return above avoids that for an untouched field.
    return trimmedParts(text(field), u'\n');
}

// When no record has been loaded, an empty one stands in for the comparison and the result comes
// from the fields alone.
MedicalInfo TravellerProfileState::medicalFromForm() const
{
    const MedicalInfo stored = medical_.value_or(MedicalInfo {});
    MedicalInfo medical;
    medical.conditions = medicalList(TravellerTextField::conditions, stored.conditions, QStringLiteral("conditions"));
    medical.allergies = medicalList(TravellerTextField::allergies, stored.allergies, QStringLiteral("allergies"));
    medical.medications = medicalList(TravellerTextField::medications, stored.medications, QStringLiteral("medications"));
    medical.vaccinations = medicalList(TravellerTextField::vaccinations, stored.vaccinations, QStringLiteral("vaccinations"));
    medical.specialRequirements = optionalText(
        text(TravellerTextField::specialRequirements), medicalUnreadable_, QStringLiteral("specialRequirements"));
    medical.bloodType = optionalText(text(TravellerTextField::bloodType), medicalUnreadable_, QStringLiteral("bloodType"));
    medical.gpContact = optionalText(text(TravellerTextField::gpContact), medicalUnreadable_, QStringLiteral("gpContact"));
    return medical;
}

// Writes the profile and, when unlocked, the medical record, then reports the outcome in a banner.
// Returns true only if everything due was written, which mayLeave relies on.
QCoro::Task<bool> TravellerProfileState::save()
{
    QPointer<TravellerProfileState> self(this);
    setBusy(true);
    // Everything the save writes is taken now: a save still running when
    // the screen closes completes with what the screen showed.
    const auto writeProfile = backend_.saveProfile;
    const auto writeMedical = backend_.saveMedical;
    const TravellerProfile profile = profileFromForm();
    const UnreadableValues profileUnreadable = profileUnreadable_;
    const bool withMedical = unlocked_;
    // Without the stored record the fields hold nothing of it, and writing
    // them would wipe it.
    const bool medicalKnown = medicalRead_;
    const MedicalInfo medical = medicalFromForm();
    const UnreadableValues medicalUnreadable = medicalUnreadable_;
    QString failure;
    bool ok = false;
    try {
        // The profile goes first. If the medical part then fails, the profile is already stored,
        // but the result is false and changed_ stays set, so the next save writes both again.
        QCoro::Task<> storeProfile = writeProfile(profile, profileUnreadable);
        co_await std::move(storeProfile);
        if (withMedical) {
            if (!medicalKnown)
                throw std::runtime_error("the medical record could not be read, so it was not saved");
            QCoro::Task<> storeMedical = writeMedical(medical, medicalUnreadable);
            co_await std::move(storeMedical);
        }
        ok = true;
    } catch (...) {
        log::logFailure(log::user(), u"TravellerProfileState.save", std::current_exception());
        failure = log::shownText(std::current_exception());
    }
    // Only the local result is used here, so the caller still learns the outcome after the object
    // is gone.
    if (!self)
        co_return ok;
    if (ok) {
        changed_ = false;
        BannerRequest request;
        request.text = QStringLiteral("Traveller profile saved.");
        request.duration = kSavedBannerDuration;
        banner(std::move(request));
    } else {
        BannerRequest request;
        request.text = QStringLiteral("Error saving: ") + failure;
        request.error = true;
        banner(std::move(request));
    }
    // Set directly and not through setBusy, so that one signal covers both the end of the save and
    // the new changed_ value.
    busy_ = false;
    emit changed();
    co_return ok;
}

// Lower case only, which matches because scanUploadName lowers the extension before uploadScan
// compares it.
const QStringList& TravellerProfileState::scanExtensions()
{
    static const QStringList extensions {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("pdf")};
    return extensions;
}

// Keeps only what follows the last dot: "My Scan.JPG" becomes "passport.jpg". A name without a dot
// is taken as the extension itself, so "scan" gives "passport.scan", which uploadScan then turns
// down.
QString TravellerProfileState::scanUploadName(const QString& pickedName)
{
    const qsizetype dot = pickedName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? pickedName : pickedName.mid(dot + 1);
    return QStringLiteral("passport.") + extension.toLower();
}

// Picks a file, checks its extension, reads it and uploads it. Only the path returned enters the
// form; the profile refers to the new scan once save() has run.
QCoro::Task<> TravellerProfileState::uploadScan()
{
    if (!prompts_.pickScan || !backend_.uploadPersonalDocument)
        co_return;
    QPointer<TravellerProfileState> self(this);
    QCoro::Task<std::optional<PickedFile>> pick = prompts_.pickScan();
    const std::optional<PickedFile> picked = co_await std::move(pick);
    if (!self || !picked)
        co_return;
    const QString fileName = scanUploadName(picked->name);
    if (!scanExtensions().contains(fileName.mid(fileName.indexOf(u'.') + 1)))
        co_return;
    QByteArray bytes;
    try {
        bytes = pickedFileContent(*picked);
    } catch (...) {
        log::logFailure(log::user(), u"TravellerProfileState.uploadScan", std::current_exception());
        co_return;
    }
    if (bytes.isEmpty())
        co_return;
    // Set only after the picking and reading are done, so the early returns above cannot leave the
    // screen busy.
    setBusy(true);
    const auto upload = backend_.uploadPersonalDocument;
    // Must be worked out before the upload call, which moves the bytes away.
    const QString contentType = contentTypeOf(bytes, fileName);
    QString path;
    try {
        QCoro::Task<QString> task = upload(std::move(bytes), contentType, fileName);
        path = co_await std::move(task);
    } catch (...) {
        // A failed upload only ends the busy state; the scan stays as it was.
        log::logFailure(log::user(), u"TravellerProfileState.uploadScan", std::current_exception());
    }
    if (!self)
        co_return;
    // An empty path means that the upload gave nothing, so the earlier scan stays and no change is
    // marked.
    if (!path.isEmpty()) {
        scanPath_ = path;
        markChanged();
    }
    setBusy(false);
    emit changed();
}

// Decides whether the screen may close. An unchanged form may always go; a changed one needs an
// answer, and without a prompt to ask for it the screen stays.
QCoro::Task<bool> TravellerProfileState::mayLeave()
{
    if (!changed_)
        co_return true;
    if (!prompts_.askLeave)
        co_return false;
    QPointer<TravellerProfileState> self(this);
    QCoro::Task<TravellerLeaveChoice> ask = prompts_.askLeave();
    const TravellerLeaveChoice choice = co_await std::move(ask);
    // With the object gone there is nothing left to hold back.
    if (!self)
        co_return true;
    switch (choice) {
    case TravellerLeaveChoice::cancel:
        co_return false;
    case TravellerLeaveChoice::discard:
        co_return true;
    case TravellerLeaveChoice::save:
        break;
    }
    // A failed save returns false and keeps the screen open, so the edits are not lost.
    const bool saved = co_await save();
    co_return saved;
}

// Completes when the backend's call has ended. No member is used after the wait, so no guarded
// pointer is needed.
QCoro::Task<> TravellerProfileState::exportKey()
{
    if (!backend_.exportKey)
        co_return;
    QCoro::Task<std::optional<QString>> ask = backend_.exportKey();
    const std::optional<QString> key = co_await std::move(ask);
    // The key never leaves this computer: there is nothing to show.
    Q_UNUSED(key);
}

// Adds ten calendar years. 15 May 2020 gives 15 May 2030; 29 February 2024 starts from 1 February
// 2034 and adds 28 days, which gives 1 March 2034.
QDate TravellerProfileState::tenYearsAfter(const QDate& date)
{
    // Day one of the month plus the days, so a day the month lacks rolls on.
    const QDate first(date.year() + 10, date.month(), 1);
    return first.addDays(date.day() - 1);
}

// Splits the text, trims each part and drops the empty ones: "vegan, , nut free" at the comma
// gives "vegan" and "nut free". An empty text gives an empty list.
QStringList TravellerProfileState::trimmedParts(const QString& text, QChar separator)
{
    QStringList parts;
    for (const QString& part : text.split(separator)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    return parts;
}

} // namespace orvello
