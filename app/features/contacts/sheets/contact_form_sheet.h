#pragma once

#include "app/shared/models/contact.h"
#include "app/shared/models/user.h"
#include "app/shared/services/contact_repository.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace orvello {

class Spinner;
class WrapRow;

// The six inputs of one postal address, one per component.
class AddressInputs {
public:
    QString line1;
    QString line2;
    QString city;
    QString county;
    QString postcode;
    QString country;

    // Every input empty for no address.
    void load(const std::optional<PostalAddress>& address);
    // Each component trimmed; an empty one is none.
    PostalAddress build() const;
};

// What the sheet's text inputs hold, as typed.
struct ContactFormInputs {
    QString displayName;
    QString email;
    QString phoneNumber;
    QString whatsappNumber;
    QString photoUrl;
    QString birthdayDay;
    QString birthdayMonth;
    QString birthYear;
    QString company;
    QString jobTitle;
    QString department;
    QString website;
    QString notes;
    QString timeZone;
    AddressInputs homeAddress;
    AddressInputs workAddress;
};

// The do-not-contact switches below "All channels".
enum class ContactChannel { email, phone, whatsapp, messaging, social };

// One line of the linked contact's profile card under the name.
struct LinkedProfileLine {
    enum class Kind { phone, whatsapp, social };
    Kind kind = Kind::phone;
    QString iconName;
    QString text;
};

// The form of one existing contact of the signed-in user's book, without
// widgets. A contact kept by hand is edited field by field; a contact linked
// to another account shows that account's profile only as far as its owner
// shares it with the signed-in user, and saves only the owner's private
// context. A changed relationship with a linked user becomes a request that
// the other user confirms.
class ContactFormState : public QObject {
    Q_OBJECT
public:
    ContactFormState(ContactRepository repository, Contact contact, QObject* parent = nullptr);

    // Starts fetching the linked profile; once.
    void start();

    const Contact& contact() const { return contact_; }
    bool isLinked() const { return linked_; }
    QString title() const;

    // The view writes what is typed here; the save reads it.
    ContactFormInputs& inputs() { return inputs_; }
    const ContactFormInputs& inputs() const { return inputs_; }

    std::optional<Relationship> relationship() const { return relationship_; }
    void setRelationship(std::optional<Relationship> relationship);
    std::optional<PreferredContactMethod> preferredContactMethod() const { return preferredMethod_; }
    void setPreferredContactMethod(std::optional<PreferredContactMethod> method);
    const DoNotContactFlags& doNotContact() const { return doNotContact_; }
    // Sets all six flags at once.
    void setAllChannels(bool on);
    void setChannel(ContactChannel channel, bool on);

    const std::vector<MessagingHandle>& messagingHandles() const { return messagingHandles_; }
    const std::vector<SocialHandle>& socialHandles() const { return socialHandles_; }
    const QStringList& tags() const { return tags_; }
    // Each adds the trimmed text unless it is empty; false when nothing was
    // added. Handles may repeat, tags may not (letter case counts).
    bool addMessagingHandle(MessagingPlatform platform, const QString& handle);
    bool addSocialHandle(SocialPlatform platform, const QString& handle);
    bool addTag(const QString& text);
    void removeMessagingHandleAt(int index);
    void removeSocialHandleAt(int index);
    // The first tag equal to `tag`.
    void removeTag(const QString& tag);

    // The linked user's profile as the signed-in user may see it; none until
    // it arrives, or when it is missing or cannot be read.
    const std::optional<User>& linkedProfile() const { return linkedProfile_; }
    bool canViewFullLinkedProfile() const { return linkedProfile_.has_value() && fullProfile_; }
    QString linkedName() const;
    std::optional<QString> linkedEmail() const;
    std::optional<QString> linkedPhotoUrl() const;
    std::vector<LinkedProfileLine> linkedProfileLines() const;
    bool isRefreshing() const { return refreshing_; }
    QCoro::Task<> refreshFromProfile();

    bool isSaving() const { return saving_; }
    // The save of the mode. Closes the sheet (closeRequested) on success;
    // otherwise a banner says why and everything typed stays.
    QCoro::Task<> save();

    // Whether `user`'s sharing lets `viewerUid` see more than the name, the
    // e-mail and perhaps the photo.
    static bool canViewFullProfile(const User& user, const QString& viewerUid);
    // Why the birthday inputs cannot be saved, or none. Text that is not a
    // whole number is no value and never refused.
    static std::optional<QString> birthdayProblem(const QString& day, const QString& month, const QString& year);

signals:
    void changed();
    // A short banner for the person.
    void message(QString text);
    void closeRequested();

private:
    QCoro::Task<> fetchLinkedProfile();
    QCoro::Task<> saveManual();
    QCoro::Task<> saveLinked();
    Contact manualContact() const;
    Contact linkedContext() const;
    void failSave(const QString& text);

    ContactRepository repository_;
    Contact contact_;
    bool linked_ = false;
    bool started_ = false;
    ContactFormInputs inputs_;
    std::optional<Relationship> relationship_;
    std::optional<PreferredContactMethod> preferredMethod_;
    DoNotContactFlags doNotContact_;
    std::vector<MessagingHandle> messagingHandles_;
    std::vector<SocialHandle> socialHandles_;
    QStringList tags_;
    std::optional<User> linkedProfile_;
    bool fullProfile_ = false;
    bool refreshing_ = false;
    bool saving_ = false;
};

// The sheet's content: title, "Cancel" and "Save" over the form of the
// contact's mode.
class ContactFormSheet : public QWidget {
    Q_OBJECT
public:
    ContactFormSheet(ContactRepository repository, Contact contact, QWidget* parent = nullptr);

    ContactFormState& state() { return *state_; }

    QCoro::Task<> addTagDialog();
    QCoro::Task<> addMessagingHandleDialog();
    QCoro::Task<> addSocialHandleDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildFrame();
    QWidget* buildManualForm();
    QWidget* buildLinkedForm();
    QWidget* buildNotesAndTags(QWidget* parent);
    QWidget* buildPreferences(QWidget* parent);
    QLineEdit* addInput(QVBoxLayout* layout, QWidget* parent, const QString& label, QString* target,
        const char* name);
    QWidget* addressFields(AddressInputs& address, const char* prefix, QWidget* parent);
    QComboBox* relationshipBox(QWidget* parent);
    QWidget* handleRow(const QString& label, const char* name, QWidget** holder, QWidget* parent);
    void refresh();
    void refreshChips();
    void refreshLinkedCard();
    void closeSheet();

    ContactFormState* state_ = nullptr;
    QPushButton* save_ = nullptr;
    Spinner* saveSpinner_ = nullptr;
    // Each row of chips is made anew at every change, inside its holder.
    QWidget* messagingHolder_ = nullptr;
    QWidget* socialHolder_ = nullptr;
    QWidget* tagHolder_ = nullptr;
    WrapRow* messagingChips_ = nullptr;
    WrapRow* socialChips_ = nullptr;
    WrapRow* tagChips_ = nullptr;
    QCheckBox* allChannels_ = nullptr;
    QWidget* channelSwitches_ = nullptr;
    std::vector<std::pair<ContactChannel, QCheckBox*>> channels_;
    QComboBox* relationshipBox_ = nullptr;
    QComboBox* methodBox_ = nullptr;
    QWidget* linkedCard_ = nullptr;
    QVBoxLayout* linkedCardLayout_ = nullptr;
    bool started_ = false;
};

// Shows the sheet for `contact` over `host` (the main window when null):
// 92 % of the height, dragged between 50 % and 97 %. Resolves when it
// closes; it gives no result.
QCoro::Task<> showContactFormSheet(ContactRepository repository, Contact contact, QWidget* host = nullptr);

} // namespace orvello
