#pragma once

#include "app/features/trip_admin/screens/traveller_profile_state.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvello {

class LockBanner;
class ProfileDateField;
class ProfileField;

// What the identity and passport tab hands the screen, which keeps every
// value.
struct IdentityPassportTabHooks {
    std::function<void()> unlock;
    std::function<void(QDate)> dateOfBirthPicked;
    std::function<void(QDate)> issueDatePicked;
    std::function<void(QDate)> expiryDatePicked;
    // "Upload passport scan (image or PDF)" and "Replace".
    std::function<void()> uploadScan;
    std::function<void()> viewScan;
};

// The "Identity & Passport" tab: the personal identification fields, and
// the passport fields behind a lock banner while locked.
class IdentityPassportTab : public QWidget {
    Q_OBJECT
public:
    explicit IdentityPassportTab(IdentityPassportTabHooks hooks, QWidget* parent = nullptr);

    // The tab's field for `field`, or null when another tab shows it.
    ProfileField* field(TravellerTextField field) const;
    // Locked: only the banner; unlocked: the fields and the scan buttons
    // that fit whether there is a scan.
    void showPassport(bool unlocked, bool hasScan);
    void showDates(const std::optional<QDate>& dateOfBirth, const std::optional<QDate>& issue,
        const std::optional<QDate>& expiry);

    LockBanner* lockBanner() const { return lock_; }
    ProfileDateField* dateOfBirthField() const { return dateOfBirth_; }
    ProfileDateField* issueDateField() const { return issue_; }
    ProfileDateField* expiryDateField() const { return expiry_; }
    QPushButton* uploadButton() const { return upload_; }
    QPushButton* viewScanButton() const { return view_; }
    QPushButton* replaceButton() const { return replace_; }
    QWidget* passportFields() const { return passportFields_; }

private:
    IdentityPassportTabHooks hooks_;
    ProfileField* fullName_ = nullptr;
    ProfileField* nationality_ = nullptr;
    ProfileField* gender_ = nullptr;
    ProfileField* phone_ = nullptr;
    ProfileField* email_ = nullptr;
    ProfileDateField* dateOfBirth_ = nullptr;
    LockBanner* lock_ = nullptr;
    QWidget* passportFields_ = nullptr;
    ProfileField* number_ = nullptr;
    ProfileField* mrz_ = nullptr;
    ProfileField* country_ = nullptr;
    ProfileDateField* issue_ = nullptr;
    ProfileDateField* expiry_ = nullptr;
    QPushButton* upload_ = nullptr;
    QWidget* scanRow_ = nullptr;
    QPushButton* view_ = nullptr;
    QPushButton* replace_ = nullptr;
};

// The "Medical" tab: the privacy notice, then the lock banner or the seven
// medical fields.
class MedicalTab : public QWidget {
    Q_OBJECT
public:
    explicit MedicalTab(std::function<void()> unlock, QWidget* parent = nullptr);

    ProfileField* field(TravellerTextField field) const;
    void showLock(bool unlocked);

    QLabel* notice() const { return notice_; }
    LockBanner* lockBanner() const { return lock_; }
    QWidget* medicalFields() const { return fields_; }

private:
    std::function<void()> unlock_;
    QLabel* notice_ = nullptr;
    LockBanner* lock_ = nullptr;
    QWidget* fields_ = nullptr;
    ProfileField* conditions_ = nullptr;
    ProfileField* allergies_ = nullptr;
    ProfileField* medications_ = nullptr;
    ProfileField* special_ = nullptr;
    ProfileField* bloodType_ = nullptr;
    ProfileField* doctor_ = nullptr;
    ProfileField* vaccinations_ = nullptr;
};

} // namespace orvello
