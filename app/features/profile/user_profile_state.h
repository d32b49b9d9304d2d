#pragma once

#include "app/shared/models/contact_field_visibility.h"
#include "app/shared/models/do_not_contact_flags.h"
#include "app/shared/models/profile_sharing.h"
#include "app/shared/models/social_handle.h"
#include "app/shared/services/user_repository.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

inline const QString kNameEmptyText = QStringLiteral("Name cannot be empty");
inline const QString kProfileUpdatedText = QStringLiteral("Profile updated");
inline const QString kProfileUpdateFailedPrefix = QStringLiteral("Error updating profile: ");
inline const QString kPhotoUpdatedText = QStringLiteral("Profile photo updated");
inline const QString kPhotoUploadFailedPrefix = QStringLiteral("Photo upload failed: ");

// The signed-in user's own profile as the profile screen edits it, without
// any widget: the texts of its fields, the handle list, the currency, the
// sharing level, the two privacy records, the photo and the busy and
// uploading flags; loading, saving and the photo upload. Banners go to the
// app's banner queue and only while the state exists.
class UserProfileState : public QObject {
    Q_OBJECT
public:
    explicit UserProfileState(QObject* parent = nullptr);
    ~UserProfileState() override;

    // Takes the photo of this run, follows its changes and loads the
    // profile. Called once.
    void start();
    // The opening read; resolves once the form is filled (and the PayPal
    // address read).
    QCoro::Task<> load();

    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    bool uploading() const { return uploading_; }
    // Also run by the password change, which shares the flag with the save.
    void setBusy(bool busy);

    QString name() const { return name_; }
    QString phone() const { return phone_; }
    QString whatsapp() const { return whatsapp_; }
    QString paypalEmail() const { return paypalEmail_; }
    // The avatar's initial follows the name as it is typed.
    void setName(const QString& text);
    void setPhone(const QString& text) { phone_ = text; }
    void setWhatsapp(const QString& text) { whatsapp_ = text; }
    void setPaypalEmail(const QString& text) { paypalEmail_ = text; }

    const std::vector<SocialHandle>& socialHandles() const { return socialHandles_; }
    // The trimmed text as a new handle; false (nothing added) for blanks.
    // Duplicates and a leading "@" are kept as typed.
    bool addSocialHandle(SocialPlatform platform, const QString& text);
    void removeSocialHandleAt(int index);

    ProfileSharing sharing() const { return sharing_; }
    void setSharing(ProfileSharing sharing);
    const QStringList& sharingExclusions() const { return sharingExclusions_; }
    QString defaultCurrency() const { return defaultCurrency_; }
    void setDefaultCurrency(const QString& code);

    const ContactFieldVisibility& visibility() const { return visibility_; }
    const DoNotContactFlags& doNotContact() const { return doNotContact_; }
    QString fieldVisibilitySubtitle() const;
    QString doNotContactSubtitle() const;

    std::optional<QString> photoUrl() const { return photoUrl_; }
    std::optional<QByteArray> photoBytes() const { return photoBytes_; }
    QString emailText() const { return email_.value_or(QString()); }
    // The first character of the name in upper case, "?" for an empty name.
    QString initial() const;
    // Only an account that signs in with a password can change it here.
    bool offersPasswordChange() const;

    // Each resolves when its flow has ended; none throws.
    // Writes the record, then makes it the screen's; a failure keeps the
    // previous one and says so.
    QCoro::Task<> saveVisibility(ContactFieldVisibility record);
    QCoro::Task<> saveDoNotContact(DoNotContactFlags record);
    QCoro::Task<> save();
    // Uploads a cropped JPEG as the profile photo.
    QCoro::Task<> uploadPhoto(QByteArray jpegBytes);

signals:
    // Once, when the opening read has filled the form.
    void loadedChanged();
    // The PayPal address arrived after the form was filled.
    void paypalLoaded();
    // The flags, the handle list, the records, the photo or the initial.
    void changed();

private:
    QCoro::Task<> readPaypalEmail(QString uid);
    QCoro::Task<> writePrivacy(docstore::Map fields, std::function<void()> apply);
    void setUploading(bool uploading);
    void takeNotifierPhoto();

    QString name_;
    QString phone_;
    QString whatsapp_;
    QString paypalEmail_;
    std::vector<SocialHandle> socialHandles_;
    ProfileSharing sharing_ = ProfileSharing::public_;
    QStringList sharingExclusions_;
    QString defaultCurrency_ = QStringLiteral("GBP");
    ContactFieldVisibility visibility_;
    DoNotContactFlags doNotContact_;
    std::optional<QString> photoUrl_;
    std::optional<QByteArray> photoBytes_;
    std::optional<QString> email_;
    bool loaded_ = false;
    bool busy_ = false;
    bool uploading_ = false;
    bool started_ = false;
};

} // namespace orvello
