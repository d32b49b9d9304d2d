#pragma once

#include "app/features/trip_admin/models/emergency_contact.h"
#include "app/features/trip_admin/models/medical_info.h"
#include "app/features/trip_admin/models/travel_insurance.h"
#include "app/features/trip_admin/models/traveller_profile.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/shared/models/user.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/widgets/banner_queue.h"
#include "platform/docstore/document_store.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// The 18 text fields the screen watches for changes, in the order the tabs
// show them.
enum class TravellerTextField {
    fullLegalName,
    nationality,
    gender,
    phone,
    email,
    passportNumber,
    mrz,
    countryOfIssue,
    dietary,
    languageNeeds,
    otherAccommodations,
    conditions,
    allergies,
    medications,
    specialRequirements,
    bloodType,
    gpContact,
    vaccinations,
};
inline constexpr int kTravellerTextFieldCount = 18;

// Everything the screen reads, writes and asks through, so that tests run
// the screen's rules on fakes. defaultTravellerProfileBackend() is the app's.
struct TravellerProfileBackend {
    std::function<docstore::ListenerRegistration(
        TravellerProfileRepository::ProfileHandler, TravellerProfileRepository::ErrorHandler)>
        streamProfile;
    std::function<QCoro::Task<>(TravellerProfile, UnreadableValues)> saveProfile;
    std::function<QCoro::Task<>(std::vector<EmergencyContact>, UnreadableValues)> updateEmergencyContacts;
    std::function<QCoro::Task<std::optional<DecryptedMedical>>()> getMedical;
    std::function<QCoro::Task<>(MedicalInfo, UnreadableValues)> saveMedical;
    // (bytes, content type, file name) to the storage path.
    std::function<QCoro::Task<QString>(QByteArray, QString, QString)> uploadPersonalDocument;
    std::function<QCoro::Task<QString>(QString)> getDownloadUrl;
    // The signed-in user's own record, for the basic details.
    std::function<QCoro::Task<std::optional<User>>()> getCurrentUser;
    std::function<bool()> isUnlocked;
    // Asks for the proof over `parent`; true once unlocked.
    std::function<QCoro::Task<bool>(QWidget* parent)> authenticate;
    // The key export; never yields one here.
    std::function<QCoro::Task<std::optional<QString>>()> exportKey;
};

TravellerProfileBackend defaultTravellerProfileBackend();

// The answer to "Save changes?"; dismissing the dialog is cancel.
enum class TravellerLeaveChoice { cancel, discard, save };

// What the screen asks of the person; the view fills it with dialogs and
// the banner queue, tests answer directly.
struct TravellerProfilePrompts {
    std::function<QCoro::Task<TravellerLeaveChoice>()> askLeave;
    std::function<void(BannerRequest)> showBanner;
    // One file among jpg, jpeg, png and pdf; none when cancelled.
    std::function<QCoro::Task<std::optional<PickedFile>>()> pickScan;
};

TravellerProfilePrompts defaultTravellerProfilePrompts(QWidget* dialogParent);

// The traveller profile screen without its widgets: the profile as the
// stream delivers it, every value the four tabs show, the flags of loading,
// unlocking, saving and changes, and the screen's algorithms.
class TravellerProfileState : public QObject {
    Q_OBJECT
public:
    static constexpr int kLoadingLimitMs = 8000;
    static constexpr int kUserFetchLimitMs = 10000;
    static constexpr std::chrono::milliseconds kSavedBannerDuration {4000};

    explicit TravellerProfileState(
        TravellerProfileBackend backend = defaultTravellerProfileBackend(), QObject* parent = nullptr);
    ~TravellerProfileState() override;

    void setPrompts(TravellerProfilePrompts prompts) { prompts_ = std::move(prompts); }
    // Where the unlock asks for the password.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }
    const TravellerProfileBackend& backend() const { return backend_; }

    // The opening sequence. Called once.
    void start();

    bool isLoading() const { return loading_; }
    bool isUnlocked() const { return unlocked_; }
    bool isBusy() const { return busy_; }
    bool isFilled() const { return filled_; }
    bool hasChanges() const { return changed_; }
    bool isWatching() const { return watching_; }

    const std::optional<TravellerProfile>& latestProfile() const { return latest_; }
    const UnreadableValues& profileUnreadable() const { return profileUnreadable_; }
    const std::optional<MedicalInfo>& medical() const { return medical_; }
    const UnreadableValues& medicalUnreadable() const { return medicalUnreadable_; }

    QString text(TravellerTextField field) const { return texts_[index(field)]; }
    // A field whose stored value could not be read: it shows empty with the
    // placeholder "Could not decrypt".
    bool isUnreadable(TravellerTextField field) const;
    std::optional<QDate> dateOfBirth() const { return dateOfBirth_; }
    std::optional<QDate> issueDate() const { return issueDate_; }
    std::optional<QDate> expiryDate() const { return expiryDate_; }
    QString scanPath() const { return scanPath_; }
    const std::vector<EmergencyContact>& contacts() const { return contacts_; }
    const std::vector<TravelInsurance>& policies() const { return policies_; }
    bool mobilityAssistance() const { return mobility_; }
    bool medicationInHandLuggage() const { return medication_; }

    // What the person does.
    void editText(TravellerTextField field, const QString& text);
    void pickDateOfBirth(const QDate& date);
    // Also sets the expiry date ten years on when there is none yet.
    void pickIssueDate(const QDate& date);
    void pickExpiryDate(const QDate& date);
    void setMobilityAssistance(bool on);
    void setMedicationInHandLuggage(bool on);
    // A new contact list from the tab: shown and stored at once.
    void replaceContacts(std::vector<EmergencyContact> contacts);
    // A new policy list from the tab: shown, stored with the next save.
    void replacePolicies(std::vector<TravelInsurance> policies);

    // The lock banners' "Unlock". True once unlocked.
    QCoro::Task<bool> unlock();
    // The header's save and the leave dialog's "Save". True once stored.
    QCoro::Task<bool> save();
    // "Upload passport scan (image or PDF)" and "Replace".
    QCoro::Task<> uploadScan();
    // Asked before the screen closes: true lets it close.
    QCoro::Task<bool> mayLeave();
    // The menu's "Export encryption key": asks, and shows nothing.
    QCoro::Task<> exportKey();

    // What the stream, the 8-second limit and the user fetch deliver; tests
    // call them directly.
    void applyProfile(const std::optional<DecryptedProfile>& profile);
    void loadingLimitReached();
    void applyUser(const std::optional<User>& user);

    // The sections a save stores, from the fields as they stand.
    TravellerProfile profileFromForm() const;
    MedicalInfo medicalFromForm() const;

    // The rules themselves.
    // Year plus ten, same month and day, rolling over like a calendar date
    // (29 Feb 2024 gives 1 Mar 2034).
    static QDate tenYearsAfter(const QDate& date);
    // Split at `separator`, each part trimmed, empty parts dropped.
    static QStringList trimmedParts(const QString& text, QChar separator);
    // "passport." and the picked name's extension in lower case.
    static QString scanUploadName(const QString& pickedName);
    static const QStringList& scanExtensions();

signals:
    // Any value or flag changed; the view redraws what differs.
    void changed();
    // The contact or policy list, or the lock, changed: the tabs redraw
    // their cards.
    void listsChanged();

private:
    static int index(TravellerTextField field) { return static_cast<int>(field); }
    void setText(TravellerTextField field, const QString& text) { texts_[index(field)] = text; }
    void fillForm(const TravellerProfile& profile);
    void fillUnlockedPassport();
    void fillMedical();
    void startWatching();
    void markChanged();
    void setBusy(bool busy);
    void banner(BannerRequest request);
    QCoro::Task<> loadBasicDetails();
    QCoro::Task<> loadMedical();
    QCoro::Task<> storeContacts(std::vector<EmergencyContact> contacts);
    std::optional<PassportDetails> passportFromForm() const;
    // A trimmed text, empty as none unless the stored value at `where` was
    // unreadable: then "" goes back, so the save writes the stored text.
    std::optional<QString> optionalText(
        const QString& text, const UnreadableValues& unreadable, const QString& where) const;
    QStringList medicalList(TravellerTextField field, const QStringList& stored, const QString& key) const;

    TravellerProfileBackend backend_;
    TravellerProfilePrompts prompts_;
    QPointer<QWidget> dialogParent_;

    bool started_ = false;
    bool loading_ = true;
    bool unlocked_ = false;
    bool busy_ = false;
    bool filled_ = false;
    bool changed_ = false;
    bool quiet_ = false;
    bool watching_ = false;

    std::optional<TravellerProfile> latest_;
    UnreadableValues profileUnreadable_;
    std::optional<MedicalInfo> medical_;
    UnreadableValues medicalUnreadable_;
    bool medicalLoading_ = false;
    // The medical read answered (with a record or with none).
    bool medicalRead_ = false;

    std::array<QString, kTravellerTextFieldCount> texts_;
    std::optional<QDate> dateOfBirth_;
    std::optional<QDate> issueDate_;
    std::optional<QDate> expiryDate_;
    QString scanPath_;
    std::vector<EmergencyContact> contacts_;
    std::vector<TravelInsurance> policies_;
    bool mobility_ = false;
    bool medication_ = false;

    QTimer loadingLimit_;
    docstore::ListenerRegistration listener_;
};

} // namespace orvello
