#pragma once

#include "app/shared/models/currency.h"
#include "app/shared/models/favourite.h"
#include "app/shared/models/profile_sharing.h"
#include "app/shared/models/social_handle.h"
#include "app/shared/models/user.h"
#include "app/shared/services/store_access.h"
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
#include <vector>

namespace orvello {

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
    // carries its id, e-mail, sharing mode, name, whether it is a guest and
    // (when the owner shares it with the searcher) photo; nothing else of
    // the profile.
    QCoro::Task<std::vector<User>> searchUsers(QString query) const;
    // Whom the signed-in user may invite to something shared: any account by
    // its full address (trimmed, any case), and by an address prefix only
    // the people of their own contact book who stand for an account, so
    // that a couple of letters never list everyone. Exact hits first, at
    // most 20, each once, carrying what searchUsers' hits carry. Under 2
    // characters, or signed out, nothing; a part that fails to read is
    // logged and left out.
    QCoro::Task<std::vector<User>> searchUsersForInvite(QString query) const;
    // The registered accounts (never guests) whose address starts with the
    // text and is at the signed-in user's own e-mail domain, the user left
    // out; empty without a signed-in user, an own domain or on any failure.
    QCoro::Task<std::vector<User>> searchColleagues(QString query) const;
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
    [[nodiscard]] QCoro::Task<bool> getWelcomeSeen(QString cardKey) const;
    // Waits up to 5 seconds for a sign-in that is still completing.
    QCoro::Task<> saveWelcomeSeen(QString cardKey) const;
    QCoro::Task<std::optional<QString>> getPendingHouseholdInviteId() const;
    QCoro::Task<> clearPendingHouseholdInvite() const;

    // ---- Account linking and merging (user_repository_linking.cpp,
    // user_repository_merge.cpp) ------------------------------------------

    // Moves every reference to a guest profile invited at `email` onto the
    // signed-in account, then deletes the guest profile once nothing names it.
    // Does nothing unless `email` is the signed-in account's verified address.
    QCoro::Task<> linkPendingAccounts(QString email) const;
    // What a merge left alone, one sentence per item saying why.
    struct MergeResult {
        QStringList notMerged;
    };
    // Moves `removedUid` onto `keptUid` in the groups the caller administers
    // and, when the removed account is a guest, in contacts and net-worth
    // co-ownerships; deletes the removed guest profile once nothing names it.
    // Throws std::runtime_error with the reason when nothing may be merged.
    [[nodiscard]] QCoro::Task<MergeResult> mergeUsers(QString keptUid, QString removedUid, QString displayName, QString email) const;

    // ---- end of account linking and merging ---------------------------------

    // ---- Per-user settings --------------------------------------------------

    QCoro::Task<QString> getDefaultCurrency() const;
    QCoro::Task<> saveDefaultCurrency(QString code) const;
    QCoro::Task<QString> getNumberFormat() const;
    // getNumberFormat's answer for a user document already in hand, so that
    // a listener on the document needs no read of its own.
    static QString numberFormatOf(const std::optional<docstore::Map>& userData);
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

    // ---- Budget, to-do mutes and timer state (user_repository_feature_state.cpp)

    // The budget tracker's monthly limit and planned spending per parent
    // spending category.
    struct BudgetLimits {
        QMap<QString, double> limits;
        QMap<QString, double> planned;
        friend bool operator==(const BudgetLimits&, const BudgetLimits&) = default;
    };
    struct BudgetSettings {
        double alertThreshold = 0.8; // spent / limit from which the tracker warns
        bool rolloverEnabled = true;
        friend bool operator==(const BudgetSettings&, const BudgetSettings&) = default;
    };
    // The countdown timer and stopwatch; times in milliseconds since the epoch.
    struct TimerState {
        int setH = 0;
        int setM = 0;
        int setS = 0;
        qint64 swBaseElapsedMs = 0;
        qint64 swStartedAtMs = 0; // 0 while the stopwatch is stopped
        qint64 timerExpiresAtMs = 0; // 0 while the timer is not running
        qint64 timerRemainingSeconds = 0; // of a paused timer
        friend bool operator==(const TimerState&, const TimerState&) = default;
    };

    QCoro::Task<BudgetLimits> getBudgetLimits() const;
    // Both maps replace the stored ones whole: a category left out is gone.
    QCoro::Task<> saveBudgetLimits(QMap<QString, double> limits, QMap<QString, double> planned) const;
    QCoro::Task<BudgetSettings> getBudgetSettings() const;
    // Writes only the values given; nothing at all when neither is.
    QCoro::Task<> saveBudgetSettings(std::optional<double> alertThreshold, std::optional<bool> rolloverEnabled) const;
    // `months` -> month key (YYYY-MM) -> category id -> amount; null when none.
    QCoro::Task<std::optional<docstore::Map>> getSpendingCache() const;
    // Replaces the stored cache whole.
    QCoro::Task<> saveSpendingCache(docstore::Map cache) const;
    // The 24 latest closed months (users/{uid}/budgetHistory), newest first,
    // each with its document id under `id`.
    QCoro::Task<std::vector<docstore::Map>> getBudgetHistory() const;
    // Writes the month's whole summary; a failure is logged and swallowed.
    QCoro::Task<> saveBudgetHistoryMonth(QString monthKey, docstore::Map summary) const;
    // Null unless a mute of that task ends in the future.
    QCoro::Task<std::optional<QDateTime>> getTodoTaskMuteEnd(QString taskId) const;
    // Touch only that task's entry; the other tasks' mutes stay.
    QCoro::Task<> setTodoTaskMute(QString taskId, QDateTime end) const;
    QCoro::Task<> clearTodoTaskMute(QString taskId) const;
    QCoro::Task<std::optional<QDateTime>> getTodoGlobalMuteEnd() const;
    QCoro::Task<> setTodoGlobalMute(QDateTime end) const;
    // Fails with "not-found" when the user document does not exist.
    QCoro::Task<> clearTodoGlobalMute() const;
    // Null when neither a timer setting nor stopwatch time was ever saved.
    QCoro::Task<std::optional<TimerState>> getTimerState() const;
    QCoro::Task<> saveTimerState(TimerState state) const;

    // ---- Favourites (user_repository_favourites.cpp) -------------------------

    using FavouritesHandler = std::function<void(const std::vector<FavouriteItem>& items)>;
    // Writes the whole `favourites` array; nothing when signed out. Write
    // failures reach the caller.
    QCoro::Task<> saveFavourites(std::vector<FavouriteItem> items) const;
    // Never fails: empty when signed out or on any failure. Entries that are
    // not maps, or maps that do not read as a favourite, are skipped, so one
    // damaged entry does not empty the list (and the next save wipe it).
    QCoro::Task<std::vector<FavouriteItem>> getFavourites() const;
    // One list per change of the user document, read as getFavourites does;
    // a `favourites` value that is not an array is an error. Signed out: one
    // empty list, delivered at once, and an inactive registration.
    docstore::ListenerRegistration streamFavourites(
        FavouritesHandler onList, std::function<void(const QString&)> onError = {}) const;
    // The star's toggle as one transaction on the user document: on appends
    // config.toItem(), off drops every entry with its id; entries another
    // screen saved meanwhile are kept. Throws NoUserLoggedInError when
    // signed out.
    QCoro::Task<> setFavourite(FavouriteConfig config, bool on) const;

protected:
    // Helpers shared by every file that implements part of this class.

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
    // is missing or when it cannot be read (logged under `where`, a
    // "Class.method" literal).
    static QCoro::Task<std::optional<docstore::Map>> readSettingsData(QStringView where);
};

} // namespace orvello
