/*
 * Builds two tabs of the traveller profile form and switches them between locked and unlocked. The
 * constructors create the widgets once and connect their signals to the callbacks passed in, so an
 * unlock request, a picked date or a scan button goes out through a callback. What the screen
 * decides comes back through showPassport, showDates or showLock. Text takes another route:
 * field() hands out the input for a TravellerTextField, and the caller fills and watches it. Both
 * tabs start locked, so the caller has to report an unlock before the protected fields appear.
 */
#include "app/features/trip_admin/screens/traveller_profile_tabs.h"

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

namespace {

// Turns an absent date into a null QDate, which is how showDates tells a date field that there is
// nothing to show.
QDate travellerTabDate(const std::optional<QDate>& date)
{
    return date.value_or(QDate());
}

// Skips a hook that was left empty. Calling an empty std::function throws std::bad_function_call,
// so without the check a tab built with only some of its hooks would throw on a click.
void travellerTabCall(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

} // namespace

// Lays the tab out from top to bottom in the order the widgets are added, then connects the
// signals. The lambdas read hooks_ through `this` when a signal arrives, and `this` is also the
// connection's context, so the connections end with the tab.
IdentityPassportTab::IdentityPassportTab(IdentityPassportTabHooks hooks, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("identityPassportTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(new ProfileSectionHeader(QStringLiteral("Personal Identification"), this));
    fullName_ = new ProfileField(QStringLiteral("Full legal name (as per passport)"), 1, ProfileField::Kind::Text, this);
    nationality_ = new ProfileField(QStringLiteral("Nationality"), 1, ProfileField::Kind::Text, this);
    gender_ = new ProfileField(QStringLiteral("Gender (if required for bookings)"), 1, ProfileField::Kind::Text, this);
    phone_ = new ProfileField(QStringLiteral("Phone"), 1, ProfileField::Kind::Phone, this);
    email_ = new ProfileField(QStringLiteral("Email"), 1, ProfileField::Kind::Email, this);
    for (ProfileField* f : {fullName_, nationality_, gender_, phone_, email_})
        column->addWidget(f);
    dateOfBirth_ = new ProfileDateField(QStringLiteral("Date of birth"), this);
    dateOfBirth_->setObjectName(QStringLiteral("dateOfBirthField"));
    column->addWidget(dateOfBirth_);

    column->addWidget(new ProfileSectionHeader(QStringLiteral("Passport & Documents"), this));
    lock_ = new LockBanner(QStringLiteral("Passport details are encrypted. Authenticate to view or edit."), this);
    lock_->setObjectName(QStringLiteral("passportLockBanner"));
    column->addWidget(lock_);

    // The passport inputs, dates and scan buttons share this one container, so a single setVisible
    // call hides them together. The date of birth and the personal fields sit outside it and stay
    // visible while the passport is locked.
    passportFields_ = new QWidget(this);
    passportFields_->setObjectName(QStringLiteral("passportFields"));
    auto* passport = new QVBoxLayout(passportFields_);
    passport->setContentsMargins(0, 0, 0, 0);
    passport->setSpacing(10);
    number_ = new ProfileField(QStringLiteral("Passport number"), 1, ProfileField::Kind::Text, passportFields_);
    mrz_ = new ProfileField(QStringLiteral("MRZ (machine-readable zone, optional)"), 1, ProfileField::Kind::Text, passportFields_);
    country_ = new ProfileField(QStringLiteral("Country of issue"), 1, ProfileField::Kind::Text, passportFields_);
    for (ProfileField* f : {number_, mrz_, country_})
        passport->addWidget(f);
    auto* dates = new QHBoxLayout;
    dates->setSpacing(12);
    issue_ = new ProfileDateField(QStringLiteral("Issue date"), passportFields_);
    issue_->setObjectName(QStringLiteral("issueDateField"));
    expiry_ = new ProfileDateField(QStringLiteral("Expiry date"), passportFields_);
    expiry_->setObjectName(QStringLiteral("expiryDateField"));
    // Equal stretch factors give the two dates the same share of the row.
    dates->addWidget(issue_, 1);
    dates->addWidget(expiry_, 1);
    passport->addLayout(dates);

    upload_ = new QPushButton(icon(QStringLiteral("upload_file")), QStringLiteral("Upload passport scan (image or PDF)"), passportFields_);
    upload_->setObjectName(QStringLiteral("uploadScanButton"));
    setButtonVariant(upload_, ButtonVariant::outlined);
    passport->addWidget(upload_);
    // Holds the two buttons that take the place of the upload button once a scan exists;
    // showPassport swaps them.
    scanRow_ = new QWidget(passportFields_);
    auto* scanButtons = new QHBoxLayout(scanRow_);
    scanButtons->setContentsMargins(0, 0, 0, 0);
    scanButtons->setSpacing(12);
    view_ = new QPushButton(icon(QStringLiteral("visibility")), QStringLiteral("View scan"), scanRow_);
    view_->setObjectName(QStringLiteral("viewScanButton"));
    setButtonVariant(view_, ButtonVariant::outlined);
    replace_ = new QPushButton(icon(QStringLiteral("upload_file")), QStringLiteral("Replace"), scanRow_);
    replace_->setObjectName(QStringLiteral("replaceScanButton"));
    setButtonVariant(replace_, ButtonVariant::outlined);
    scanButtons->addWidget(view_, 1);
    scanButtons->addWidget(replace_, 1);
    passport->addWidget(scanRow_);
    column->addWidget(passportFields_);
    column->addStretch(1);

    connect(lock_, &LockBanner::unlockRequested, this, [this] { travellerTabCall(hooks_.unlock); });
    // The date hooks take an argument, so they can't go through travellerTabCall and repeat its
    // check for an empty hook themselves.
    connect(dateOfBirth_, &ProfileDateField::datePicked, this, [this](QDate d) {
        if (hooks_.dateOfBirthPicked)
            hooks_.dateOfBirthPicked(d);
    });
    connect(issue_, &ProfileDateField::datePicked, this, [this](QDate d) {
        if (hooks_.issueDatePicked)
            hooks_.issueDatePicked(d);
    });
    connect(expiry_, &ProfileDateField::datePicked, this, [this](QDate d) {
        if (hooks_.expiryDatePicked)
            hooks_.expiryDatePicked(d);
    });
    connect(upload_, &QPushButton::clicked, this, [this] { travellerTabCall(hooks_.uploadScan); });
    // Replacing a scan runs the same hook as the first upload, so the receiver can't tell from the
    // call which button was pressed.
    connect(replace_, &QPushButton::clicked, this, [this] { travellerTabCall(hooks_.uploadScan); });
    connect(view_, &QPushButton::clicked, this, [this] { travellerTabCall(hooks_.viewScan); });

    // Must come after the widgets exist, since it dereferences them. It hides the passport fields
    // until the caller reports an unlock.
    showPassport(false, false);
}

// Callers must check for null. The default case also takes in enum values added later: a new field
// without a case here yields null, and the compiler does not warn about the missing case.
ProfileField* IdentityPassportTab::field(TravellerTextField field) const
{
    switch (field) {
    case TravellerTextField::fullLegalName:
        return fullName_;
    case TravellerTextField::nationality:
        return nationality_;
    case TravellerTextField::gender:
        return gender_;
    case TravellerTextField::phone:
        return phone_;
    case TravellerTextField::email:
        return email_;
    case TravellerTextField::passportNumber:
        return number_;
    case TravellerTextField::mrz:
        return mrz_;
    case TravellerTextField::countryOfIssue:
        return country_;
    default:
        return nullptr;
    }
}

// The two flags work independently. With unlocked false and hasScan true, the banner shows and
// scanRow_ is marked visible, yet it stays hidden because its parent passportFields_ is hidden; it
// appears with the next unlock. Of upload_ and scanRow_, exactly one is marked visible after each
// call.
void IdentityPassportTab::showPassport(bool unlocked, bool hasScan)
{
    lock_->setVisible(!unlocked);
    passportFields_->setVisible(unlocked);
    upload_->setVisible(!hasScan);
    scanRow_->setVisible(hasScan);
}

// Sets all three dates on each call, with a null date for a missing one, so the caller must pass
// the full current set and not only the date that changed.
void IdentityPassportTab::showDates(
    const std::optional<QDate>& dateOfBirth, const std::optional<QDate>& issue, const std::optional<QDate>& expiry)
{
    dateOfBirth_->setDate(travellerTabDate(dateOfBirth));
    issue_->setDate(travellerTabDate(issue));
    expiry_->setDate(travellerTabDate(expiry));
}

// Puts the privacy notice outside the container that locking hides, so it can be read in both
// states.
MedicalTab::MedicalTab(std::function<void()> unlock, QWidget* parent)
    : QWidget(parent)
    , unlock_(std::move(unlock))
{
    setObjectName(QStringLiteral("medicalTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    const ColorScheme& colors = AppThemes::current().colors;
    auto* noticeBox = new QFrame(this);
    noticeBox->setObjectName(QStringLiteral("medicalPrivacyNotice"));
    // The selector includes the object name because QLabel derives from QFrame: a plain QFrame
    // rule would also draw the border and background around the labels inside the box.
    noticeBox->setStyleSheet(QStringLiteral("QFrame#medicalPrivacyNotice { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                 .arg(cssColor(colors.errorContainer), cssColor(colors.error)));
    auto* noticeRow = new QHBoxLayout(noticeBox);
    noticeRow->setContentsMargins(12, 10, 12, 10);
    noticeRow->setSpacing(10);
    auto* lockIcon = new QLabel(noticeBox);
    lockIcon->setPixmap(icon(QStringLiteral("lock"), colors.onErrorContainer).pixmap(20, 20));
    noticeRow->addWidget(lockIcon, 0, Qt::AlignTop);
    notice_ = new QLabel(QStringLiteral("This data is private. Only you can see it unless you explicitly share it with a group or an "
                                        "admin accesses it in an emergency (you will be notified)."),
        noticeBox);
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColor(colors.onErrorContainer)));
    noticeRow->addWidget(notice_, 1);
    column->addWidget(noticeBox);

    lock_ = new LockBanner(QStringLiteral("Medical information is encrypted. Authenticate to view or edit."), this);
    lock_->setObjectName(QStringLiteral("medicalLockBanner"));
    column->addWidget(lock_);

    fields_ = new QWidget(this);
    fields_->setObjectName(QStringLiteral("medicalFields"));
    auto* list = new QVBoxLayout(fields_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    conditions_ = new ProfileField(QStringLiteral("Known medical conditions (one per line)"), 3, ProfileField::Kind::Text, fields_);
    allergies_ = new ProfileField(
        QStringLiteral("Allergies \u2014 food, drug, environmental (one per line)"), 3, ProfileField::Kind::Text, fields_);
    medications_ = new ProfileField(
        QStringLiteral("Current medications \u2014 name + dosage (one per line)"), 3, ProfileField::Kind::Text, fields_);
    special_ = new ProfileField(QStringLiteral("Special medical requirements"), 2, ProfileField::Kind::Text, fields_);
    bloodType_ = new ProfileField(QStringLiteral("Blood type"), 1, ProfileField::Kind::Text, fields_);
    doctor_ = new ProfileField(QStringLiteral("GP / Doctor contact details"), 1, ProfileField::Kind::Text, fields_);
    vaccinations_ = new ProfileField(QStringLiteral("Vaccination records (one per line)"), 3, ProfileField::Kind::Text, fields_);
    for (ProfileField* f : {conditions_, allergies_, medications_, special_, bloodType_, doctor_, vaccinations_})
        list->addWidget(f);
    column->addWidget(fields_);
    column->addStretch(1);

    // Goes through travellerTabCall, so a tab built with an empty unlock callback ignores the
    // request.
    connect(lock_, &LockBanner::unlockRequested, this, [this] { travellerTabCall(unlock_); });
    showLock(false);
}

// Works like the identity tab's lookup, so a caller can ask each tab in turn and use the one that
// is not null. The identity tab answers for 8 of the 18 fields and this one for 7; dietary,
// languageNeeds and otherAccommodations get null from both.
ProfileField* MedicalTab::field(TravellerTextField field) const
{
    switch (field) {
    case TravellerTextField::conditions:
        return conditions_;
    case TravellerTextField::allergies:
        return allergies_;
    case TravellerTextField::medications:
        return medications_;
    case TravellerTextField::specialRequirements:
        return special_;
    case TravellerTextField::bloodType:
        return bloodType_;
    case TravellerTextField::gpContact:
        return doctor_;
    case TravellerTextField::vaccinations:
        return vaccinations_;
    default:
        return nullptr;
    }
}

// Banner and fields get opposite values, so one replaces the other. Only visibility changes here;
// the texts are the caller's to set through field().
void MedicalTab::showLock(bool unlocked)
{
    lock_->setVisible(!unlocked);
    fields_->setVisible(unlocked);
}

} // namespace orvello
