/*
 * Shows the emergency contacts as numbered cards and runs the view, edit, add and delete actions
 * on them. The tab draws from its own copy of the list, the lock state and the unreadable values,
 * and rebuilds all its content when they are replaced. Changes are made on a copy of the list and
 * go through handBack, which redraws and then tells the owner. The view, edit and add flows are
 * coroutines: they look contacts up by id, check after a wait that the tab still exists, and share
 * dialogBusy_ so that only one of them has a dialog open.
 */
#include "app/features/trip_admin/screens/emergency_contacts_tab.h"

#include "app/features/trip_admin/screens/emergency_contact_dialogs.h"
#include "app/features/trip_admin/screens/emergency_contact_form.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/traveller_record_id.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/icon_tool_button.h"
#include "app/shared/widgets/row_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QString kEmergencyLockText = u"Contact phone numbers are encrypted. Authenticate to view."_s;

// The iterator is good only while the vector stays as it is, so callers search again after a wait
// instead of keeping it.
std::vector<EmergencyContact>::iterator emergencyContactById(std::vector<EmergencyContact>& contacts, const QString& id)
{
    return std::find_if(contacts.begin(), contacts.end(), [&id](const EmergencyContact& c) { return c.id == id; });
}

} // namespace

EmergencyContactsTab::EmergencyContactsTab(EmergencyContactsTabHooks hooks, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
    , sources_(appEmergencyContactSources())
{
    setObjectName(u"emergencyContactsTab"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Builds the content at once, so the add button is there before showContacts is first called;
    // layout_ has to exist by then.
    rebuild();
}

void EmergencyContactsTab::showContacts(std::vector<EmergencyContact> contacts, bool unlocked, UnreadableValues unreadable)
{
    // All three are replaced before the redraw, because a card's line combines them: the
    // unreadable keys name contacts and indexes of this very list.
    contacts_ = std::move(contacts);
    unlocked_ = unlocked;
    unreadable_ = std::move(unreadable);
    rebuild();
}

void EmergencyContactsTab::setSources(EmergencyContactSources sources)
{
    // Needs no redraw, since the cards do not use the sources. A flow that has already copied them
    // carries on with the old ones.
    sources_ = std::move(sources);
}

void EmergencyContactsTab::rebuild()
{
    // The old cards go later: this may run from one of their own buttons.
    const bool hadFocus = content_ && content_->isAncestorOf(QWidget::focusWidget());
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // These pointers lead into the old content, which is about to be deleted, so they are dropped
    // now and not when the deletion happens.
    cards_.clear();
    banner_ = nullptr;

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!unlocked_) {
        banner_ = new LockBanner(kEmergencyLockText, content_);
        banner_->setObjectName(u"contactsLockBanner"_s);
        connect(banner_, &LockBanner::unlockRequested, this,
            [this] { runInBackground(runUnlock(), u"EmergencyContactsTab.unlock"_s); });
        column->addWidget(banner_);
    }
    for (std::size_t i = 0; i < contacts_.size(); ++i) {
        // Badges count from 1 while the list counts from 0, so the contact at index 0 shows 1.
        Card* card = buildCard(contacts_[i], int(i) + 1, content_);
        cards_.append(card);
        column->addWidget(card);
    }
    add_ = new QPushButton(icon(u"person_add"_s), u"Add emergency contact"_s, content_);
    add_->setObjectName(u"addContactButton"_s);
    setButtonVariant(add_, ButtonVariant::outlined);
    connect(add_, &QPushButton::clicked, this,
        [this] { runInBackground(addContact(), u"EmergencyContactsTab.addContact"_s); });
    column->addWidget(add_, 0, Qt::AlignLeft);
    column->addStretch(1);
    layout_->addWidget(content_);
    // The focused widget went away with the old content. Focus goes to the add button because
    // every rebuild creates one, even for an empty list.
    if (hadFocus)
        add_->setFocus();
}

Card* EmergencyContactsTab::buildCard(const EmergencyContact& contact, int position, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* card = new Card(Card::Variant::outlined, parent);
    card->setObjectName(u"emergencyContactCard"_s);
    card->setClickable(true);
    card->setAccessibleName(contact.fullName);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(12);

    auto* badge = new QLabel(QString::number(position), card);
    badge->setObjectName(u"positionBadge"_s);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(36, 36);
    badge->setStyleSheet(u"background: %1; color: %2; border-radius: 18px; font-weight: 700;"_s.arg(
        cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer)));
    row->addWidget(badge);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(contact.fullName, card);
    name->setObjectName(u"nameLabel"_s);
    setTextStyle(name, TextRole::titleSmall);
    texts->addWidget(name);
    auto* detail = new QLabel(emergencyContactCardLine(contact, unlocked_, unreadable_), card);
    detail->setObjectName(u"detailLabel"_s);
    setTextStyle(detail, TextRole::bodySmall);
    setTextTone(detail, TextTone::muted);
    texts->addWidget(detail);
    row->addLayout(texts, 1);

    QToolButton* edit = makeIconToolButton("editButton", u"edit"_s, u"Edit"_s, QColor(), card);
    QToolButton* remove = makeIconToolButton("deleteButton", u"delete"_s, u"Delete"_s, colors.error, card);
    row->addWidget(edit);
    row->addWidget(remove);

    // The handlers keep the id by value: the contact reference points into contacts_, which may
    // have been replaced by the time of a click.
    const QString id = contact.id;
    connect(card, &Card::clicked, this,
        [this, id] { runInBackground(viewContact(id), u"EmergencyContactsTab.viewContact"_s); });
    connect(edit, &QToolButton::clicked, this,
        [this, id] { runInBackground(editContact(id), u"EmergencyContactsTab.editContact"_s); });
    connect(remove, &QToolButton::clicked, this, [this, id] { deleteContact(id); });

    auto* actions = new RowActions(card);
    actions->addButton(edit);
    RowActions::Button bin;
    bin.destructive = true;
    bin.shortcut = QKeySequence(Qt::Key_Delete);
    actions->addButton(remove, bin);
    return card;
}

void EmergencyContactsTab::handBack(std::vector<EmergencyContact> contacts)
{
    // The parameters are copies, so passing the tab's own members back in is fine. The unreadable
    // values still fit the changed list: their keys use the contact's id and the number's index,
    // and an edit leaves unreadable numbers at their index.
    showContacts(contacts, unlocked_, unreadable_);
    // The owner is told last, so if its hook calls showContacts in turn, that list is the one that
    // stays on screen.
    if (hooks_.contactsChanged)
        hooks_.contactsChanged(std::move(contacts));
}

void EmergencyContactsTab::deleteContact(const QString& contactId)
{
    std::vector<EmergencyContact> list = contacts_;
    const auto at = emergencyContactById(list, contactId);
    // A contact that is already gone changes nothing, and the owner is not told.
    if (at == list.end())
        return;
    list.erase(at);
    handBack(std::move(list));
}

QCoro::Task<> EmergencyContactsTab::runUnlock()
{
    // The local copy keeps the hook, and whatever it captured, alive during the wait even if the
    // tab is destroyed. Nothing after the wait touches the tab, so no check for it is needed here.
    const auto unlock = hooks_.unlock;
    if (!unlock)
        co_return;
    QCoro::Task<bool> unlocking = unlock();
    // The screen shows the tabs again once unlocked.
    static_cast<void>(co_await std::move(unlocking));
}

QCoro::Task<> EmergencyContactsTab::viewContact(QString contactId)
{
    if (dialogBusy_)
        co_return;
    const auto at = emergencyContactById(contacts_, contactId);
    if (at == contacts_.end())
        co_return;
    // The tab can be destroyed while the dialog is open. The pointer then turns null, and it has
    // to be checked before any member is used.
    QPointer<EmergencyContactsTab> self(this);
    dialogBusy_ = true;
    AppDialog* dialog = buildEmergencyContactViewDialog(*at, unlocked_, unreadable_, this);
    const std::optional<bool> edit = co_await showAppDialog<bool>(dialog);
    if (!self)
        co_return;
    // Must be cleared before editContact is called, as that returns at once while the flag is set.
    dialogBusy_ = false;
    if (edit && *edit)
        co_await editContact(contactId);
}

QCoro::Task<> EmergencyContactsTab::editContact(QString contactId)
{
    // The contact is looked up before the flag is set, so an unknown id leaves nothing to release.
    if (dialogBusy_ || emergencyContactById(contacts_, contactId) == contacts_.end())
        co_return;
    QPointer<EmergencyContactsTab> self(this);
    dialogBusy_ = true;
    // The form shows the numbers in plain text, so editing from a locked tab asks for the unlock
    // first. Without an unlock hook, or when it answers false or fails, no dialog opens.
    if (!unlocked_) {
        bool unlocked = false;
        const auto unlock = hooks_.unlock;
        if (unlock) {
            try {
                QCoro::Task<bool> unlocking = unlock();
                unlocked = co_await std::move(unlocking);
            } catch (const std::exception& e) {
                // Caught here so that the code below still clears dialogBusy_; an exception
                // leaving this coroutine would keep the flag set and block every later dialog.
                log::logFailure(log::ui(), u"EmergencyContactsTab.unlock", e);
            }
        }
        if (!self)
            co_return;
        if (!unlocked) {
            dialogBusy_ = false;
            co_return;
        }
    }
    // The screen may have shown the list again while the unlock ran.
    const auto at = emergencyContactById(contacts_, contactId);
    if (at == contacts_.end()) {
        dialogBusy_ = false;
        co_return;
    }
    // Copies, because showContacts may replace the members while the dialog is open. The save has
    // to compare the phone text with the same values that filled the form, or an untouched field
    // could look changed.
    const EmergencyContact before = *at;
    const UnreadableValues unreadable = unreadable_;

    EmergencyContactDialogOptions options;
    options.title = u"Edit Emergency Contact"_s;
    options.confirmText = u"Save"_s;
    options.initial = emergencyContactFormTextOf(before, unreadable);
    options.unreadablePhone = !emergencyContactUnreadablePhones(before, unreadable).isEmpty();
    options.sources = sources_;
    options.parent = this;
    // Shared between this coroutine and the dialog's callback, so the text has a valid place
    // whichever of the two ends first.
    auto typed = std::make_shared<std::optional<EmergencyContactFormText>>();
    AppDialog* dialog = buildEmergencyContactFormDialog(
        std::move(options), [typed](EmergencyContactFormText text) { *typed = std::move(text); });
    const std::optional<bool> saved = co_await showAppDialog<bool>(dialog);
    if (!self)
        co_return;
    dialogBusy_ = false;
    // Going on takes an answer, the answer true and a text from the callback; closing with
    // "Cancel" ends here.
    if (!saved || !*saved || !*typed)
        co_return;
    // Starts from the list as it is now, so changes made to other contacts while the dialog was
    // open are kept. The edited contact itself is built from the copy taken before the dialog.
    std::vector<EmergencyContact> list = contacts_;
    const auto place = emergencyContactById(list, contactId);
    if (place == list.end())
        co_return; // deleted elsewhere while the dialog was open
    *place = editedEmergencyContact(before, **typed, unreadable);
    handBack(std::move(list));
}

QCoro::Task<> EmergencyContactsTab::addContact()
{
    if (dialogBusy_)
        co_return;
    QPointer<EmergencyContactsTab> self(this);
    // Set before the contact book is read, so a second click during that wait does not lead to a
    // second dialog.
    dialogBusy_ = true;
    std::vector<Contact> book;
    // One copy serves both the book and the dialog, so the chips and the profile reads behind them
    // come from the same sources even if setSources is called during the wait.
    const EmergencyContactSources sources = sources_;
    if (sources.contactBook) {
        try {
            QCoro::Task<std::vector<Contact>> reading = sources.contactBook();
            book = co_await std::move(reading);
        } catch (const std::exception& e) {
            // No suggestions, nothing more.
            log::logFailure(log::ui(), u"EmergencyContactsTab.contactBook", e);
        }
    }
    if (!self)
        co_return;

    EmergencyContactDialogOptions options;
    options.title = u"Add Emergency Contact"_s;
    options.confirmText = u"Add"_s;
    // After a failed read the book is empty, which gives no suggestions, and the dialog opens all
    // the same.
    options.suggestions = emergencyContactSuggestions(book);
    options.sources = sources;
    options.parent = this;
    auto typed = std::make_shared<std::optional<EmergencyContactFormText>>();
    AppDialog* dialog = buildEmergencyContactFormDialog(
        std::move(options), [typed](EmergencyContactFormText text) { *typed = std::move(text); });
    const std::optional<bool> added = co_await showAppDialog<bool>(dialog);
    if (!self)
        co_return;
    dialogBusy_ = false;
    if (!added || !*added || !*typed)
        co_return;
    // The list is read after the dialog closes, so the new id is checked against the contacts
    // present now. The contact goes to the end: added to two others, its card shows 3.
    std::vector<EmergencyContact> list = contacts_;
    list.push_back(newEmergencyContact(**typed, newTravellerRecordId(emergencyContactIds(list))));
    handBack(std::move(list));
}

} // namespace orvello
