#pragma once

#include "app/features/trip_admin/screens/emergency_contact_suggestions.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace orvello {

class AppDialog;
class ProfileField;

// The fields of the add and edit dialogs: "Full name *", "Relationship *",
// "Phone number(s) *", "Email" and "Country / timezone", and in the add
// dialog the suggestions above them, one chip each.
class EmergencyContactForm : public QWidget {
    Q_OBJECT
public:
    EmergencyContactForm(std::vector<Contact> suggestions, EmergencyContactSources sources, QWidget* parent = nullptr);

    EmergencyContactFormText text() const;
    void setText(const EmergencyContactFormText& text);
    // The note "Could not decrypt" under the phone field, for a contact
    // with a number this computer cannot read: the field leaves it out and
    // the save keeps it.
    void setUnreadablePhoneNoted(bool noted);

    ProfileField* fullNameField() const { return fullName_; }
    ProfileField* relationshipField() const { return relationship_; }
    ProfileField* phoneField() const { return phone_; }
    ProfileField* emailField() const { return email_; }
    ProfileField* countryField() const { return country_; }
    QLabel* unreadablePhoneNote() const { return unreadableNote_; }
    QList<QAbstractButton*> suggestionChips() const { return chips_; }

    // What a tap on the chip at `index` does: the fields take the
    // suggestion once its number is known.
    QCoro::Task<> chooseSuggestion(int index);

private:
    std::vector<Contact> suggestions_;
    EmergencyContactSources sources_;
    QList<QAbstractButton*> chips_;
    ProfileField* fullName_ = nullptr;
    ProfileField* relationship_ = nullptr;
    ProfileField* phone_ = nullptr;
    ProfileField* email_ = nullptr;
    ProfileField* country_ = nullptr;
    QLabel* unreadableNote_ = nullptr;
};

struct EmergencyContactDialogOptions {
    QString title; // "Add Emergency Contact" or "Edit Emergency Contact"
    QString confirmText; // "Add" or "Save"
    EmergencyContactFormText initial;
    bool unreadablePhone = false;
    std::vector<Contact> suggestions;
    EmergencyContactSources sources;
    QWidget* parent = nullptr;
};

// The add or edit dialog, for the caller to show. "Cancel" closes it with
// nothing; the confirm button does nothing while the form is not
// acceptable, else hands the fields to `onConfirm` and closes with true.
AppDialog* buildEmergencyContactFormDialog(
    EmergencyContactDialogOptions options, std::function<void(EmergencyContactFormText)> onConfirm);

// The view dialog of one contact, for the caller to show: it closes with
// true by "Edit", with false by "Close".
AppDialog* buildEmergencyContactViewDialog(
    const EmergencyContact& contact, bool unlocked, const UnreadableValues& unreadable, QWidget* parent = nullptr);

} // namespace orvello
