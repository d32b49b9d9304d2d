/*
 * Builds two dialogs for emergency contacts: one with a form to enter or change a contact, and one
 * that shows a contact and offers to edit it. The form is a widget of its own that trades its
 * fields with the caller as one EmergencyContactFormText, through setText() and text(). Suggestion
 * chips above the fields fill them in through a coroutine that may have to wait for a linked
 * account. The form dialog hands the text to a callback once it is acceptable. Both build
 * functions return the dialog without showing it.
 */
#include "app/features/trip_admin/screens/emergency_contact_dialogs.h"

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/user_avatar.h"
#include "app/shared/widgets/wrap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// In pixels; the letter below is a square of twice this size, 24 by 24, and the same radius on its
// corners makes it a circle.
constexpr int kEmergencyChipAvatarRadius = 12;

// A suggestion: the contact's photo (or the first letter of the name) and
// "name · relationship". Its content is laid out inside the button, which
// then asks for the room of that content.
class EmergencySuggestionChip : public QPushButton {
public:
    EmergencySuggestionChip(const Contact& contact, QWidget* parent)
        : QPushButton(parent)
    {
        setButtonVariant(this, ButtonVariant::outlined);
        setCursor(Qt::PointingHandCursor);
        const QString text = emergencySuggestionChipLabel(contact);
        // The button has no text of its own, since the words sit in a child label, so a screen
        // reader has to be given them here.
        setAccessibleName(text);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 4, 12, 4);
        row->setSpacing(6);
        QWidget* avatar = nullptr;
        // An empty address counts as no photo, so such a contact gets the letter rather than an
        // avatar without a source.
        if (contact.photoUrl && !contact.photoUrl->isEmpty()) {
            avatar = new UserAvatar(contact.photoUrl, std::nullopt, kEmergencyChipAvatarRadius, this);
        } else {
            const ColorScheme& colors = AppThemes::current().colors;
            auto* letter = new QLabel(emergencySuggestionChipLetter(contact), this);
            letter->setObjectName(u"chipLetter"_s);
            letter->setAlignment(Qt::AlignCenter);
            letter->setFixedSize(2 * kEmergencyChipAvatarRadius, 2 * kEmergencyChipAvatarRadius);
            // The two colours go in with one arg() call, which fills %1 and %2 together; the next
            // arg() then takes the lowest marker left, %3, for the radius.
            letter->setStyleSheet(u"background: %1; color: %2; border-radius: %3px; font-weight: 700;"_s.arg(
                cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer))
                                      .arg(kEmergencyChipAvatarRadius));
            avatar = letter;
        }
        // The avatar and the label cover much of the button. Letting the mouse through them makes
        // a click, or the pointer resting there, count for the button itself.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        label_ = new QLabel(text, this);
        label_->setObjectName(u"chipLabel"_s);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label_);
    }

    // QPushButton works out its size from its own text and icon, which are empty here, so without
    // these two overrides the chip would be too small for its row.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

private:
    QLabel* label_ = nullptr;
};

} // namespace

EmergencyContactForm::EmergencyContactForm(
    std::vector<Contact> suggestions, EmergencyContactSources sources, QWidget* parent)
    : QWidget(parent)
    , suggestions_(std::move(suggestions))
    , sources_(std::move(sources))
{
    setObjectName(u"emergencyContactForm"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Without suggestions the heading, the chips and the divider are all left out, and the form
    // begins with the name field.
    if (!suggestions_.empty()) {
        auto* heading = new QLabel(u"Suggested from your contacts"_s, this);
        heading->setObjectName(u"suggestionsHeading"_s);
        setTextStyle(heading, TextRole::labelLarge);
        setTextTone(heading, TextTone::muted);
        column->addWidget(heading);
        auto* chips = new WrapRow(8, this);
        for (int i = 0; i < int(suggestions_.size()); ++i) {
            auto* chip = new EmergencySuggestionChip(suggestions_[std::size_t(i)], chips);
            chip->setObjectName(u"suggestionChip"_s);
            // The index is captured by value, as i changes with the loop, and refers to a place in
            // suggestions_, so that list must keep its order while the chips exist. With the form
            // as context, the connection ends when the form is destroyed.
            connect(chip, &QPushButton::clicked, this, [this, i] {
                runInBackground(chooseSuggestion(i), u"EmergencyContactForm.chooseSuggestion"_s);
            });
            chips->add(chip);
            chips_.append(chip);
        }
        column->addWidget(chips);
        column->addWidget(new Divider(this));
    }

    fullName_ = new ProfileField(u"Full name *"_s, 1, ProfileField::Kind::Text, this);
    fullName_->setObjectName(u"fullNameField"_s);
    relationship_ = new ProfileField(u"Relationship *"_s, 1, ProfileField::Kind::Text, this);
    relationship_->setObjectName(u"relationshipField"_s);
    phone_ = new ProfileField(u"Phone number(s) *"_s, 1, ProfileField::Kind::Phone, this);
    phone_->setObjectName(u"phoneField"_s);
    email_ = new ProfileField(u"Email"_s, 1, ProfileField::Kind::Email, this);
    email_->setObjectName(u"emailField"_s);
    country_ = new ProfileField(u"Country / timezone"_s, 1, ProfileField::Kind::Text, this);
    country_->setObjectName(u"countryField"_s);

    column->addWidget(fullName_);
    column->addWidget(relationship_);
    column->addWidget(phone_);
    unreadableNote_ = new QLabel(kCouldNotDecryptText, this);
    unreadableNote_->setObjectName(u"unreadablePhoneNote"_s);
    setTextStyle(unreadableNote_, TextRole::bodySmall);
    setTextTone(unreadableNote_, TextTone::error);
    unreadableNote_->setToolTip(u"A stored number this computer cannot read; it is kept as it is."_s);
    // Starts hidden and takes no room in the column until setUnreadablePhoneNoted() shows it
    // between the phone and email fields.
    unreadableNote_->hide();
    column->addWidget(unreadableNote_);
    column->addWidget(email_);
    column->addWidget(country_);
}

// Returns the fields as they stand, without checking them; the form dialog does that with
// emergencyContactFormAcceptable() when it is confirmed.
EmergencyContactFormText EmergencyContactForm::text() const
{
    EmergencyContactFormText text;
    text.fullName = fullName_->text();
    text.relationship = relationship_->text();
    text.phoneNumbers = phone_->text();
    text.email = email_->text();
    text.country = country_->text();
    return text;
}

// Replaces all five fields, so an empty value in the given text clears what was typed there.
void EmergencyContactForm::setText(const EmergencyContactFormText& text)
{
    fullName_->setText(text.fullName);
    relationship_->setText(text.relationship);
    phone_->setText(text.phoneNumbers);
    email_->setText(text.email);
    country_->setText(text.country);
}

// Changes only the note. The text() result does not say whether it is shown, so a caller that
// needs to know has to remember it.
void EmergencyContactForm::setUnreadablePhoneNoted(bool noted)
{
    unreadableNote_->setVisible(noted);
}

// Fills the form from one suggestion, overwriting what was entered. An index outside the list does
// nothing.
QCoro::Task<> EmergencyContactForm::chooseSuggestion(int index)
{
    if (index < 0 || index >= int(suggestions_.size()))
        co_return;
    QPointer<EmergencyContactForm> self(this);
    // Contact and sources are copied into the coroutine's frame, so they stay valid during the
    // wait even if the form and its members are destroyed.
    const Contact contact = suggestions_[std::size_t(index)];
    const EmergencyContactSources sources = sources_;
    const EmergencyContactFormText text = co_await emergencySuggestionFormText(contact, sources);
    if (!self)
        co_return; // the dialog closed while the linked account was read
    setText(text);
}

// The options are taken by value so that the suggestions and sources can be moved into the form;
// the members read afterwards are others. An empty onConfirm is allowed, and the dialog then just
// closes with its result.
AppDialog* buildEmergencyContactFormDialog(
    EmergencyContactDialogOptions options, std::function<void(EmergencyContactFormText)> onConfirm)
{
    auto* dialog = new AppDialog(options.title, options.parent);
    dialog->setObjectName(u"emergencyContactDialog"_s);
    auto* form = new EmergencyContactForm(std::move(options.suggestions), std::move(options.sources), dialog);
    form->setText(options.initial);
    form->setUnreadablePhoneNoted(options.unreadablePhone);
    form->setMinimumWidth(360);
    dialog->setBody(form);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    QPushButton* confirm = dialog->addButton(options.confirmText, ButtonVariant::filled,
        [dialog, form, onConfirm = std::move(onConfirm)] {
            const EmergencyContactFormText text = form->text();
            // Text that is not acceptable leaves the dialog open with everything still in its
            // fields, and onConfirm is not called.
            if (!emergencyContactFormAcceptable(text))
                return;
            // The callback gets the text before the dialog finishes, and from a copy, so it does
            // not depend on the form's fields any more.
            if (onConfirm)
                onConfirm(text);
            dialog->finishWith(true);
        });
    confirm->setObjectName(u"confirmButton"_s);
    confirmOnReturn(form, confirm);
    // Asked for before the dialog is shown; Qt remembers it and gives the name field the keyboard
    // once the window becomes active.
    form->fullNameField()->editor()->setFocus();
    return dialog;
}

// Shows the contact as it is passed in. Rows without a value are left out, except for the
// relationship, which is added in any case.
AppDialog* buildEmergencyContactViewDialog(
    const EmergencyContact& contact, bool unlocked, const UnreadableValues& unreadable, QWidget* parent)
{
    auto* dialog = new AppDialog(contact.fullName, parent);
    dialog->setObjectName(u"emergencyContactViewDialog"_s);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Captures the two pointers by value and makes each row a child of body, which then owns it.
    // The name is only for finding the row, not for display.
    const auto addRow = [body, column](const char* name, const QString& label, const QString& value, bool muted) {
        auto* row = new ProfileViewRow(label, value, muted, body);
        row->setObjectName(QString::fromLatin1(name));
        column->addWidget(row);
    };
    addRow("relationshipRow", u"Relationship"_s, contact.relationship, false);
    if (contact.country && !contact.country->isEmpty())
        addRow("countryRow", u"Country / timezone"_s, *contact.country, false);
    const QStringList phones = emergencyContactShownPhones(contact, unreadable);
    // While locked, the row stays and shows the mask instead of the numbers, so one can see that
    // there is something to unlock. Unlocked, the numbers share one row: "111" and "222" read
    // "111, 222". Without a phone to show there is no row in either case.
    if (!phones.isEmpty()) {
        if (unlocked)
            addRow("phoneRow", u"Phone"_s, phones.join(u", "_s), false);
        else
            addRow("phoneRow", u"Phone"_s, kMaskedValue + u" (unlock to view)"_s, true);
    }
    if (contact.email && !contact.email->isEmpty())
        addRow("emailRow", u"Email"_s, *contact.email, false);
    body->setMinimumWidth(320);
    dialog->setBody(body);
    // Close carries false and Edit true, so the caller can tell from the result whether to go on
    // to editing; this function does not open the form itself.
    dialog->addResultButton(u"Close"_s, ButtonVariant::text, QVariant(false))->setObjectName(u"closeButton"_s);
    QPushButton* edit = dialog->addResultButton(u"Edit"_s, ButtonVariant::tonal, QVariant(true));
    edit->setObjectName(u"editButton"_s);
    edit->setIcon(icon(u"edit"_s));
    return dialog;
}

} // namespace orvello
