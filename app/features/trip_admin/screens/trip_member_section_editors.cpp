/*
 * Builds the dialog in which one section of a member's trip record is edited, and turns what was
 * typed back into a whole record. The editor's constructor lays out the inputs for the chosen
 * section and files each one under a name, and edited() later looks the inputs up by those same
 * names, so the two switches have to agree. edited() works on the record the editor was given,
 * which is how the sections not on screen survive a save. The dialog hands the result to
 * TripMemberDetailState::saveSection() in a background task, closes when that returns an empty
 * message, and otherwise stays open with the message shown.
 */
#include "app/features/trip_admin/screens/trip_member_section_editors.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/date_time_pickers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Shared by the editor's constructor and tripMemberEditorOf(), which finds the editor by this
// name.
const QString kTripMemberEditorName = u"tripMemberEditor"_s;

// Blank input becomes no value rather than an empty string: "  " gives nullopt and " Oslo " gives
// "Oslo".
std::optional<QString> tripMemberEditorTrimmed(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// "a, , b ," gives a and b.
QStringList tripMemberEditorSplit(const QString& text)
{
    QStringList parts;
    for (const QString& part : text.split(u','))
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    return parts;
}

// The calendar day in the viewer's own time zone. With UTC+2, a stamp of 22:30 UTC on 3 May gives
// 4 May. An absent or invalid stamp gives an invalid QDate, which the date row shows as "Not set".
QDate tripMemberEditorDayOf(const std::optional<QDateTime>& stamp)
{
    if (!stamp || !stamp->isValid())
        return {};
    return stamp->toLocalTime().date();
}

} // namespace

// A check box for a yes/no answer that may also be missing; the partly checked state stands for
// "not answered".
TripMemberTriStateBox::TripMemberTriStateBox(const QString& label, std::optional<bool> value, QWidget* parent)
    : QCheckBox(label, parent)
{
    setTristate(true);
    setValue(value);
}

std::optional<bool> TripMemberTriStateBox::value() const
{
    switch (checkState()) {
    case Qt::Checked:
        return true;
    case Qt::Unchecked:
        return false;
    default:
        return std::nullopt;
    }
}

// The exact inverse of value(), so an answer that is loaded and not clicked is read back
// unchanged, including a missing one.
void TripMemberTriStateBox::setValue(std::optional<bool> value)
{
    setCheckState(!value ? Qt::PartiallyChecked : (*value ? Qt::Checked : Qt::Unchecked));
}

// Replaces Qt's own click order, which goes from unchecked to partly checked. Here a click moves
// from no to yes, from yes to unanswered, and from unanswered to no. A box that starts unanswered
// therefore needs one click for no and two for yes.
void TripMemberTriStateBox::nextCheckState()
{
    switch (checkState()) {
    case Qt::Unchecked:
        setCheckState(Qt::Checked);
        break;
    case Qt::Checked:
        setCheckState(Qt::PartiallyChecked);
        break;
    default:
        setCheckState(Qt::Unchecked);
        break;
    }
}

// A framed row with a caption and a date that behaves like a button and opens the date picker.
// first and last bound the picker, and opensAt is where it starts while no date is set.
TripMemberDateRow::TripMemberDateRow(
    const QString& label, QDate date, QDate first, QDate last, QDate opensAt, QWidget* parent)
    : QFrame(parent)
    , first_(first)
    , last_(last)
    , opensAt_(opensAt)
{
    setFrameShape(QFrame::StyledPanel);
    // A plain frame takes no keyboard focus, and without focus keyPressEvent() would never be
    // called.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* caption = new QLabel(label, this);
    caption->setProperty("role", u"fieldLabel"_s);
    column->addWidget(caption);
    value_ = new QLabel(this);
    column->addWidget(value_);
    row->addLayout(column, 1);
    row->addWidget(iconLabel(u"calendar_today"_s, 20, QColor(), this));
    // Has to follow the creation of value_, because setDate() writes to that label.
    setDate(date);
}

// Accepts an invalid date as "none". date_ is assigned first because shownText() reads it.
void TripMemberDateRow::setDate(QDate date)
{
    date_ = date;
    value_->setText(shownText());
    setTextTone(value_, date.isValid() ? TextTone::normal : TextTone::muted);
}

// The month name follows the default locale; in English, 2031-03-07 reads "7 Mar 2031".
QString TripMemberDateRow::shownText() const
{
    return date_.isValid() ? QLocale().toString(date_, u"d MMM yyyy"_s) : u"Not set"_s;
}

// Opens the picker without blocking and returns at once; the chosen date arrives later through
// setDate().
void TripMemberDateRow::pick()
{
    // The row is passed as an argument and not captured. Arguments live in the coroutine's own
    // frame, while captures would vanish with the lambda object at the end of this statement, when
    // the picker may still be open.
    runInBackground(
        [](QPointer<TripMemberDateRow> self) -> QCoro::Task<> {
            DatePickerOptions options;
            options.initial = self->date_.isValid() ? self->date_ : self->opensAt_;
            options.first = self->first_;
            options.last = self->last_;
            options.parent = self;
            const std::optional<QDate> picked = co_await showAppDatePicker(options);
            // The row may have been destroyed while the picker was open, hence the second look at
            // self. A picker that returns no date leaves the present one in place.
            if (!self || !picked)
                co_return;
            self->setDate(*picked);
        }(this),
        u"TripMemberDateRow.pick"_s);
}

// Reacts to the release and only inside the row, so a press can still be called off by dragging
// away before letting go.
void TripMemberDateRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        pick();
    QFrame::mouseReleaseEvent(event);
}

void TripMemberDateRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pick();
        // Returning without calling the base class leaves the event accepted, so the key does not
        // travel on to the parent widgets.
        return;
    }
    QFrame::keyPressEvent(event);
}

// Emergency contacts and insurance say "Add" because their editors append a new entry instead of
// changing a stored one. Sections without a case here use the title from tripMemberSectionInfos().
QString TripMemberSectionEditor::dialogTitle(TripMemberSection section)
{
    switch (section) {
    case TripMemberSection::passport:
        return u"Passport Details"_s;
    case TripMemberSection::emergencyContacts:
        return u"Add Emergency Contact"_s;
    case TripMemberSection::insurance:
        return u"Add Insurance Policy"_s;
    case TripMemberSection::visa:
        return u"Visa Information"_s;
    default:
        return tripMemberSectionInfo(section).title;
    }
}

// Fills the form from base. The order of the add calls is the order on screen, and the names given
// to them are the keys edited() reads. A section missing from base starts from a
// default-constructed value, so the cases need no separate path for a first entry.
TripMemberSectionEditor::TripMemberSectionEditor(
    TripMemberSection section, const TripProfile& base, const UnreadableValues& unreadable, QWidget* parent)
    : QWidget(parent)
    , section_(section)
    , base_(base)
    , unreadable_(unreadable)
{
    setObjectName(kTripMemberEditorName);
    // The add helpers append to layout(), so this layout must be installed before the first of
    // them is called.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Read once when the editor is built. It is the latest birth date on offer and the day on
    // which the passport and visa pickers open while no date is stored.
    const QDate today = QDate::currentDate();
    using K = ProfileField::Kind;
    switch (section) {
    case TripMemberSection::personalId: {
        const PersonalId p = base.personalId.value_or(PersonalId());
        addField(u"fullLegalName"_s, u"Full legal name *"_s, 1, K::Text, p.fullLegalName);
        addField(u"nationality"_s, u"Nationality"_s, 1, K::Text, p.nationality.value_or(QString()));
        addField(u"gender"_s, u"Gender"_s, 1, K::Text, p.gender.value_or(QString()));
        addField(u"phone"_s, u"Phone"_s, 1, K::Phone, p.phone.value_or(QString()));
        addField(u"email"_s, u"Email"_s, 1, K::Email, p.email.value_or(QString()));
        // With no stored date the picker opens on 1 January 1980 instead of today, which would be
        // far from a likely birth date. The choice runs from 1920 up to today.
        addDate(u"dateOfBirth"_s, u"Date of birth"_s, p.dateOfBirth, QDate(1920, 1, 1), today, QDate(1980, 1, 1));
        break;
    }
    case TripMemberSection::passport: {
        const PassportDetails p = base.passport.value_or(PassportDetails());
        addField(u"number"_s, u"Passport number *"_s, 1, K::Text, p.number, u"passport.number"_s);
        addField(u"mrz"_s, u"MRZ (optional)"_s, 1, K::Text, p.mrz.value_or(QString()), u"passport.mrz"_s);
        addField(u"countryOfIssue"_s, u"Country of issue"_s, 1, K::Text, p.countryOfIssue.value_or(QString()));
        addDate(u"issueDate"_s, u"Issue date"_s, p.issueDate, QDate(2000, 1, 1), QDate(2040, 1, 1), today);
        addDate(u"expiryDate"_s, u"Expiry date"_s, p.expiryDate, QDate(2020, 1, 1), QDate(2040, 1, 1), today);
        break;
    }
    // The form starts blank, since saving adds a contact. Contacts already in the record are
    // neither shown nor changed.
    case TripMemberSection::emergencyContacts:
        addField(u"fullName"_s, u"Full name *"_s);
        addField(u"relationship"_s, u"Relationship *"_s);
        addField(u"phoneNumbers"_s, u"Phone numbers (comma-separated)"_s, 1, K::Phone);
        addField(u"email"_s, u"Email"_s, 1, K::Email);
        addField(u"country"_s, u"Country / timezone"_s);
        break;
    case TripMemberSection::insurance:
        addField(u"provider"_s, u"Provider *"_s);
        addField(u"policyNumber"_s, u"Policy number *"_s);
        addField(u"emergencyPhone"_s, u"Emergency assistance phone"_s, 1, K::Phone);
        addField(u"emergencyClaimPhone"_s, u"24hr emergency claim number"_s, 1, K::Phone);
        addField(u"coverageDetails"_s, u"Coverage details"_s, 2);
        break;
    case TripMemberSection::accessibility: {
        const AccessibilityInfo a = base.accessibility.value_or(AccessibilityInfo());
        addCheck(u"mobilityAssistanceRequired"_s, u"Mobility assistance required"_s, a.mobilityAssistanceRequired);
        addCheck(u"medicationInHandLuggage"_s, u"Medication in hand luggage"_s, a.medicationInHandLuggage);
        // The list is shown as one line and split at the commas again by edited(): the entries
        // nuts and dairy appear as "nuts, dairy" and come back as two entries.
        addField(u"dietaryRequirements"_s, u"Dietary requirements (comma-separated)"_s, 1, K::Text,
            a.dietaryRequirements.join(u", "_s));
        addField(u"languageNeeds"_s, u"Language assistance needs"_s, 1, K::Text, a.languageNeeds.value_or(QString()));
        addField(u"other"_s, u"Other accommodations"_s, 2, K::Text, a.other.value_or(QString()));
        break;
    }
    case TripMemberSection::visa: {
        const TripVisa v = base.visa.value_or(TripVisa());
        addField(u"type"_s, u"Visa type"_s, 1, K::Text, v.type.value_or(QString()));
        addField(u"number"_s, u"Visa number"_s, 1, K::Text, v.number.value_or(QString()), u"visa.number"_s);
        addField(u"entryExitRequirements"_s, u"Entry/exit requirements"_s, 2, K::Text,
            v.entryExitRequirements.value_or(QString()));
        addDate(u"expiryDate"_s, u"Expiry date"_s, v.expiryDate, QDate(2020, 1, 1), QDate(2040, 1, 1), today);
        break;
    }
    case TripMemberSection::financials: {
        const TripFinancials f = base.financials.value_or(TripFinancials());
        // A plain check box cannot show a missing answer, so a missing one looks the same as "no".
        // fundsTouched_ keeps the two apart when saving.
        QCheckBox* funds
            = addCheck(u"emergencyFundsConfirmed"_s, u"Emergency funds confirmed"_s, f.emergencyFundsConfirmed.value_or(false));
        // clicked is sent when the user operates the box and not by setChecked(), so filling in
        // the stored value does not count as an answer.
        connect(funds, &QCheckBox::clicked, this, [this] { fundsTouched_ = true; });
        addField(u"travelCards"_s, u"Travel cards / arrangements"_s, 1, K::Text, f.travelCards.value_or(QString()),
            u"financials.travelCards"_s);
        addField(u"currencyArrangements"_s, u"Currency arrangements"_s, 2, K::Text,
            f.currencyArrangements.value_or(QString()), u"financials.currencyArrangements"_s);
        break;
    }
    case TripMemberSection::legalForms: {
        const TripLegalForms l = base.legalForms.value_or(TripLegalForms());
        // These answers may be missing in the record, so they use the three-state box, which hands
        // a missing answer back as missing.
        addTriState(u"consentFormsSigned"_s, u"Consent forms signed"_s, l.consentFormsSigned);
        addTriState(u"liabilityWaiverSigned"_s, u"Liability waiver signed"_s, l.liabilityWaiverSigned);
        addTriState(u"dataProtectionConsentGiven"_s, u"Data protection consent"_s, l.dataProtectionConsentGiven);
        addTriState(u"travelPermissionGranted"_s, u"Travel permission granted"_s, l.travelPermissionGranted);
        addField(u"notes"_s, u"Notes"_s, 2, K::Text, l.notes.value_or(QString()), u"legalForms.notes"_s);
        break;
    }
    case TripMemberSection::communication: {
        const TripCommunication c = base.communication.value_or(TripCommunication());
        addField(u"localSimDetails"_s, u"Local SIM details"_s, 1, K::Text, c.localSimDetails.value_or(QString()));
        addField(u"messagingGroupLink"_s, u"Messaging group link"_s, 1, K::Text, c.messagingGroupLink.value_or(QString()));
        addField(u"emergencyPlan"_s, u"Emergency communication plan"_s, 2, K::Text, c.emergencyPlan.value_or(QString()));
        break;
    }
    case TripMemberSection::documents: {
        const TripDocumentChecklist d = base.documents.value_or(TripDocumentChecklist());
        addCheck(u"passportCopyStored"_s, u"Passport copy stored"_s, d.passportCopyStored);
        addCheck(u"visaCopyStored"_s, u"Visa copy stored"_s, d.visaCopyStored);
        addCheck(u"insuranceCopyStored"_s, u"Insurance certificate stored"_s, d.insuranceCopyStored);
        addCheck(u"ticketsCopyStored"_s, u"Tickets / bookings stored"_s, d.ticketsCopyStored);
        addCheck(u"physicalBackupPrepared"_s, u"Physical backup prepared"_s, d.physicalBackupPrepared);
        break;
    }
    case TripMemberSection::destinationRequirements: {
        const TripDestinationRequirements r = base.destinationRequirements.value_or(TripDestinationRequirements());
        addTriState(u"entryFormCompleted"_s, u"Entry form completed"_s, r.entryFormCompleted);
        addTriState(u"customsDeclarationCompleted"_s, u"Customs declaration completed"_s, r.customsDeclarationCompleted);
        addTriState(u"healthDeclarationCompleted"_s, u"Health declaration completed"_s, r.healthDeclarationCompleted);
        addTriState(u"localLawsAcknowledged"_s, u"Local laws acknowledged"_s, r.localLawsAcknowledged);
        addField(u"powerAdapterType"_s, u"Power adapter type"_s, 1, K::Text, r.powerAdapterType.value_or(QString()));
        addField(u"notes"_s, u"Notes"_s, 2, K::Text, r.notes.value_or(QString()));
        break;
    }
    // The medical copy has no inputs here, and edited() returns nothing for it, so the dialog's
    // save button writes nothing.
    case TripMemberSection::medical:
        break;
    }
    column->addStretch(1);
}

// Adds a text input filed under stored. unreadableAt is the value's place in UnreadableValues and
// is given for protected values only: the passport number is filed as "number" and looked up as
// "passport.number".
ProfileField* TripMemberSectionEditor::addField(const QString& stored, const QString& label, int lines,
    ProfileField::Kind kind, const QString& value, const QString& unreadableAt)
{
    auto* field = new ProfileField(label, lines, kind, this);
    field->setObjectName(stored);
    field->setText(value);
    // Only a value that is still empty came from an unreadable one.
    if (!unreadableAt.isEmpty() && value.isEmpty() && unreadable_.contains(unreadableAt)) {
        field->setPlaceholder(kCouldNotDecryptText);
        // Remembered so that requiredPresent() lets this input stay blank.
        unreadableAt_.insert(stored, unreadableAt);
    }
    layout()->addWidget(field);
    fields_.insert(stored, field);
    return field;
}

// Returns the box so that the caller can connect to it, as the financials section does.
QCheckBox* TripMemberSectionEditor::addCheck(const QString& stored, const QString& label, bool value)
{
    auto* box = new QCheckBox(label, this);
    box->setObjectName(stored);
    box->setChecked(value);
    layout()->addWidget(box);
    checks_.insert(stored, box);
    return box;
}

TripMemberTriStateBox* TripMemberSectionEditor::addTriState(
    const QString& stored, const QString& label, std::optional<bool> value)
{
    auto* box = new TripMemberTriStateBox(label, value, this);
    box->setObjectName(stored);
    layout()->addWidget(box);
    triStates_.insert(stored, box);
    return box;
}

// Only the day of the stored stamp reaches the row; its time of day is not kept.
TripMemberDateRow* TripMemberSectionEditor::addDate(const QString& stored, const QString& label,
    const std::optional<QDateTime>& value, QDate first, QDate last, QDate opensAt)
{
    auto* row = new TripMemberDateRow(label, tripMemberEditorDayOf(value), first, last, opensAt, this);
    row->setObjectName(stored);
    layout()->addWidget(row);
    dates_.insert(stored, row);
    return row;
}

// A name without an input gives an empty string and no error. A misspelt name in edited() would
// therefore pass for a blank field.
QString TripMemberSectionEditor::text(const QString& stored) const
{
    const ProfileField* f = fields_.value(stored);
    return f ? f->text().trimmed() : QString();
}

std::optional<QString> TripMemberSectionEditor::optionalText(const QString& stored) const
{
    return tripMemberEditorTrimmed(text(stored));
}

// The start of the chosen day in local time. tripMemberEditorDayOf() also works in local time, so
// a saved day is shown as the same day when reopened in the same time zone.
std::optional<QDateTime> TripMemberSectionEditor::dateValue(const QString& stored) const
{
    const TripMemberDateRow* row = dates_.value(stored);
    if (!row || !row->date().isValid())
        return std::nullopt;
    return row->date().startOfDay();
}

// A required value counts as present when it is typed in, or when a stored one exists that could
// not be read. Without the second case, a passport with an unreadable number could not have its
// other fields edited until the number was typed again.
bool TripMemberSectionEditor::requiredPresent(const QString& stored) const
{
    return !text(stored).isEmpty() || unreadableAt_.contains(stored);
}

// Returns the base record with this section replaced by the current input. Nothing is returned
// when a required value is missing, or for the medical section. The widgets are only read, so it
// can be called again after a failed save.
std::optional<TripProfile> TripMemberSectionEditor::edited(const QDateTime& now) const
{
    TripProfile record = base_;
    // The id of a newly added contact or policy: the milliseconds since 1970 as decimal text, so
    // midnight UTC on 1 January 2024 gives "1704067200000". Other sections do not use it.
    const QString newId = QString::number(now.toMSecsSinceEpoch());
    const auto checked = [this](const QString& stored) { return checks_.value(stored) && checks_.value(stored)->isChecked(); };
    // No value means either an unanswered box or a name without a box.
    const auto tri = [this](const QString& stored) {
        const TripMemberTriStateBox* box = triStates_.value(stored);
        return box ? box->value() : std::nullopt;
    };
    switch (section_) {
    case TripMemberSection::personalId: {
        if (text(u"fullLegalName"_s).isEmpty())
            return std::nullopt;
        // Starts empty and not from base_, so only the values assigned below are saved. A field
        // added to PersonalId needs both an input in the constructor and a line here, or a save
        // would reset it to its default.
        PersonalId p;
        p.fullLegalName = text(u"fullLegalName"_s);
        p.nationality = optionalText(u"nationality"_s);
        p.gender = optionalText(u"gender"_s);
        p.phone = optionalText(u"phone"_s);
        p.email = optionalText(u"email"_s);
        p.dateOfBirth = dateValue(u"dateOfBirth"_s);
        record.personalId = p;
        break;
    }
    case TripMemberSection::passport: {
        if (!requiredPresent(u"number"_s))
            return std::nullopt;
        // The document path is neither shown nor changed here.
        PassportDetails p = base_.passport.value_or(PassportDetails());
        // May be an empty string when the stored number was unreadable and nothing new was typed;
        // requiredPresent() has let that through.
        p.number = text(u"number"_s);
        p.mrz = optionalText(u"mrz"_s);
        p.countryOfIssue = optionalText(u"countryOfIssue"_s);
        p.issueDate = dateValue(u"issueDate"_s);
        p.expiryDate = dateValue(u"expiryDate"_s);
        record.passport = p;
        break;
    }
    case TripMemberSection::emergencyContacts: {
        if (text(u"fullName"_s).isEmpty() || text(u"relationship"_s).isEmpty())
            return std::nullopt;
        EmergencyContact c;
        c.id = newId;
        c.fullName = text(u"fullName"_s);
        c.relationship = text(u"relationship"_s);
        c.phoneNumbers = tripMemberEditorSplit(text(u"phoneNumbers"_s));
        c.email = optionalText(u"email"_s);
        c.country = optionalText(u"country"_s);
        // Appended to the contacts copied from the base: with two stored, the result holds three
        // and the first two are unchanged.
        record.emergencyContacts.push_back(c);
        break;
    }
    case TripMemberSection::insurance: {
        if (text(u"provider"_s).isEmpty() || text(u"policyNumber"_s).isEmpty())
            return std::nullopt;
        TravelInsurance t;
        t.id = newId;
        t.provider = text(u"provider"_s);
        t.policyNumber = text(u"policyNumber"_s);
        t.emergencyPhone = optionalText(u"emergencyPhone"_s);
        t.emergencyClaimPhone = optionalText(u"emergencyClaimPhone"_s);
        t.coverageDetails = optionalText(u"coverageDetails"_s);
        record.insurance.push_back(t);
        break;
    }
    case TripMemberSection::accessibility: {
        AccessibilityInfo a;
        a.mobilityAssistanceRequired = checked(u"mobilityAssistanceRequired"_s);
        a.medicationInHandLuggage = checked(u"medicationInHandLuggage"_s);
        a.dietaryRequirements = tripMemberEditorSplit(text(u"dietaryRequirements"_s));
        a.languageNeeds = optionalText(u"languageNeeds"_s);
        a.other = optionalText(u"other"_s);
        record.accessibility = a;
        break;
    }
    case TripMemberSection::visa: {
        // Starts from the stored visa, so anything in it that has no input here is carried over.
        TripVisa v = base_.visa.value_or(TripVisa());
        v.type = optionalText(u"type"_s);
        v.number = optionalText(u"number"_s);
        v.entryExitRequirements = optionalText(u"entryExitRequirements"_s);
        v.expiryDate = dateValue(u"expiryDate"_s);
        record.visa = v;
        break;
    }
    case TripMemberSection::financials: {
        TripFinancials f = base_.financials.value_or(TripFinancials());
        // Without a click the stored answer stays as it was, a missing one included. Clicking
        // twice on a missing answer ends at "no", which is then saved as a real answer.
        if (fundsTouched_)
            f.emergencyFundsConfirmed = checked(u"emergencyFundsConfirmed"_s);
        f.travelCards = optionalText(u"travelCards"_s);
        f.currencyArrangements = optionalText(u"currencyArrangements"_s);
        record.financials = f;
        break;
    }
    case TripMemberSection::legalForms: {
        // Starts empty because each value set below comes from an input. Clearing the notes or
        // setting a box back to partly checked thus removes the stored answer.
        TripLegalForms l;
        l.consentFormsSigned = tri(u"consentFormsSigned"_s);
        l.liabilityWaiverSigned = tri(u"liabilityWaiverSigned"_s);
        l.dataProtectionConsentGiven = tri(u"dataProtectionConsentGiven"_s);
        l.travelPermissionGranted = tri(u"travelPermissionGranted"_s);
        l.notes = optionalText(u"notes"_s);
        record.legalForms = l;
        break;
    }
    case TripMemberSection::communication: {
        TripCommunication c;
        c.localSimDetails = optionalText(u"localSimDetails"_s);
        c.messagingGroupLink = optionalText(u"messagingGroupLink"_s);
        c.emergencyPlan = optionalText(u"emergencyPlan"_s);
        record.communication = c;
        break;
    }
    case TripMemberSection::documents: {
        TripDocumentChecklist d;
        d.passportCopyStored = checked(u"passportCopyStored"_s);
        d.visaCopyStored = checked(u"visaCopyStored"_s);
        d.insuranceCopyStored = checked(u"insuranceCopyStored"_s);
        d.ticketsCopyStored = checked(u"ticketsCopyStored"_s);
        d.physicalBackupPrepared = checked(u"physicalBackupPrepared"_s);
        record.documents = d;
        break;
    }
    case TripMemberSection::destinationRequirements: {
        TripDestinationRequirements r;
        r.entryFormCompleted = tri(u"entryFormCompleted"_s);
        r.customsDeclarationCompleted = tri(u"customsDeclarationCompleted"_s);
        r.healthDeclarationCompleted = tri(u"healthDeclarationCompleted"_s);
        r.localLawsAcknowledged = tri(u"localLawsAcknowledged"_s);
        r.powerAdapterType = optionalText(u"powerAdapterType"_s);
        r.notes = optionalText(u"notes"_s);
        record.destinationRequirements = r;
        break;
    }
    case TripMemberSection::medical:
        return std::nullopt;
    }
    return record;
}

// Builds the dialog for one section around the record and unreadable places as the state holds
// them now. A later load of the state does not refill an open editor. The state is held weakly by
// the save handler, so the dialog does not keep it alive.
AppDialog* buildTripMemberEditDialog(QWidget* parent, TripMemberDetailState* state, TripMemberSection section)
{
    auto* dialog = new AppDialog(TripMemberSectionEditor::dialogTitle(section), parent);
    dialog->setObjectName(u"tripMemberEditDialog"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* editor = new TripMemberSectionEditor(section, state->baseRecord(), state->unreadable());
    scroll->setWidget(editor);
    // The fields sit on the dialog's own surface.
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns this property on for its widget, so it has to be switched off
    // after that call and not before.
    editor->setAutoFillBackground(false);
    scroll->setMinimumWidth(420);
    // Short forms get just the height they need and long ones scroll: a hint of 300 gives 308,
    // while 600 is held at 460. The hint is useful here because the editor's constructor has
    // already added the inputs.
    scroll->setMinimumHeight(std::min(editor->sizeHint().height() + 8, 460));
    column->addWidget(scroll, 1);
    auto* error = new QLabel(body);
    error->setObjectName(u"tripMemberEditError"_s);
    error->setWordWrap(true);
    setTextTone(error, TextTone::error);
    error->hide();
    column->addWidget(error);
    dialog->setBody(body);

    QPushButton* cancel = dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    cancel->setObjectName(u"tripMemberEditCancel"_s);
    const QString saveText = state->actsOnBehalf() ? u"Save on behalf"_s : u"Save"_s;
    const QString key = tripMemberSectionInfo(section).key;
    // One weak pointer to the dialog also covers editor, error and cancel, which are captured as
    // plain pointers and live inside it.
    const QPointer<AppDialog> guard(dialog);
    const QPointer<TripMemberDetailState> owner(state);
    QPushButton* save = dialog->addButton(saveText, ButtonVariant::filled, [guard, owner, editor, error, cancel, key] {
        if (!guard || !owner)
            return;
        std::optional<TripProfile> record = editor->edited();
        // With a required value missing, the dialog stays open as it is and no write is started.
        if (!record)
            return;
        // Looked up by name because the button does not exist yet when this handler is created:
        // addButton() returns it only afterwards. The name is set below, before the dialog can be
        // used.
        QPushButton* saveButton = guard->findChild<QPushButton*>(u"tripMemberEditSave"_s);
        // Nothing closes the dialog while the write runs.
        guard->setDismissible(false);
        cancel->setEnabled(false);
        if (saveButton)
            saveButton->setEnabled(false);
        error->hide();
        // The coroutine gets what it needs as arguments, which stay in its frame across the wait.
        // The enclosing handler's captures belong to the button and could go away with the dialog.
        runInBackground(
            [](QPointer<AppDialog> dialog, QPointer<TripMemberDetailState> state, TripProfile edited, QString section,
                QLabel* shown, QPushButton* cancelButton, QPushButton* saveButton) -> QCoro::Task<> {
                const QString failure = co_await state->saveSection(std::move(edited), std::move(section));
                // If the dialog went away during the write, the label and the buttons went with
                // it, so none of them may be touched past this point.
                if (!dialog)
                    co_return;
                if (failure.isEmpty()) {
                    // Tells the opener that the section was stored; the Cancel button carries no
                    // result instead.
                    dialog->finishWith(true);
                    co_return;
                }
                shown->setText(u"Error saving: "_s + failure);
                shown->show();
                // A failure has to undo the three locks set before the write. The inputs still
                // hold what was typed, so the user can simply save again.
                dialog->setDismissible(true);
                cancelButton->setEnabled(true);
                if (saveButton)
                    saveButton->setEnabled(true);
            }(guard, owner, std::move(*record), key, error, cancel, saveButton),
            u"TripMemberEditDialog.save"_s);
    });
    save->setObjectName(u"tripMemberEditSave"_s);
    confirmOnReturn(editor, save);
    return dialog;
}

// Gives null for a null dialog and for one that holds no section editor.
TripMemberSectionEditor* tripMemberEditorOf(AppDialog* dialog)
{
    return dialog ? dialog->findChild<TripMemberSectionEditor*>(kTripMemberEditorName) : nullptr;
}

} // namespace orvello
