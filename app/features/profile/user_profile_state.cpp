/*
 * Holds the editable profile in memory and moves it to and from the user's stored record. A first
 * start() launches the read that fills the members; setters then change them in place, and save()
 * or the privacy and photo flows write them back. Each flow is a coroutine that can outlive the
 * object, so it keeps a QPointer to itself and tests it after waiting, before touching members or
 * showing a banner. Listeners learn of new values through changed(), which the setters shown here
 * emit just when something visible differs.
 */
#include "app/features/profile/user_profile_state.h"

#include "app/shared/services/store_access.h"
#include "app/shared/services/theme_service.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/field_value.h"

#include <QPointer>

#include <exception>

namespace orvello {

namespace {

using docstore::FieldValue;

void showBanner(const QString& text) { BannerQueue::instance().show(text); }

// The optional fields of the save: a blank text is no value.
std::optional<QString> valueOrNone(const QString& text)
{
    // Text of spaces alone trims to empty and so counts as no value, the same test savedFields()
    // uses to decide on a removal; the two must stay in step. " 123 " becomes "123", "  " becomes
    // none.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// What the save writes besides the whole-profile write. The profile writer
// only ever adds the values it is given, so an emptied number has to be
// removed here, or it would come back on the next opening.
docstore::Map savedFields(const ContactFieldVisibility& visibility, const DoNotContactFlags& doNotContact,
    const QString& paypal, const QString& phone, const QString& whatsapp)
{
    docstore::Map fields;
    fields[QStringLiteral("visibility")] = visibility.toJson();
    fields[QStringLiteral("doNotContact")] = doNotContact.toJson();
    // Written even when blank, so clearing the address stores an empty text, unlike the two
    // numbers below, whose keys are deleted. A number that is not blank is left out of this map
    // because the whole-profile write carries it.
    fields[QStringLiteral("paypalEmail")] = paypal.trimmed();
    if (phone.trimmed().isEmpty())
        fields[QStringLiteral("phoneNumber")] = FieldValue::deleteField();
    if (whatsapp.trimmed().isEmpty())
        fields[QStringLiteral("whatsappNumber")] = FieldValue::deleteField();
    return fields;
}

docstore::Map oneField(const char* key, docstore::Map value)
{
    docstore::Map fields;
    fields[QString::fromLatin1(key)] = std::move(value);
    return fields;
}

// Awaits the task and stores its exception instead of throwing, so one failed write does not stop
// the caller from awaiting the others. An earlier failure is kept. The reference must stay valid
// until the task ends; save() ensures this by awaiting each wrapper before its local goes away.
QCoro::Task<> keepFirstFailure(QCoro::Task<> task, std::exception_ptr& failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

} // namespace

UserProfileState::UserProfileState(QObject* parent)
    : QObject(parent)
{
}

UserProfileState::~UserProfileState() = default;

void UserProfileState::start()
{
    // A second call would connect the notifier twice and load over the user's edits.
    if (started_)
        return;
    started_ = true;
    // Reads the value already held before connecting, since the signal reports later changes only.
    takeNotifierPhoto();
    connect(&profilePhotoNotifier(), &ProfilePhotoNotifier::changed, this, [this] {
        takeNotifierPhoto();
        emit changed();
    });
    runInBackground(load(), QStringLiteral("UserProfileState.load"));
}

void UserProfileState::takeNotifierPhoto() { photoBytes_ = profilePhotoNotifier().value(); }

QCoro::Task<> UserProfileState::load()
{
    QPointer<UserProfileState> self(this);
    const QString uid = signedInUserId();
    const UserRepository repository;
    const std::optional<User> user = co_await repository.getCurrentUser();
    // The object may have been destroyed during the read, so no member is touched before this
    // test.
    if (!self)
        co_return;
    // Without a user record the form still opens: the email comes from the signed-in account and
    // the other fields keep their initial values.
    if (!user) {
        if (const std::optional<platform::AuthUser> account = signedInAccount())
            email_ = account->email;
    } else {
        name_ = user->displayName.value_or(QString());
        phone_ = user->phoneNumber.value_or(QString());
        whatsapp_ = user->whatsappNumber.value_or(QString());
        socialHandles_ = user->socialHandles;
        sharingExclusions_ = user->sharingExclusions;
        sharing_ = user->profileSharing;
        defaultCurrency_ = user->defaultCurrency;
        photoUrl_ = user->photoUrl;
        email_ = user->email;
        visibility_ = user->visibility;
        doNotContact_ = user->doNotContact;
    }
    loaded_ = true;
    emit loadedChanged();
    emit changed();
    // Runs after the signals, so the form does not wait for this second read; paypalLoaded()
    // reports its result.
    if (!uid.isEmpty())
        co_await readPaypalEmail(uid);
}

QCoro::Task<> UserProfileState::readPaypalEmail(QString uid)
{
    QPointer<UserProfileState> self(this);
    QString paypal;
    try {
        checkId(uid);
        const std::shared_ptr<docstore::DocumentStore> store = defaultStore();
        const docstore::DocumentReference doc = users::doc(uid, store);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        const docstore::Map data = snapshot.data();
        const auto found = data.find(QStringLiteral("paypalEmail"));
        // A missing key or a value of another type gives an empty text, and paypalLoaded() is
        // still emitted. Only an exception ends the read without the signal.
        if (found != data.end() && found->second.isString())
            paypal = found->second.toString();
    } catch (...) {
        // Without it the field stays empty; the rest of the profile is there.
        co_return;
    }
    if (!self)
        co_return;
    paypalEmail_ = paypal;
    emit paypalLoaded();
}

void UserProfileState::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit changed();
}

void UserProfileState::setUploading(bool uploading)
{
    if (uploading_ == uploading)
        return;
    uploading_ = uploading;
    emit changed();
}

void UserProfileState::setName(const QString& text)
{
    // Compares the initial before and after, so typing "Ann" on to "Anna" emits nothing, while
    // replacing "Ann" with "Bob" does.
    const QString before = initial();
    name_ = text;
    if (initial() != before)
        emit changed();
}

bool UserProfileState::addSocialHandle(SocialPlatform platform, const QString& text)
{
    const QString handle = text.trimmed();
    if (handle.isEmpty())
        return false;
    socialHandles_.emplace_back(platform, handle);
    emit changed();
    return true;
}

void UserProfileState::removeSocialHandleAt(int index)
{
    if (index < 0 || index >= static_cast<int>(socialHandles_.size()))
        return;
    socialHandles_.erase(socialHandles_.begin() + index);
    emit changed();
}

void UserProfileState::setSharing(ProfileSharing sharing)
{
    if (sharing_ == sharing)
        return;
    sharing_ = sharing;
    emit changed();
}

void UserProfileState::setDefaultCurrency(const QString& code)
{
    // An empty code is ignored, so the currency in use stays.
    if (code.isEmpty() || defaultCurrency_ == code)
        return;
    defaultCurrency_ = code;
    emit changed();
}

QString UserProfileState::fieldVisibilitySubtitle() const
{
    return visibility_.allPrivate() ? QStringLiteral("All fields private (default)")
                                    : QStringLiteral("Some fields shared with contacts");
}

QString UserProfileState::doNotContactSubtitle() const
{
    return doNotContact_.any() ? QStringLiteral("Some contact methods restricted") : QStringLiteral("No restrictions set");
}

QString UserProfileState::initial() const
{
    if (name_.isEmpty())
        return QStringLiteral("?");
    // A whole character, so a name starting outside the basic plane keeps
    // both halves of it.
    const QString first = name_.size() > 1 && name_.at(0).isHighSurrogate() ? name_.left(2) : name_.left(1);
    return first.toUpper();
}

bool UserProfileState::offersPasswordChange() const
{
    const std::optional<platform::AuthUser> account = signedInAccount();
    return account && account->providers.contains(QStringLiteral("password"));
}

// Shared by both privacy saves. The members change through apply only after the write succeeded,
// so a failure leaves the old record on screen. The exception ends here and does not reach the
// caller.
QCoro::Task<> UserProfileState::writePrivacy(docstore::Map fields, std::function<void()> apply)
{
    QPointer<UserProfileState> self(this);
    const UserRepository repository;
    try {
        co_await repository.updateUserFields(std::move(fields));
    } catch (...) {
        const QString error = log::describe(std::current_exception());
        log::logFailure(log::user(), u"UserProfileState.writePrivacy", error);
        if (self)
            showBanner(kProfileUpdateFailedPrefix + error);
        co_return;
    }
    if (!self)
        co_return;
    // The callbacks capture a bare this, which is valid here because self has just been tested and
    // nothing is awaited in between.
    apply();
    emit changed();
}

QCoro::Task<> UserProfileState::saveVisibility(ContactFieldVisibility record)
{
    docstore::Map fields = oneField("visibility", record.toJson());
    co_await writePrivacy(std::move(fields), [this, record] { visibility_ = record; });
}

QCoro::Task<> UserProfileState::saveDoNotContact(DoNotContactFlags record)
{
    docstore::Map fields = oneField("doNotContact", record.toJson());
    co_await writePrivacy(std::move(fields), [this, record] { doNotContact_ = record; });
}

QCoro::Task<> UserProfileState::save()
{
    QPointer<UserProfileState> self(this);
    const QString name = name_.trimmed();
    // Tested before the busy flag is set, so this early return cannot leave it on.
    if (name.isEmpty()) {
        showBanner(kNameEmptyText);
        co_return;
    }
    setBusy(true);
    // The whole-profile write rewrites every field it read, currency,
    // sharing and privacy flags included; it goes first so that the field
    // writes after it, which hold the screen's values, are the last word.
    const std::optional<QString> phone = valueOrNone(phone_);
    const std::optional<QString> whatsapp = valueOrNone(whatsapp_);
    const std::vector<SocialHandle> handles = socialHandles_;
    const QString currency = defaultCurrency_;
    const QStringList exclusions = sharingExclusions_;
    const ProfileSharing sharing = sharing_;
    // The values are copied before the first wait, so edits made while the writes run do not mix
    // into them.
    docstore::Map fields = savedFields(visibility_, doNotContact_, paypalEmail_, phone_, whatsapp_);

    // Locals, not members: the writes go on when the screen closes.
    const UserRepository repository;
    std::exception_ptr failure;
    QCoro::Task<> profileWrite = keepFirstFailure(repository.updateUserProfile(name, phone, handles, whatsapp), failure);
    // Awaited alone, to finish before the field writes start. If it fails, the other three still
    // run and its error is the one reported.
    co_await std::move(profileWrite);
    // The three touch different keys, so they may run together.
    QCoro::Task<> currencyWrite = keepFirstFailure(repository.saveDefaultCurrency(currency), failure);
    QCoro::Task<> sharingWrite = keepFirstFailure(repository.saveProfileSharing(exclusions, sharing), failure);
    QCoro::Task<> fieldsWrite = keepFirstFailure(repository.updateUserFields(std::move(fields)), failure);
    co_await std::move(currencyWrite);
    co_await std::move(sharingWrite);
    co_await std::move(fieldsWrite);

    // Logged before the self test, so a failure is recorded even after the screen has closed.
    if (failure)
        log::logFailure(log::user(), u"UserProfileState.save", failure);
    if (!self)
        co_return;
    if (failure)
        showBanner(kProfileUpdateFailedPrefix + log::describe(failure));
    else
        showBanner(kProfileUpdatedText);
    setBusy(false);
}

QCoro::Task<> UserProfileState::uploadPhoto(QByteArray jpegBytes)
{
    QPointer<UserProfileState> self(this);
    setUploading(true);
    // A local, not a member: the upload goes on when the screen closes.
    const UserRepository repository;
    try {
        const QString address = co_await repository.uploadProfilePhoto(jpegBytes);
        // The header's avatar changes even when this screen has closed.
        profilePhotoNotifier().setValue(jpegBytes);
        // The notifier is set first and regardless of self; the members and the banner need the
        // object alive. No changed() is emitted here, because setUploading(false) below does it.
        if (self) {
            photoUrl_ = address;
            photoBytes_ = jpegBytes;
            showBanner(kPhotoUpdatedText);
        }
    } catch (...) {
        log::logFailure(log::user(), u"UserProfileState.uploadPhoto", std::current_exception());
        if (self)
            showBanner(kPhotoUploadFailedPrefix + log::describe(std::current_exception()));
    }
    // Reached after success and failure alike, so the progress display ends either way.
    if (self)
        setUploading(false);
}

} // namespace orvello
