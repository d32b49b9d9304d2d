/*
 * Reads and writes user profile documents at users/{uid} and keeps the signed-in account's own
 * name and photo in step with them. Most methods that act for the current user take the uid once
 * at the start, so a later change of account does not move a write that is under way to another
 * document. Partial writes go through a few merge helpers that stamp updatedAt with the server's
 * time. Reads that feed a screen log a failure and answer with less or nothing, while the main
 * profile writes let it reach the caller. Push token work is best effort and shares one
 * process-wide subscription.
 */
#include "app/shared/services/user_repository.h"

#include "app/shared/services/product_group_repository.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/platform_services.h"
#include "app/shared/services/profile_projection.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/field_value.h"
#include "platform/functions/functions.h"
#include "platform/messaging/push_messaging.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/object_storage.h"

#include <QSet>
#include <QTimer>

namespace orvello {

using docstore::FieldValue;

namespace {

namespace plugins = platform::plugins;

QString key(const char* name) { return QString::fromLatin1(name); }

std::shared_ptr<platform::Auth> authService() { return PlatformServices::get<platform::Auth>(plugins::kAuth); }

// Handed out by reference so that setSignInWaitForTesting can change the same value
// saveWelcomeSeen later reads; it is 5000 ms until then.
std::chrono::milliseconds& signInWait()
{
    static std::chrono::milliseconds wait{5000};
    return wait;
}

// The process-wide subscription to refreshed push tokens; each token save
// replaces it.
QMetaObject::Connection& tokenRefreshConnection()
{
    // Starts as an empty connection, which Qt allows to be disconnected, so the first
    // savePushToken needs no special case.
    static QMetaObject::Connection connection;
    return connection;
}

// One fixed path for each user, so a new upload takes the place of the previous photo. The uid
// goes into the path as it is, which is why uploadProfilePhoto checks it first.
QString profilePhotoPath(const QString& uid) { return QStringLiteral("profile_photos/") + uid + QStringLiteral(".jpg"); }

// The document field needs only the card, since the document belongs to one user. The preference
// is shared by all accounts on the device, so its key also carries the uid: card "trips" for user
// "u1" gives "welcomeSeen_trips" in the document and "welcomeSeen_trips_u1" in the preferences.
QString welcomeField(const QString& cardKey) { return QStringLiteral("welcomeSeen_") + cardKey; }
QString welcomePreference(const QString& cardKey, const QString& uid)
{
    return QStringLiteral("welcomeSeen_") + cardKey + u'_' + uid;
}

// Takes its strings by value because it is also started in the background from the token signal,
// where the caller's strings may be gone before the write ends.
QCoro::Task<> writePushToken(QString uid, QString token)
{
    const docstore::DocumentReference doc = users::doc(uid);
    co_await doc.set(fieldsOf(key("fcmToken"), token), docstore::SetOptions::merge());
}

} // namespace

// ---- Shared helpers ----------------------------------------------------------

void UserRepository::ProfileStream::cancel()
{
    // A stream holds a store listener or a pending one-off delivery, so both are ended here.
    // Clearing the flag is what stops a timer that has been set but has not yet fired.
    registration_.remove();
    if (alive_)
        *alive_ = false;
}

void UserRepository::setSignInWaitForTesting(std::chrono::milliseconds wait) { signInWait() = wait; }

// Asks for the app's store on every call instead of keeping it, so a replaced store is picked up
// by the next operation.
docstore::CollectionReference UserRepository::usersCollection()
{
    return users::collection();
}

docstore::DocumentReference UserRepository::userDoc(const QString& uid) { return usersCollection().doc(uid); }

User UserRepository::accountProfile(const platform::AuthUser& account)
{
    User u(account.uid, account.email, normaliseEmail(account.email));
    if (!account.displayName.isEmpty())
        u.displayName = account.displayName;
    if (!account.photoUrl.isEmpty())
        u.photoUrl = account.photoUrl;
    return u;
}

// Gives none both when signed out and when there is no document. A failed read is thrown, not
// turned into none, so the caller has to decide what it means.
QCoro::Task<std::optional<docstore::Map>> UserRepository::readCurrentUserData()
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return std::nullopt;
    const docstore::DocumentReference doc = userDoc(uid);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    if (!snapshot.exists())
        co_return std::nullopt;
    co_return snapshot.data();
}

QCoro::Task<> UserRepository::mergeWithUpdatedAt(QString uid, docstore::Map fields)
{
    // Set last, so it replaces any updatedAt the caller put in the fields, including one that came
    // from a whole serialised user.
    fields[key("updatedAt")] = FieldValue::serverTimestamp();
    const docstore::DocumentReference doc = userDoc(uid);
    co_await doc.set(std::move(fields), docstore::SetOptions::merge());
}

QCoro::Task<> UserRepository::updateUserFields(docstore::Map fields) const
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return;
    co_await mergeWithUpdatedAt(uid, std::move(fields));
}

// Names each top-level field in the write's mask, so a map value takes the place of the stored map
// as a whole; with the plain merge of updateUserFields, keys missing from the new map would stay
// stored.
QCoro::Task<> UserRepository::replaceUserFields(docstore::Map fields) const
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return;
    // Must come before the paths are collected: only fields named in the mask are written. The
    // paths in turn must be complete before the fields are moved into the write.
    fields[key("updatedAt")] = FieldValue::serverTimestamp();
    std::vector<docstore::FieldPath> paths;
    for (const auto& entry : fields)
        paths.push_back(docstore::FieldPath::of({entry.first}));
    const docstore::DocumentReference doc = userDoc(uid);
    co_await doc.set(std::move(fields), docstore::SetOptions::mergeFields(std::move(paths)));
}

// ---- Reading profiles --------------------------------------------------------

QCoro::Task<UserRepository::LoadedProfile> UserRepository::loadCurrentUser()
{
    // Three results are possible: signed out gives no user; a stored document gives its user; a
    // missing or unreadable document gives the bare account profile. readFailed tells the last two
    // cases apart, and updateUserProfile depends on it to avoid saving defaults over a profile
    // that exists but could not be read.
    LoadedProfile loaded;
    const auto account = signedInAccount();
    if (!account)
        co_return loaded;
    try {
        const docstore::DocumentReference doc = userDoc(account->uid);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (snapshot.exists()) {
            loaded.user = User::fromJson(snapshot.data(), account->uid);
            co_return loaded;
        }
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.getCurrentUser", e);
        loaded.readFailed = true;
    }
    // The account may have signed out while the read was under way.
    if (const auto now = signedInAccount())
        loaded.user = accountProfile(*now);
    co_return loaded;
}

QCoro::Task<std::optional<User>> UserRepository::getCurrentUser() const
{
    const LoadedProfile loaded = co_await loadCurrentUser();
    co_return loaded.user;
}

// A missing document and a failed read both give none; only the log tells them apart. The profile
// is returned in full, without the owner's sharing choices applied; getVisibleUser is the variant
// that applies them.
QCoro::Task<std::optional<User>> UserRepository::getUserById(QString uid) const
{
    try {
        const docstore::DocumentReference doc = userDoc(uid);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        if (snapshot.exists())
            co_return User::fromJson(snapshot.data(), uid);
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.getUserById", e);
    }
    co_return std::nullopt;
}

// Keeps the order of the ids but leaves out those that cannot be found or read, so results must be
// matched by uid and not by position: for a, b, c with b missing, c is at index 1. A repeated id
// is read and returned again.
QCoro::Task<std::vector<User>> UserRepository::getUsersByIds(QStringList uids) const
{
    std::vector<User> users;
    for (const QString& uid : uids) {
        // The try sits inside the loop so that one failed read costs only that user.
        try {
            const docstore::DocumentReference doc = userDoc(uid);
            const docstore::DocumentSnapshot snapshot = co_await doc.get();
            if (snapshot.exists()) {
                users.push_back(User::fromJson(snapshot.data(), uid));
                continue;
            }
            // The signed-in user may have no document yet and is then shown from the account; for
            // anyone else a missing document means no entry.
            const auto account = signedInAccount();
            if (account && account->uid == uid)
                users.push_back(accountProfile(*account));
        } catch (const std::exception& e) {
            log::logFailure(log::user(), u"UserRepository.getUsersByIds", uid + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    co_return users;
}

QCoro::Task<std::optional<User>> UserRepository::getVisibleUser(QString uid, QString viewerUid) const
{
    const std::optional<User> user = co_await getUserById(uid);
    if (!user)
        co_return std::nullopt;
    co_return ProfileProjectionService::project(*user, viewerUid);
}

namespace {

// Only what a list of hits shows: the photo goes through the owner's
// sharing choices like any other view of the profile.
User searchHit(const docstore::DocumentSnapshot& doc, const QString& viewer)
{
    const docstore::Map data = doc.data();
    User full = User::fromJson(data, doc.id());
    // Filled in before the projection below, so a photo found under this other field name is
    // subject to the same sharing choices.
    if (!full.photoUrl)
        full.photoUrl = fields::optString(data, "avatar_url");
    // Built as a new user instead of trimming the full one, so a field added to the profile later
    // does not appear in search results unless it is copied here.
    User hit(doc.id(), full.email, normaliseEmail(full.email));
    hit.displayName = full.displayName;
    hit.profileSharing = full.profileSharing;
    // A guest is marked as one wherever people are picked.
    hit.isPending = full.isPending;
    hit.photoUrl = ProfileProjectionService::project(full, viewer).photoUrl;
    return hit;
}

constexpr qsizetype kSearchLimit = 20;

} // namespace

// Finds users whose normalised address starts with the text. Fewer than 2 characters after
// trimming gives an empty list without asking the store.
QCoro::Task<std::vector<User>> UserRepository::searchUsers(QString query) const
{
    std::vector<User> hits;
    const QString prefix = query.trimmed().toLower();
    if (prefix.size() < 2)
        co_return hits;
    try {
        const docstore::FieldPath field(key("emailNormalised"));
        // A prefix search written as a range. For "ann" it takes addresses from "ann" up to but
        // not including "ann" followed by U+F8FF: "anna@" is inside because its fourth character
        // sorts below U+F8FF, and "ao" is outside because "o" sorts after "n".
        const docstore::Query search = usersCollection()
                                           .where(field, docstore::Op::GreaterOrEqual, prefix)
                                           .where(field, docstore::Op::Less, prefix + QChar(0xF8FF))
                                           .limit(kSearchLimit);
        const docstore::QuerySnapshot snapshot = co_await search.get();
        const QString viewer = signedInUserId();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs())
            hits.push_back(searchHit(doc, viewer));
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.searchUsers", e);
        // The failure may come after some hits were already added; a failed search gives an empty
        // list, never a partial one.
        hits.clear();
    }
    co_return hits;
}

// Matches strangers only by their complete address, and by the start of an address only people in
// the viewer's own contacts. Typing "ann" therefore finds a contact "anna@…" but no unknown user.
// Each half has its own try, so a failure in one keeps what the other finds.
QCoro::Task<std::vector<User>> UserRepository::searchUsersForInvite(QString query) const
{
    std::vector<User> hits;
    const QString text = query.trimmed().toLower();
    const QString viewer = signedInUserId();
    if (text.size() < 2 || viewer.isEmpty())
        co_return hits;
    QSet<QString> seen;
    // Both halves add through this, which keeps the list free of duplicates and at no more than 20
    // hits. The first occurrence wins, so exact matches stay ahead of contacts.
    const auto take = [&](const docstore::DocumentSnapshot& doc) {
        if (static_cast<qsizetype>(hits.size()) >= kSearchLimit || seen.contains(doc.id()))
            return;
        seen.insert(doc.id());
        hits.push_back(searchHit(doc, viewer));
    };
    try {
        const docstore::Query exact
            = usersCollection().where(docstore::FieldPath(key("emailNormalised")), docstore::Op::Equal, text).limit(kSearchLimit);
        const docstore::QuerySnapshot snapshot = co_await exact.get();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs())
            take(doc);
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.searchUsersForInvite", e);
    }
    try {
        const ContactRepository contacts;
        const std::vector<Contact> book = co_await contacts.getContacts();
        for (const Contact& contact : book) {
            // Checked here as well as in take, so a full list ends the loop before another
            // document is read.
            if (static_cast<qsizetype>(hits.size()) >= kSearchLimit)
                break;
            // Contacts not linked to an account have no profile to show, and those already found
            // need no second read.
            if (!contact.linkedUid || contact.linkedUid->isEmpty() || seen.contains(*contact.linkedUid))
                continue;
            // Compares the address kept in the contact, not the one in the linked profile, so only
            // matching contacts cost a document read.
            if (!normaliseEmail(contact.email.value_or(QString())).startsWith(text))
                continue;
            // One contact that cannot be read (or names no account) costs
            // only itself.
            try {
                const docstore::DocumentReference doc = userDoc(*contact.linkedUid);
                const docstore::DocumentSnapshot snapshot = co_await doc.get();
                if (snapshot.exists())
                    take(snapshot);
            } catch (const std::exception& e) {
                log::logFailure(log::user(), u"UserRepository.searchUsersForInvite", e);
            }
        }
    } catch (const std::exception& e) {
        log::logFailure(log::user(), u"UserRepository.searchUsersForInvite", e);
    }
    co_return hits;
}

UserRepository::ProfileStream UserRepository::streamCurrentUserProfile(ProfileHandler onProfile, ErrorHandler onError) const
{
    ProfileStream stream;
    const QString uid = signedInUserId();
    // Delivered from the event loop, as a listener's first value would be.
    const auto later = [&stream](std::function<void()> deliver) {
        // The stream owns the flag and the timer holds only a weak reference, so dropping or
        // cancelling the stream before the timer fires drops the delivery. The flag is cleared
        // before the callback runs, so the stream already counts as finished inside it.
        stream.alive_ = std::make_shared<bool>(true);
        QTimer::singleShot(0, [alive = std::weak_ptr<bool>(stream.alive_), deliver = std::move(deliver)] {
            const auto flag = alive.lock();
            if (!flag || !*flag)
                return;
            *flag = false;
            deliver();
        });
    };
    if (uid.isEmpty()) {
        later([onProfile] {
            if (onProfile)
                onProfile(std::nullopt);
        });
        return stream;
    }
    try {
        // The callbacks outlive this call, so uid and the handlers are captured by value.
        stream.registration_ = userDoc(uid).listen(
            [uid, onProfile](const docstore::DocumentSnapshot& snapshot) {
                if (!onProfile)
                    return;
                if (snapshot.exists())
                    onProfile(User::fromJson(snapshot.data(), uid));
                else
                    onProfile(std::nullopt);
            },
            [onError](const docstore::StoreError& error) {
                if (onError)
                    onError(QString::fromUtf8(error.what()));
            });
    } catch (const std::exception& e) {
        // A listener that could not be started reports through the same error handler, and only
        // after this method has returned, so the caller already holds its stream.
        later([onError, message = QString::fromUtf8(e.what())] {
            if (onError)
                onError(message);
        });
    }
    return stream;
}

// ---- Writing the own profile ---------------------------------------------------

QCoro::Task<> UserRepository::saveUserFor(QString uid, User user, docstore::Map extra)
{
    docstore::Map data = user.toJson();
    // Entries in extra win over the serialised user. This is how a delete marker gets in for a
    // field that toJson leaves out.
    for (auto& [k, v] : extra)
        data[k] = std::move(v);
    co_await mergeWithUpdatedAt(uid, std::move(data));
    // Read again after the write: the account may have changed meanwhile, and this user's name
    // must not be set on another account. If the document write fails, the account's name is left
    // as it was.
    const std::optional<platform::AuthUser> account = signedInAccount();
    if (user.displayName && account && account->uid == uid) {
        // A signed-in account means the account service is there.
        const std::shared_ptr<platform::Auth> auth = authService();
        const QString name = *user.displayName;
        co_await auth->updateDisplayName(name);
    }
}

QCoro::Task<> UserRepository::saveUser(User user) const
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return;
    co_await saveUserFor(uid, std::move(user), {});
}

// An argument without a value leaves its field alone; an empty list of social handles removes the
// stored one. Unlike saveUser, which does nothing when signed out, this throws, so the caller
// learns that nothing was saved.
QCoro::Task<> UserRepository::updateUserProfile(std::optional<QString> displayName, std::optional<QString> phoneNumber,
    std::optional<std::vector<SocialHandle>> socialHandles, std::optional<QString> whatsappNumber,
    std::optional<QString> photoUrl) const
{
    const auto account = signedInAccount();
    if (!account)
        throw NoUserLoggedInError();
    const QString uid = account->uid;
    const LoadedProfile loaded = co_await loadCurrentUser();

    // An empty list is a removal: the record's writer leaves empty lists out.
    docstore::Map extra;
    // Without the marker a merge would find no socialHandles in the data and keep the old list.
    if (socialHandles && socialHandles->empty())
        extra[key("socialHandles")] = FieldValue::deleteField();

    if (loaded.readFailed) {
        // The stored profile could not be read, so the blank profile's
        // defaults must not be saved over it: write only what was given.
        docstore::Map changes = extra;
        // Given only a phone number, this branch writes phoneNumber and updatedAt and nothing
        // else.
        if (displayName)
            changes[key("displayName")] = *displayName;
        if (phoneNumber)
            changes[key("phoneNumber")] = *phoneNumber;
        if (whatsappNumber)
            changes[key("whatsappNumber")] = *whatsappNumber;
        if (photoUrl)
            changes[key("photoUrl")] = *photoUrl;
        // The empty list is already in changes as the delete marker copied from extra, so only a
        // filled list is written here.
        if (socialHandles && !socialHandles->empty()) {
            docstore::Array handles;
            for (const SocialHandle& h : *socialHandles)
                handles.emplace_back(h.toJson());
            changes[key("socialHandles")] = std::move(handles);
        }
        co_await mergeWithUpdatedAt(uid, std::move(changes));
        const std::shared_ptr<platform::Auth> auth = authService();
        if (displayName && auth) {
            const QString name = *displayName;
            co_await auth->updateDisplayName(name);
        }
        co_return;
    }

    // The loaded user is missing when the account signed out during a read that found no document;
    // the account taken at the start then serves as the base.
    const User base = loaded.user ? *loaded.user : accountProfile(*account);
    User::Changes changes;
    changes.displayName = displayName;
    changes.phoneNumber = phoneNumber;
    changes.socialHandles = socialHandles;
    changes.whatsappNumber = whatsappNumber;
    changes.photoUrl = photoUrl;
    const User updated = base.copyWith(changes);
    co_await saveUserFor(uid, updated, std::move(extra));
}

QCoro::Task<> UserRepository::saveProfileSharing(QStringList excludedViewerIds, ProfileSharing sharing) const
{
    co_await updateUserFields(fieldsOf(key("profileSharing"), profileSharingName(sharing), key("sharingExclusions"),
        fields::stringArray(excludedViewerIds)));
}

QCoro::Task<> UserRepository::initUserProfile(QString email) const
{
    const auto account = signedInAccount();
    if (!account)
        co_return;
    // The profile's address is the key of the user search and of invitation
    // matching, so it must be the account's own: an address that is not the
    // account's gives way to the account's.
    QString address = email.trimmed();
    if (!account->email.isEmpty() && normaliseEmail(address) != normaliseEmail(account->email))
        address = account->email.trimmed();
    docstore::Map data = fieldsOf(key("email"), address, key("emailNormalised"), address.toLower(), key("updatedAt"),
        FieldValue::serverTimestamp());
    // Left out when empty, so the merge does not blank a name or photo already stored in the
    // profile.
    if (!account->displayName.isEmpty())
        data[key("displayName")] = account->displayName;
    if (!account->photoUrl.isEmpty())
        data[key("photoUrl")] = account->photoUrl;
    const docstore::DocumentReference doc = userDoc(account->uid);
    co_await doc.set(std::move(data), docstore::SetOptions::merge());

    // Both run in the background after the profile is written, so the caller does not wait for a
    // permission prompt or for the groups to be seeded.
    runInBackground(savePushToken(account->uid), {});
    runInBackground(ProductGroupRepository::seedUserGroups(account->uid), {});
}

QCoro::Task<QString> UserRepository::uploadProfilePhoto(QByteArray jpegBytes) const
{
    const auto account = signedInAccount();
    if (!account)
        throw NoUserLoggedInError();
    if (jpegBytes.isEmpty())
        throw docstore::StoreError::invalidArgument(QStringLiteral("The photo is empty."));
    const std::shared_ptr<platform::ObjectStorage> storage = PlatformServices::get<platform::ObjectStorage>(plugins::kObjectStorage);
    if (!storage)
        throw docstore::StoreError::unavailable(QStringLiteral("Photo storage is not available."));
    const QString uid = account->uid;
    // The storage path is put together as plain text, outside the document references that check
    // their ids, so the uid is checked here to be a single path segment.
    docstore::DocumentStore::checkSegment(uid);
    const QString path = profilePhotoPath(uid);
    // The order matters: the download address is asked for once the photo is stored, and the
    // profile is changed only when that address is known. A failure on the way leaves the
    // profile's photoUrl untouched.
    co_await storage->putData(path, jpegBytes, QStringLiteral("image/jpeg"));
    const QString url = co_await storage->downloadUrl(path);
    co_await mergeWithUpdatedAt(uid, fieldsOf(key("photoUrl"), url));
    const std::shared_ptr<platform::Auth> auth = authService();
    if (auth)
        co_await auth->updatePhotoUrl(url);
    co_return url;
}

// Creates a document for someone without an account and returns its generated id, which then
// serves as the guest's uid. The isPending mark is what searchHit passes on to the lists.
QCoro::Task<QString> UserRepository::createGuestUser(
    std::optional<QString> email, std::optional<QString> groupOrListId, QString displayName) const
{
    docstore::Map data = fieldsOf(key("displayName"), displayName, key("isPending"), true, key("createdAt"),
        FieldValue::serverTimestamp());
    const QString address = email.value_or(QString()).trimmed();
    // A blank address leaves both fields out, so a guest without one is not found by the address
    // searches.
    if (!address.isEmpty()) {
        data[key("email")] = address;
        data[key("emailNormalised")] = address.toLower();
    }
    if (groupOrListId && !groupOrListId->isEmpty())
        data[key("invitedToGroups")] = fields::stringArray({*groupOrListId});
    const docstore::DocumentReference doc = usersCollection().doc();
    co_await doc.set(std::move(data));
    co_return doc.id();
}

QCoro::Task<> UserRepository::purgeUserAccount() const
{
    if (!signedInAccount())
        co_return;
    const std::shared_ptr<platform::Functions> functions = PlatformServices::get<platform::Functions>(plugins::kFunctions);
    // Throws instead of returning quietly, since the caller would otherwise take the data as
    // removed.
    if (!functions)
        throw platform::FunctionsError(
            QStringLiteral("unavailable"), QStringLiteral("Account deletion is not available on this installation."));
    // Must come before signing out, because the function takes the account to clear from the
    // functions service. If the call fails, the exception skips the sign-out and the user can try
    // again.
    co_await functions->call(QStringLiteral("clearUserData"), {});
    const std::shared_ptr<platform::Auth> auth = authService();
    if (auth)
        co_await auth->signOut();
}

QCoro::Task<> UserRepository::signInWithGoogle() const
{
    const std::shared_ptr<platform::Auth> auth = authService();
    if (!auth)
        throw platform::AuthError(QStringLiteral("internal"), QStringLiteral("Sign-in is not available."));
    co_await auth->signInWithGoogle();
}

// ---- Push token ------------------------------------------------------------------

QCoro::Task<> UserRepository::savePushToken(QString uid)
{
    try {
        const std::shared_ptr<platform::PushMessaging> push = PlatformServices::get<platform::PushMessaging>(plugins::kPushMessaging);
        if (!push)
            co_return;
        const platform::PushAuthorization answer = co_await push->requestPermission();
        if (answer != platform::PushAuthorization::Authorized)
            co_return;
        const QString token = co_await push->getToken();
        // An empty token is not written, but the subscription below is still made, so a token that
        // arrives later is saved.
        if (!token.isEmpty())
            co_await writePushToken(uid, token);
        // The old subscription carries the uid it was made with. Left in place after a change of
        // account, it would go on writing this device's new tokens to the previous user's
        // document.
        QObject::disconnect(tokenRefreshConnection());
        tokenRefreshConnection() = QObject::connect(push.get(), &platform::PushMessaging::tokenRefreshed,
            [uid](const QString& refreshed) { runInBackground(writePushToken(uid, refreshed), {}); });
    } catch (...) {
        // A device without a token still works; nothing to tell the caller.
    }
}

QCoro::Task<> UserRepository::refreshFcmToken() const
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return;
    co_await savePushToken(uid);
}

// ---- Welcome cards and the household invitation ---------------------------------

QCoro::Task<bool> UserRepository::getWelcomeSeen(QString cardKey) const
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return false;
    const std::shared_ptr<platform::Preferences> prefs = PlatformServices::get<platform::Preferences>(plugins::kPreferences);
    const QString prefKey = welcomePreference(cardKey, uid);
    // A card marked as seen on this device is answered without reading the store. False or no
    // preference is not final, since the card may have been seen on another device.
    if (prefs && prefs->getBool(prefKey).value_or(false))
        co_return true;
    bool seen = false;
    try {
        const docstore::DocumentReference doc = userDoc(uid);
        const docstore::DocumentSnapshot snapshot = co_await doc.get();
        const docstore::Map data = snapshot.data();
        const auto stored = data.find(welcomeField(cardKey));
        // A stored value of another type counts as not seen, as does a failed read, so the card is
        // then shown again.
        seen = stored != data.end() && stored->second.isBool() && stored->second.toBool();
        // Only a true answer is kept locally; a kept false would say nothing, as the store is
        // asked in that case anyway.
        if (seen && prefs)
            co_await prefs->setBool(prefKey, true);
    } catch (const std::exception&) {
        // The preference could not be kept; the answer stands.
    }
    co_return seen;
}

QCoro::Task<> UserRepository::saveWelcomeSeen(QString cardKey) const
{
    std::optional<platform::AuthUser> account = signedInAccount();
    // The card may be closed before sign-in has finished, so this waits up to signInWait for an
    // account. If none appears, nothing is saved.
    if (!account)
        account = co_await waitForSignedInUser(authService(), signInWait());
    if (!account)
        co_return;
    const QString uid = account->uid;
    const std::shared_ptr<platform::Preferences> prefs = PlatformServices::get<platform::Preferences>(plugins::kPreferences);
    if (prefs) {
        // The two writes are independent, and getWelcomeSeen accepts either one. If only the
        // document is written, the next query finds it there and fills in the preference.
        try {
            co_await prefs->setBool(welcomePreference(cardKey, uid), true);
        } catch (const std::exception& e) {
            log::logFailure(log::user(), u"UserRepository.saveWelcomeSeen", e);
        }
    }
    try {
        const docstore::DocumentReference doc = userDoc(uid);
        co_await doc.set(fieldsOf(welcomeField(cardKey), true), docstore::SetOptions::merge());
    } catch (const std::exception&) {
        // The local preference already remembers the card on this device.
    }
}

// Signed out, no document, no invitation and a failed read all give none.
QCoro::Task<std::optional<QString>> UserRepository::getPendingHouseholdInviteId() const
{
    try {
        const std::optional<docstore::Map> data = co_await readCurrentUserData();
        if (data)
            co_return fields::optString(*data, "pendingHouseholdInviteId");
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<> UserRepository::clearPendingHouseholdInvite() const
{
    const QString uid = signedInUserId();
    if (uid.isEmpty())
        co_return;
    const docstore::DocumentReference doc = userDoc(uid);
    // Deletes the field instead of storing an empty text. A failure here reaches the caller,
    // unlike in the read above.
    co_await doc.update(fieldsOf(key("pendingHouseholdInviteId"), FieldValue::deleteField()));
}

} // namespace orvello
