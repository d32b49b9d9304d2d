#pragma once

#include "app/shared/models/currency.h"
#include "app/shared/models/profile_sharing.h"
#include "app/shared/models/social_handle.h"
#include "app/shared/models/user.h"
#include "platform/auth/auth.h"
#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orvello {

// What an operation that needs the signed-in account throws without one;
// its text is shown to the user as it is.
class NoUserLoggedInError : public std::runtime_error {
public:
    NoUserLoggedInError()
        : std::runtime_error("No user logged in")
    {
    }
};

// The tiles a layout screen (dashboard, My Tools, household hub) leaves out,
// and the user's order, null when they never saved one.
struct TileLayoutConfig {
    QStringList hidden;
    std::optional<QStringList> order;
    friend bool operator==(const TileLayoutConfig&, const TileLayoutConfig&) = default;
};

// The currency converter's last pair.
struct ConverterCodes {
    QString from = QStringLiteral("GBP");
    QString to = QStringLiteral("USD");
    friend bool operator==(const ConverterCodes&, const ConverterCodes&) = default;
};

// The one way into users/{uid}: profiles, guest profiles, the user search,
// the profile photo, the push token, welcome cards and the per-user settings.
// A light object holding nothing: make one where it is needed. The signed-in
// account is asked of the account service at every call. Readers never fail:
// they give null, an empty list or the documented default (logging
// "UserRepository.method: " + the error where a read failed); writers pass
// their failure on.
class UserRepository {
public:
    using ProfileHandler = std::function<void(const std::optional<User>& user)>;
    using ErrorHandler = std::function<void(const QString& error)>;

    // Owns a live profile stream: destroying it (or cancel()) stops delivery.
    class ProfileStream {
    public:
        ProfileStream() = default;
        ProfileStream(ProfileStream&&) noexcept = default;
        ProfileStream& operator=(ProfileStream&&) noexcept = default;
        ~ProfileStream() { cancel(); }
        void cancel();
        bool isActive() const { return registration_.isActive() || (alive_ && *alive_); }

    private:
        friend class UserRepository;
        docstore::ListenerRegistration registration_;
        std::shared_ptr<bool> alive_;
    };

    UserRepository() = default;

    // ---- Profile and account ------------------------------------------------

    // Null when signed out; the account-derived profile when the document is
    // missing or cannot be read.
    QCoro::Task<std::optional<User>> getCurrentUser() const;
    QCoro::Task<std::optional<User>> getUserById(QString uid) const;
    // One read after another, in the order given; missing ids are skipped,
    // except the signed-in user's own, which gives the account-derived profile.
    QCoro::Task<std::vector<User>> getUsersByIds(QStringList uids) const;
    // The profile as `viewerUid` may see it.
    QCoro::Task<std::optional<User>> getVisibleUser(QString uid, QString viewerUid) const;
    // E-mail prefix search (at least 2 characters, at most 20 hits). A hit
    // carries its id, e-mail, sharing mode, name and (when the owner shares
    // it with the searcher) photo; nothing else of the profile.
    QCoro::Task<std::vector<User>> searchUsers(QString query) const;
    // Null once when signed out; otherwise the profile at every change of the
    // document, null while it does not exist.
    ProfileStream streamCurrentUserProfile(ProfileHandler onProfile, ErrorHandler onError = {}) const;

    // Merges the keys into users/{uid} with updatedAt at the store's time;
    // nothing when signed out.
    QCoro::Task<> updateUserFields(docstore::Map fields) const;
    // Merges the whole record; then the account's display name follows a
    // non-null displayName. Nothing when signed out.
    QCoro::Task<> saveUser(User user) const;
    // Each value given replaces the stored one; an empty list of social
    // handles removes them all. Throws NoUserLoggedInError when signed out.
    QCoro::Task<> updateUserProfile(std::optional<QString> displayName, std::optional<QString> phoneNumber,
        std::optional<std::vector<SocialHandle>> socialHandles, std::optional<QString> whatsappNumber,
        std::optional<QString> photoUrl = std::nullopt) const;
    QCoro::Task<> saveProfileSharing(QStringList excludedViewerIds, ProfileSharing sharing) const;
    // Stamps the profile after a sign-in with the address used, then starts
    // seeding product groups and saving the push token without waiting.
    QCoro::Task<> initUserProfile(QString email) const;
    // Stores profile_photos/{uid}.jpg and returns its download address.
    QCoro::Task<QString> uploadProfilePhoto(QByteArray jpegBytes) const;
    // A guest profile for someone without an account; returns its new id.
    QCoro::Task<QString> createGuestUser(
        std::optional<QString> email, std::optional<QString> groupOrListId, QString displayName) const;
    // Calls the server function "clearUserData", then signs out; a failed
    // call leaves the account signed in.
    QCoro::Task<> purgeUserAccount() const;
    QCoro::Task<> signInWithGoogle() const;
    // Saves this device's push token for the signed-in user; never fails.
    QCoro::Task<> refreshFcmToken() const;
    QCoro::Task<bool> getWelcomeSeen(QString cardKey) const;
    // Waits up to 5 seconds for a sign-in that is still completing.
    QCoro::Task<> saveWelcomeSeen(QString cardKey) const;
    QCoro::Task<std::optional<QString>> getPendingHouseholdInviteId() const;
    QCoro::Task<> clearPendingHouseholdInvite() const;

    // ---- Per-user settings --------------------------------------------------

    QCoro::Task<QString> getDefaultCurrency() const;
    QCoro::Task<> saveDefaultCurrency(QString code) const;
    QCoro::Task<QString> getNumberFormat() const;
    QCoro::Task<> saveNumberFormat(QString format) const;
    // Every built-in code when nothing (or nothing at all) was chosen.
    QCoro::Task<QStringList> getEnabledCurrencies() const;
    // The stored choice as it is; empty when none.
    QCoro::Task<QStringList> getExplicitlyEnabledCurrencies() const;
    QCoro::Task<> saveEnabledCurrencies(QStringList codes) const;
    QCoro::Task<std::vector<Currency>> getCustomCurrencies() const;
    QCoro::Task<> saveCustomCurrencies(std::vector<Currency> currencies) const;
    QCoro::Task<std::optional<QString>> getThemeModePref() const;
    QCoro::Task<> saveThemeModePref(QString modeName) const;
    QCoro::Task<TileLayoutConfig> getDashboardConfig() const;
    QCoro::Task<> saveDashboardConfig(QStringList hidden, QStringList order) const;
    QCoro::Task<TileLayoutConfig> getMyToolsConfig() const;
    QCoro::Task<> saveMyToolsConfig(QStringList hidden, QStringList order) const;
    QCoro::Task<TileLayoutConfig> getHouseholdHubConfig() const;
    QCoro::Task<> saveHouseholdHubConfig(QStringList hidden, QStringList order) const;
    // Exactly the six group types, each with its stored or built-in mode.
    QCoro::Task<QMap<QString, QString>> getSplitDefaults() const;
    QCoro::Task<> saveSplitDefaults(QMap<QString, QString> modes) const;
    QCoro::Task<QMap<QString, QStringList>> getCategoryDefaults() const;
    // Replaces the stored map whole: a type left out has no entry afterwards.
    QCoro::Task<> saveCategoryDefaults(QMap<QString, QStringList> defaults) const;
    QCoro::Task<QStringList> getEnabledCategories() const;
    QCoro::Task<> saveEnabledCategories(QStringList ids) const;
    QCoro::Task<ConverterCodes> getConverterCodes() const;
    QCoro::Task<> saveConverterCodes(QString from, QString to) const;
    QCoro::Task<QString> getConverterDefaultMode() const;
    QCoro::Task<> saveConverterDefaultMode(QString mode) const;
    QCoro::Task<QMap<QString, double>> getManualRates() const;
    // Stores one pair ("GBP_EUR"); every other stored pair stays.
    QCoro::Task<> saveManualRate(QString pairKey, double rate) const;
    QCoro::Task<std::optional<QString>> getLastTravelPromptIso2() const;
    QCoro::Task<> saveLastTravelPromptIso2(QString iso2) const;
    QCoro::Task<std::optional<QString>> getHouseholdId() const;

    // The built-in split mode of each group type, in group-type order.
    static const std::vector<std::pair<QString, QString>>& builtInSplitDefaults();

    // How long saveWelcomeSeen waits for a sign-in (5 seconds); tests shorten it.
    static void setSignInWaitForTesting(std::chrono::milliseconds wait);

protected:
    // Helpers shared by every file that implements part of this class.

    // The signed-in account, asked of the account service now.
    static std::optional<platform::AuthUser> currentAccount();
    // Empty when signed out.
    static QString currentUid();
    static docstore::CollectionReference usersCollection();
    // Throws "invalid-argument" for an id that cannot name one document.
    static docstore::DocumentReference userDoc(const QString& uid);
    // A blank profile with the account's id, e-mail, name and photo.
    static User accountProfile(const platform::AuthUser& account);
    // The signed-in user's document data: null when signed out or when the
    // document does not exist; a failed read throws.
    static QCoro::Task<std::optional<docstore::Map>> readCurrentUserData();
    // As updateUserFields, except that each given top-level key replaces its
    // stored value whole instead of being merged into a stored map.
    QCoro::Task<> replaceUserFields(docstore::Map fields) const;

private:
    // Merges the fields (and updatedAt) into the document of `uid`.
    static QCoro::Task<> mergeWithUpdatedAt(QString uid, docstore::Map fields);
    struct LoadedProfile {
        std::optional<User> user;
        bool readFailed = false;
    };
    static QCoro::Task<LoadedProfile> loadCurrentUser();
    static QCoro::Task<> saveUserFor(QString uid, User user, docstore::Map extra);
    static QCoro::Task<> savePushToken(QString uid);
    // What a settings reader parses: null when signed out, when the document
    // is missing or when it cannot be read (logged under `method`).
    static QCoro::Task<std::optional<docstore::Map>> readSettingsData(const char* method);
};

} // namespace orvello
