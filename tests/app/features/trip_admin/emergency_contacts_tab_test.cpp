#include "app/features/trip_admin/screens/emergency_contact_dialogs.h"
#include "app/features/trip_admin/screens/emergency_contact_form.h"
#include "app/features/trip_admin/screens/emergency_contact_suggestions.h"
#include "app/features/trip_admin/screens/emergency_contacts_tab.h"
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/traveller_record_id.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/row_actions.h"

#include "tests/support/test_support.h"
#include "tests/support/widget_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace emergency_contacts_tab_test {

using namespace orvello;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

// The id of an added contact is this millisecond count as text, so the id literals in the tests
// below have to change together with it.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1760000000000);

// Fields without a parameter here, such as alternateContact and timezone, keep their defaults. A
// test that cares about them sets them on the result.
EmergencyContact storedContact(const char* id, const char* name, const char* relationship, QStringList phones,
    std::optional<QString> country = std::nullopt, std::optional<QString> email = std::nullopt)
{
    EmergencyContact c;
    c.id = s(id);
    c.fullName = s(name);
    c.relationship = s(relationship);
    c.phoneNumbers = std::move(phones);
    c.country = std::move(country);
    c.email = std::move(email);
    return c;
}

// The link has three states that matter to the suggestions: a uid, an empty string and no value at
// all.
Contact bookEntry(const char* name, std::optional<Relationship> relationship, std::optional<QString> linkedUid)
{
    Contact c(s(name), std::move(linkedUid));
    c.relationship = relationship;
    return c;
}

// The screen and the outside sources, as the tab sees them.
struct EmergencyWorld {
    // Refuses by default, so a test that edits from a locked tab has to set this to true before it
    // can reach the edit dialog.
    bool unlockAnswer = false;
    int unlockCalls = 0;
    // One entry for each contactsChanged call, holding the complete list and not just the changed
    // contact. The size therefore counts the saves, and back() is the latest state.
    std::vector<std::vector<EmergencyContact>> handed;
    std::vector<Contact> book;
    bool bookFails = false;
    std::map<QString, User> users;
    // Uids in the order they were asked for, so a test can prove that an account was not read as
    // well as that it was.
    QStringList userReads;

    // The lambdas keep a pointer to this object, so the world has to stay in place and outlive the
    // tab that uses them.
    EmergencyContactsTabHooks hooks()
    {
        EmergencyContactsTabHooks h;
        // A coroutine lambda's captures live in the lambda object and not in the coroutine's
        // frame. If a suspension were added before the last use of `this`, that object would have
        // to stay alive across it.
        h.unlock = [this]() -> QCoro::Task<bool> {
            ++unlockCalls;
            co_return unlockAnswer;
        };
        h.contactsChanged = [this](std::vector<EmergencyContact> contacts) { handed.push_back(std::move(contacts)); };
        return h;
    }

    EmergencyContactSources sources()
    {
        EmergencyContactSources out;
        out.contactBook = [this]() -> QCoro::Task<std::vector<Contact>> {
            // The co_return below makes this a coroutine, so the exception is held in the task and
            // reaches the caller when it awaits, as a failed remote read would, rather than at the
            // call.
            if (bookFails)
                throw std::runtime_error("permission-denied");
            std::vector<Contact> copy = book;
            co_return copy;
        };
        out.linkedUser = [this](QString uid) -> QCoro::Task<std::optional<User>> {
            // Noted before the lookup, so a request for an unknown uid is recorded too.
            userReads.append(uid);
            std::optional<User> found;
            // An unknown uid has to give an empty optional. Calling at() without this check would
            // throw and look like a failed read instead.
            if (users.count(uid))
                found = users.at(uid);
            co_return found;
        };
        return out;
    }
};

// Uses EXPECT_TRUE because the ASSERT_ macros return without a value and so cannot be used in a
// function that returns a pointer.
ProfileField* contactField(AppDialog& dialog, const char* name)
{
    auto* field = dialog.findChild<ProfileField*>(s(name));
    EXPECT_TRUE(field) << name;
    return field;
}

// Writes all five fields, so a text left as {} clears its field instead of leaving it alone. To
// change a single field, call setText on contactField().
void typeContact(AppDialog& dialog, const EmergencyContactFormText& text)
{
    contactField(dialog, "fullNameField")->setText(text.fullName);
    contactField(dialog, "relationshipField")->setText(text.relationship);
    contactField(dialog, "phoneField")->setText(text.phoneNumbers);
    contactField(dialog, "emailField")->setText(text.email);
    contactField(dialog, "countryField")->setText(text.country);
}

EmergencyContactFormText shownContact(AppDialog& dialog)
{
    // The braces fill the struct in its member order: name, relationship, phones, email, country.
    // All five are strings, so a swapped pair would still compile.
    return {contactField(dialog, "fullNameField")->text(), contactField(dialog, "relationshipField")->text(),
        contactField(dialog, "phoneField")->text(), contactField(dialog, "emailField")->text(),
        contactField(dialog, "countryField")->text()};
}

// A failed ASSERT_TRUE leaves only this function; the calling responder carries on.
// QPushButton::click() does nothing on a disabled button, so such a press shows up as a dialog
// that stays open.
void press(AppDialog& dialog, const char* button)
{
    auto* b = dialog.findChild<QPushButton*>(s(button));
    ASSERT_TRUE(b) << button;
    b->click();
}

// "1|Ann Smith|Spouse · UK · 0123" for each card.
QStringList emergencyCardTexts(const EmergencyContactsTab& tab)
{
    QStringList out;
    for (Card* card : tab.contactCards())
        out.append(card->findChild<QLabel*>(s("positionBadge"))->text() + u'|'
            + card->findChild<QLabel*>(s("nameLabel"))->text() + u'|'
            + card->findChild<QLabel*>(s("detailLabel"))->text());
    return out;
}

// Each row of the view dialog as "caption: value".
QStringList viewRows(AppDialog& dialog)
{
    // findChildren ignores visibility, so a row that was built but hidden would be listed as well.
    // Each row is read by position: its first label is the caption and its second the value.
    QStringList out;
    for (ProfileViewRow* row : dialog.findChildren<ProfileViewRow*>()) {
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        out.append(labels.at(0)->text() + s(": ") + labels.at(1)->text());
    }
    return out;
}

// GoogleTest makes a new fixture object for each test, so the world and the titles start empty
// every time.
class EmergencyContactsTabTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kNow); }
    void TearDown() override
    {
        // The responder captures the fixture and is installed outside it, so it has to be removed
        // before the fixture is destroyed.
        setAppDialogResponder({});
        Clock::reset();
    }

    // Answers each dialog with `answer` and keeps its title.
    void answerDialogs(std::function<void(AppDialog&)> answer)
    {
        setAppDialogResponder([this, answer](AppDialog& dialog) {
            // Recorded before the answer runs, because the answer may close the dialog. The titles
            // are thus in the order the dialogs appeared, including one whose answer then fails.
            titles_.append(dialog.title());
            answer(dialog);
        });
    }

    // The world can still be changed after this call: hooks and sources look at its fields when
    // they are called, not when the tab is made.
    std::unique_ptr<EmergencyContactsTab> makeTab()
    {
        auto tab = std::make_unique<EmergencyContactsTab>(world_.hooks());
        tab->setSources(world_.sources());
        return tab;
    }

    // The tab's hooks and sources point into this member. Tests keep the tab in a local variable,
    // so it is gone before the fixture and this member are.
    EmergencyWorld world_;
    QStringList titles_;
};

} // namespace

// ---- what the cards and the view dialog show ----

TEST_F(EmergencyContactsTabTest, CardsShowPositionNameAndTheDetailLineLockedOrNot)
{
    // Three shapes of detail line: several phones with a country, no phone at all, and one phone
    // without a country. Only the first phone appears on a card, so 0456 is in neither expected
    // list.
    const std::vector<EmergencyContact> contacts = {
        storedContact("1", "Ann Smith", "Spouse", {s("0123"), s("0456")}, s("UK")),
        storedContact("2", "Bo", "Brother", {}),
        storedContact("3", "Cy", "Friend", {s("0789")}),
    };
    struct Case {
        bool unlocked;
        QStringList cards;
        bool banner;
    };
    // Locking replaces the number with dots but adds none for Bo, who has no number. The masked
    // text therefore still tells whether a number is stored.
    const Case cases[] = {
        {true, {s("1|Ann Smith|Spouse · UK · 0123"), s("2|Bo|Brother"), s("3|Cy|Friend · 0789")}, false},
        {false, {s("1|Ann Smith|Spouse · UK · •••••"), s("2|Bo|Brother"), s("3|Cy|Friend · •••••")}, true},
    };
    // One tab serves both cases, so the second showContacts call also proves that old cards are
    // replaced and that the banner appears when the tab goes from unlocked to locked.
    auto tab = makeTab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unlocked ? "unlocked" : "locked");
        tab->showContacts(contacts, c.unlocked);
        EXPECT_EQ(emergencyCardTexts(*tab), c.cards);
        // An ASSERT, because the banner is dereferenced just below when one is expected.
        ASSERT_EQ(tab->lockBanner() != nullptr, c.banner);
        if (c.banner) {
            bool said = false;
            for (QLabel* label : tab->lockBanner()->findChildren<QLabel*>())
                said = said || label->text() == s("Contact phone numbers are encrypted. Authenticate to view.");
            EXPECT_TRUE(said);
        }
        EXPECT_EQ(tab->addButton()->text(), s("Add emergency contact"));
    }
}

TEST_F(EmergencyContactsTabTest, CardButtonsCarryTheirTooltipsAndAreInTheCardsMenu)
{
    auto tab = makeTab();
    tab->showContacts({storedContact("1", "Ann", "Spouse", {})}, true);
    Card* card = tab->contactCards().at(0);
    EXPECT_EQ(card->findChild<QToolButton*>(s("editButton"))->toolTip(), s("Edit"));
    EXPECT_EQ(card->findChild<QToolButton*>(s("deleteButton"))->toolTip(), s("Delete"));
    ASSERT_TRUE(RowActions::of(card));
    QStringList menu;
    for (const RowAction& action : RowActions::of(card)->actions())
        menu.append(action.text);
    EXPECT_EQ(menu, (QStringList {s("Edit"), s("Delete")}));
    // StrongFocus accepts focus by Tab as well as by click, which a card needs to be opened from
    // the keyboard.
    EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);
}

TEST_F(EmergencyContactsTabTest, ACardOpensItsViewDialogByPointerOrKeyboard)
{
    answerDialogs([](AppDialog& dialog) { dialog.dismiss(); });
    auto tab = makeTab();
    tab->showContacts({storedContact("1", "Ann", "Spouse", {})}, true);
    Card* card = tab->contactCards().at(0);
    QTest::mouseClick(card, Qt::LeftButton);
    // A click gives the test no task to await, so it polls until the responder has noted the
    // title.
    ASSERT_TRUE(waitUntil([this] { return titles_.size() == 1; }));
    // The dismissed dialog's waiter resumes from the event loop.
    QCoreApplication::processEvents();
    QTest::keyClick(card, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return titles_.size() == 2; }));
    QCoreApplication::processEvents();
    // The card's own edit button goes straight to the edit dialog, without the view dialog in
    // between. The tab was shown unlocked, so no unlock comes first.
    card->findChild<QToolButton*>(s("editButton"))->click();
    ASSERT_TRUE(waitUntil([this] { return titles_.size() == 3; }));
    EXPECT_EQ(titles_, (QStringList {s("Ann"), s("Ann"), s("Edit Emergency Contact")}));
}

TEST_F(EmergencyContactsTabTest, TheViewDialogShowsOnlyTheRowsThatAreSet)
{
    const EmergencyContact full = storedContact("1", "Ann", "Spouse", {s("0123"), s("0456")}, s("UK"), s("ann@x.org"));
    const EmergencyContact bare = storedContact("2", "Bo", "Brother", {});
    // `contact` is a reference, so the contacts have to be declared before the table and outlive
    // it.
    struct Case {
        const char* what;
        const EmergencyContact& contact;
        bool unlocked;
        QStringList rows;
    };
    const Case cases[] = {
        {"unlocked", full, true,
            {s("Relationship: Spouse"), s("Country / timezone: UK"), s("Phone: 0123, 0456"), s("Email: ann@x.org")}},
        {"locked", full, false,
            {s("Relationship: Spouse"), s("Country / timezone: UK"), s("Phone: ••••• (unlock to view)"),
                s("Email: ann@x.org")}},
        {"nothing optional", bare, true, {s("Relationship: Brother")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built directly and never run, so the responder is not involved and the test has to
        // delete the dialog itself. The last argument is the set of unreadable values, empty here.
        AppDialog* dialog = buildEmergencyContactViewDialog(c.contact, c.unlocked, {});
        EXPECT_EQ(dialog->title(), c.contact.fullName);
        EXPECT_EQ(viewRows(*dialog), c.rows);
        if (!c.unlocked) {
            // The second label of the row is its value. The placeholder is marked as muted so that
            // it does not look like a real number.
            QLabel* value = dialog->findChild<QWidget*>(s("phoneRow"))->findChildren<QLabel*>().at(1);
            EXPECT_EQ(value->property("tone").toString(), s("muted"));
        }
        EXPECT_TRUE(dialog->findChild<QPushButton*>(s("closeButton")));
        EXPECT_EQ(dialog->findChild<QPushButton*>(s("editButton"))->text(), s("Edit"));
        delete dialog;
    }
}

// ---- editing ----

TEST_F(EmergencyContactsTabTest, EditWhileLockedAsksForTheUnlockFirst)
{
    const std::vector<EmergencyContact> contacts = {storedContact("1", "Ann", "Spouse", {s("0123")})};
    answerDialogs([](AppDialog& dialog) { press(dialog, "cancelButton"); });

    auto tab = makeTab();
    tab->showContacts(contacts, false);
    world_.unlockAnswer = false;
    // The await returns once the whole edit is over, so an empty title list here means that no
    // dialog was opened, not that one is still to come.
    await(tab->editContact(s("1")));
    EXPECT_EQ(world_.unlockCalls, 1);
    EXPECT_TRUE(titles_.isEmpty()) << "no dialog after a refused unlock";

    world_.unlockAnswer = true;
    await(tab->editContact(s("1")));
    EXPECT_EQ(world_.unlockCalls, 2);
    EXPECT_EQ(titles_, (QStringList {s("Edit Emergency Contact")}));

    // Unlocked, the dialog opens without asking.
    tab->showContacts(contacts, true);
    await(tab->editContact(s("1")));
    EXPECT_EQ(world_.unlockCalls, 2);
    // One dialog came from the accepted unlock and one from the unlocked tab; the refused attempt
    // added none.
    EXPECT_EQ(titles_.size(), 2);
    EXPECT_TRUE(world_.handed.empty()) << "Cancel changes nothing";
}

TEST_F(EmergencyContactsTabTest, EditKeepsIdPositionAndTheFieldsTheFormDoesNotShow)
{
    // The form has no field for alternateContact or timezone. Rebuilding the contact from the form
    // text alone would lose both, and the test would fail.
    EmergencyContact middle = storedContact("2", "Bo", "Brother", {s("0456"), s("0789")}, s("Spain"), s("bo@x.org"));
    middle.alternateContact = s("Ask at the front desk");
    middle.timezone = s("Europe/Madrid");
    const std::vector<EmergencyContact> contacts
        = {storedContact("1", "Ann", "Spouse", {}), middle, storedContact("3", "Cy", "Friend", {})};

    EmergencyContactFormText opened;
    answerDialogs([&opened](AppDialog& dialog) {
        opened = shownContact(dialog);
        // The phone text is split at commas, each part is trimmed and empty parts are dropped, so
        // "0111 , ,0222" becomes 0111 and 0222. An email of one space trims to nothing and is
        // saved as no value, not as an empty string.
        typeContact(dialog, {s("  Bob Jones "), s(" Brother "), s("0111 , ,0222"), s(" "), s("Portugal")});
        press(dialog, "confirmButton");
    });
    auto tab = makeTab();
    tab->showContacts(contacts, true);
    await(tab->editContact(s("2")));

    EXPECT_EQ(opened, (EmergencyContactFormText {s("Bo"), s("Brother"), s("0456, 0789"), s("bo@x.org"), s("Spain")}));
    ASSERT_EQ(world_.handed.size(), 1u);
    const std::vector<EmergencyContact>& list = world_.handed.back();
    ASSERT_EQ(list.size(), 3u);
    // The neighbours have to come back equal in every compared field and in their old places,
    // because an edit hands over the full list.
    EXPECT_EQ(list[0], contacts[0]);
    EXPECT_EQ(list[2], contacts[2]);
    // Starts from the stored contact and changes only what was typed, so the comparison also
    // covers the id and the two fields the form does not show.
    EmergencyContact expected = middle;
    expected.fullName = s("Bob Jones");
    expected.relationship = s("Brother");
    expected.phoneNumbers = {s("0111"), s("0222")};
    expected.email = std::nullopt;
    expected.country = s("Portugal");
    EXPECT_EQ(list[1], expected);
    // The tab shows the new list at once.
    EXPECT_EQ(emergencyCardTexts(*tab).at(1), s("2|Bob Jones|Brother · Portugal · 0111"));
}

TEST_F(EmergencyContactsTabTest, EditFromTheViewDialogOpensTheEditDialog)
{
    // The view dialog has the contact's name as its title, which is how one responder tells the
    // two dialogs apart.
    answerDialogs([](AppDialog& dialog) {
        if (dialog.title() == s("Ann"))
            press(dialog, "editButton");
        else
            press(dialog, "cancelButton");
    });
    auto tab = makeTab();
    tab->showContacts({storedContact("1", "Ann", "Spouse", {})}, false);
    world_.unlockAnswer = true;
    await(tab->viewContact(s("1")));
    EXPECT_EQ(titles_, (QStringList {s("Ann"), s("Edit Emergency Contact")}));
    // The tab is locked, yet the view dialog opens without asking. The single unlock belongs to
    // the step from viewing to editing.
    EXPECT_EQ(world_.unlockCalls, 1);

    // "Close" opens nothing more.
    titles_.clear();
    answerDialogs([](AppDialog& dialog) { press(dialog, "closeButton"); });
    await(tab->viewContact(s("1")));
    EXPECT_EQ(titles_, (QStringList {s("Ann")}));
}

// ---- adding and deleting ----

TEST_F(EmergencyContactsTabTest, AddNeedsNameAndRelationshipAsTypedAndKeepsAnEmptyPhoneList)
{
    // Counts the finished signal of the dialog. It stays 0 after the two refused attempts and
    // reaches 1 with the accepted one.
    int closed = 0;
    answerDialogs([&closed](AppDialog& dialog) {
        QObject::connect(&dialog, &QDialog::finished, [&closed] { ++closed; });
        typeContact(dialog, {s(""), s("Spouse"), s("0123"), {}, {}});
        press(dialog, "confirmButton");
        typeContact(dialog, {s("Ann"), s(""), s("0123"), {}, {}});
        press(dialog, "confirmButton");
        EXPECT_EQ(closed, 0) << "Add without a name or a relationship stays open";
        // Only the name and the relationship are required. The phone text " , " holds no number
        // and gives an empty list, the name and email are trimmed, and the empty country is saved
        // as no value.
        typeContact(dialog, {s(" Ann "), s("Spouse"), s(" , "), s(" ann@x.org "), s("")});
        press(dialog, "confirmButton");
    });
    auto tab = makeTab();
    tab->showContacts({storedContact("1", "Bo", "Brother", {s("0456")})}, true);
    await(tab->addContact());

    EXPECT_EQ(titles_, (QStringList {s("Add Emergency Contact")}));
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(world_.handed.size(), 1u);
    const std::vector<EmergencyContact>& list = world_.handed.back();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], storedContact("1760000000000", "Ann", "Spouse", {}, std::nullopt, s("ann@x.org")));
    EXPECT_EQ(emergencyCardTexts(*tab).at(1), s("2|Ann|Spouse")) << "no phone part";
}

TEST_F(EmergencyContactsTabTest, TwoAddsInOneMillisecondGetTwoIds)
{
    int added = 0;
    answerDialogs([&added](AppDialog& dialog) {
        typeContact(dialog, {s("Person ") + QString::number(++added), s("Friend"), {}, {}, {}});
        press(dialog, "confirmButton");
    });
    auto tab = makeTab();
    tab->showContacts({}, true);
    await(tab->addContact());
    ASSERT_EQ(world_.handed.size(), 1u);
    // The screen shows what it stored; the clock has not moved.
    tab->showContacts(world_.handed.back(), true);
    // The id for the current millisecond is now taken by the first contact, so the second gets the
    // next one up, ending in 001.
    await(tab->addContact());
    ASSERT_EQ(world_.handed.size(), 2u);
    const std::vector<EmergencyContact>& list = world_.handed.back();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, s("1760000000000"));
    EXPECT_EQ(list[1].id, s("1760000000001"));

    EXPECT_EQ(newTravellerRecordId({}), s("1760000000000"));
    // Counts up from the clock until an id is free: the ones ending in 000 and 001 are taken, so
    // 002 is the answer. An id that is not a number, such as "x", does no harm.
    EXPECT_EQ(newTravellerRecordId({s("1760000000000"), s("1760000000001"), s("x")}), s("1760000000002"));
}

TEST_F(EmergencyContactsTabTest, DeletingTheOnlyContactHandsBackAnEmptyList)
{
    auto tab = makeTab();
    tab->showContacts({storedContact("1", "Ann", "Spouse", {s("0123")})}, false);
    // The new list arrives within click() itself: nothing is awaited, and no responder is set to
    // answer a confirmation.
    tab->contactCards().at(0)->findChild<QToolButton*>(s("deleteButton"))->click();
    ASSERT_EQ(world_.handed.size(), 1u);
    EXPECT_TRUE(world_.handed.back().empty());
    EXPECT_TRUE(tab->contactCards().isEmpty());
    EXPECT_EQ(world_.unlockCalls, 0) << "deleting needs no unlock";
}

// ---- suggestions ----

TEST(EmergencyContactSuggestions, OnlyLinkedFamilyOfTheRightKindInTheBooksOrder)
{
    struct Case {
        const char* name;
        std::optional<Relationship> relationship;
        std::optional<QString> linkedUid;
        bool suggested;
        const char* chip;
    };
    // The names are deliberately not in alphabetical order, so sorting the suggestions would fail
    // the test. A spouse, civil partner, partner or child is kept, but only with a link that is
    // not empty; parents and siblings are left out even when linked.
    const Case cases[] = {
        {"Zoe", Relationship::spouse, s("u1"), true, "Zoe · Spouse"},
        {"yan", Relationship::civilPartner, s("u2"), true, "yan · Civil Partner"},
        {"Xi", Relationship::partner, s("u3"), true, "Xi · Partner"},
        {"", Relationship::child, s("u4"), true, " · Child"},
        {"Pa", Relationship::parent, s("u5"), false, ""},
        {"Sib", Relationship::sibling, s("u6"), false, ""},
        {"Unlinked", Relationship::spouse, std::nullopt, false, ""},
        {"Blank link", Relationship::spouse, s(""), false, ""},
        {"No relationship", std::nullopt, s("u7"), false, ""},
    };
    std::vector<Contact> book;
    QStringList expected;
    QStringList chips;
    for (const Case& c : cases) {
        book.push_back(bookEntry(c.name, c.relationship, c.linkedUid));
        if (c.suggested) {
            expected.append(s(c.name));
            chips.append(s(c.chip));
        }
    }
    QStringList got;
    QStringList gotChips;
    QStringList letters;
    for (const Contact& contact : emergencyContactSuggestions(book)) {
        got.append(contact.displayName);
        gotChips.append(emergencySuggestionChipLabel(contact));
        letters.append(emergencySuggestionChipLetter(contact));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gotChips, chips);
    // The letter is the upper-case initial, so "yan" gives Y. An empty name has no initial and
    // gives a question mark, while its chip label just starts with the separator.
    EXPECT_EQ(letters, (QStringList {s("Z"), s("Y"), s("X"), s("?")}));
}

TEST(EmergencyContactSuggestions, TheNumberFallsBackToWhatsAppThenTheLinkedAccount)
{
    // Each number has a different text, so the result shows which source it came from. This
    // account has both, which proves that its phone is preferred to its WhatsApp number.
    User withPhone;
    withPhone.phoneNumber = s("0700 user");
    withPhone.whatsappNumber = s("0700 user wa");
    User withWhatsApp;
    withWhatsApp.whatsappNumber = s("0800 user wa");
    struct Case {
        const char* what;
        std::optional<QString> phone;
        std::optional<QString> whatsapp;
        std::optional<User> user;
        bool userFails;
        const char* number;
        bool userRead;
    };
    // The order is own phone, own WhatsApp, the account's phone, then the account's WhatsApp. An
    // empty string counts as missing, so "empty own numbers" still moves on to the account.
    // Without an account, or when reading it fails, the phone field is left empty and the rest of
    // the form is still filled.
    const Case cases[] = {
        {"own phone", s("0123"), s("0456"), withPhone, false, "0123", false},
        {"own WhatsApp", std::nullopt, s("0456"), withPhone, false, "0456", false},
        {"empty own numbers", s(""), s(""), withPhone, false, "0700 user", true},
        {"account's phone", std::nullopt, std::nullopt, withPhone, false, "0700 user", true},
        {"account's WhatsApp", std::nullopt, std::nullopt, withWhatsApp, false, "0800 user wa", true},
        {"no account", std::nullopt, std::nullopt, std::nullopt, false, "", true},
        {"account read fails", std::nullopt, std::nullopt, withPhone, true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Contact contact = bookEntry("Zoe", Relationship::spouse, s("u1"));
        contact.phoneNumber = c.phone;
        contact.whatsappNumber = c.whatsapp;
        contact.email = s("zoe@x.org");
        contact.timeZone = s("Europe/London");
        QStringList reads;
        EmergencyContactSources sources;
        sources.linkedUser = [&reads, &c](QString uid) -> QCoro::Task<std::optional<User>> {
            reads.append(uid);
            if (c.userFails)
                throw std::runtime_error("unavailable");
            std::optional<User> user = c.user;
            co_return user;
        };
        const EmergencyContactFormText text = await(emergencySuggestionFormText(contact, sources));
        // The contact's time zone goes into the form's country field, which also serves as the
        // time zone in the view dialog's caption.
        EXPECT_EQ(text,
            (EmergencyContactFormText {s("Zoe"), s("Spouse"), s(c.number), s("zoe@x.org"), s("Europe/London")}));
        // The account is read only when neither own number can be used, which saves a remote read
        // for contacts that have one.
        EXPECT_EQ(reads, c.userRead ? QStringList {s("u1")} : QStringList {});
    }
}

TEST(EmergencyContactSuggestions, ALinkedAccountThatAnswersLateOrFailsGivesNoUser)
{
    User ann;
    ann.id = s("u1");
    ann.phoneNumber = s("0123");
    // Shared, because the slow fetch finishes after the call that started it has already returned.
    auto lateAnswered = std::make_shared<bool>(false);
    const EmergencyUsersFetch slow = [lateAnswered](QStringList) -> QCoro::Task<std::vector<User>> {
        PendingResult<std::vector<User>> later;
        // Answers after 150 ms against a limit of 30 ms, so the caller has given up well before.
        // The timer holds a copy of `later`, and resolving that copy wakes the wait below.
        QTimer::singleShot(150, [later]() mutable { later.resolve(std::vector<User> {}); });
        static_cast<void>(co_await later.wait());
        *lateAnswered = true;
        co_return std::vector<User> {};
    };
    const EmergencyUsersFetch failing = [](QStringList) -> QCoro::Task<std::vector<User>> {
        throw std::runtime_error("unavailable");
        // Never reached, but a co_return is what makes this lambda a coroutine. Without it the
        // exception would leave the call itself instead of the awaited task.
        co_return std::vector<User> {};
    };
    const EmergencyUsersFetch nobody = [](QStringList) -> QCoro::Task<std::vector<User>> { co_return std::vector<User> {}; };
    const EmergencyUsersFetch found = [ann](QStringList uids) -> QCoro::Task<std::vector<User>> {
        std::vector<User> users;
        // Answers only a request for exactly this one uid, so a fetch with a wrong or longer list
        // would give no user and fail below.
        if (uids == QStringList {s("u1")})
            users.push_back(ann);
        co_return users;
    };
    const std::chrono::milliseconds limit(30);
    // Too late, failed and not found all end in the same empty optional, so a caller needs no
    // error handling of its own.
    EXPECT_FALSE(await(emergencyLinkedUserWithin(slow, s("u1"), limit)));
    EXPECT_FALSE(await(emergencyLinkedUserWithin(failing, s("u1"), limit)));
    EXPECT_FALSE(await(emergencyLinkedUserWithin(nobody, s("u1"), limit)));
    const std::optional<User> user = await(emergencyLinkedUserWithin(found, s("u1"), limit));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->phoneNumber, s("0123"));
    // The late answer arrives and is dropped without harm.
    EXPECT_TRUE(waitUntil([lateAnswered] { return *lateAnswered; }));
}

TEST_F(EmergencyContactsTabTest, TheAddDialogOffersTheSuggestionsAndAChipFillsTheForm)
{
    Contact zoe = bookEntry("zoe", Relationship::spouse, s("u1"));
    zoe.email = s("zoe@x.org");
    // The parent comes first in the book but is not suggested, so index 0 below has to mean the
    // first suggestion, zoe, and not the first book entry.
    world_.book = {bookEntry("Pa", Relationship::parent, s("u9")), zoe};
    User account;
    account.phoneNumber = s("0700");
    world_.users[s("u1")] = account;

    QStringList chips;
    bool heading = false;
    answerDialogs([&](AppDialog& dialog) {
        heading = dialog.findChild<QLabel*>(s("suggestionsHeading")) != nullptr;
        for (QAbstractButton* chip : dialog.findChildren<QAbstractButton*>(s("suggestionChip")))
            chips.append(chip->accessibleName());
        auto* form = dialog.findChild<EmergencyContactForm*>();
        ASSERT_TRUE(form);
        // Choosing a chip is asynchronous: zoe has no number of her own, so her account is read
        // first. Confirming before that ended would save her without the number 0700.
        await(form->chooseSuggestion(0));
        press(dialog, "confirmButton");
    });
    auto tab = makeTab();
    tab->showContacts({}, true);
    await(tab->addContact());

    EXPECT_TRUE(heading);
    EXPECT_EQ(chips, (QStringList {s("zoe · Spouse")}));
    // Just one read, for the chosen person. Offering the chips reads no account.
    EXPECT_EQ(world_.userReads, (QStringList {s("u1")}));
    ASSERT_EQ(world_.handed.size(), 1u);
    EXPECT_EQ(world_.handed.back().at(0),
        storedContact("1760000000000", "zoe", "Spouse", {s("0700")}, std::nullopt, s("zoe@x.org")));
}

TEST_F(EmergencyContactsTabTest, AContactBookThatCannotBeReadLeavesTheDialogWithoutSuggestions)
{
    // This contact would be suggested if the book could be read, so a missing heading can only
    // come from the failure.
    world_.book = {bookEntry("Zoe", Relationship::spouse, s("u1"))};
    world_.bookFails = true;
    // Starts as true, so the check below also fails if the responder never ran.
    bool heading = true;
    answerDialogs([&heading](AppDialog& dialog) {
        heading = dialog.findChild<QLabel*>(s("suggestionsHeading")) != nullptr;
        press(dialog, "cancelButton");
    });
    auto tab = makeTab();
    await(tab->addContact());
    EXPECT_EQ(titles_, (QStringList {s("Add Emergency Contact")}));
    EXPECT_FALSE(heading);
    EXPECT_TRUE(world_.handed.empty());
}

// ---- numbers this computer cannot read ----

TEST_F(EmergencyContactsTabTest, AnUnreadableNumberShowsCouldNotDecryptAndSurvivesAnEdit)
{
    // The read left "" where the second number could not be decrypted.
    EmergencyContact ann = storedContact("1", "Ann", "Spouse", {s(""), s("0456")});
    // The key holds the contact's id and the index of the number, here contact 1 and index 0, and
    // the value is the text as stored. The empty first entry is thus an unreadable number and not
    // a blank one.
    const UnreadableValues unreadable = {{s("emergencyContacts.1.phoneNumbers.0"), s("v2:stored-cipher")}};

    auto tab = makeTab();
    tab->showContacts({ann}, true, unreadable);
    // The card speaks for the first number only, so it reports the failure even though the second
    // number is readable. The view dialog lists both.
    EXPECT_EQ(emergencyCardTexts(*tab), (QStringList {s("1|Ann|Spouse · Could not decrypt")}));
    AppDialog* view = buildEmergencyContactViewDialog(ann, true, unreadable);
    EXPECT_EQ(viewRows(*view), (QStringList {s("Relationship: Spouse"), s("Phone: Could not decrypt, 0456")}));
    delete view;

    // An edit of another field keeps the list as stored.
    bool noted = false;
    EmergencyContactFormText opened;
    answerDialogs([&](AppDialog& dialog) {
        opened = shownContact(dialog);
        // isHidden() tells whether the label itself was hidden. isVisible() would also depend on
        // the dialog being on screen.
        noted = !dialog.findChild<QLabel*>(s("unreadablePhoneNote"))->isHidden();
        // Only the name is touched. The phone field keeps its opening text, 0456, which leaves out
        // the unreadable number.
        contactField(dialog, "fullNameField")->setText(s("Ann Smith"));
        press(dialog, "confirmButton");
    });
    await(tab->editContact(s("1")));
    EXPECT_EQ(opened.phoneNumbers, s("0456"));
    EXPECT_TRUE(noted);
    ASSERT_EQ(world_.handed.size(), 1u);
    // The empty entry has to stay at index 0. Saving just the visible 0456 would move it there,
    // under the key that belongs to the unreadable number.
    EXPECT_EQ(world_.handed.back().at(0).phoneNumbers, (QStringList {s(""), s("0456")}));
    EXPECT_EQ(world_.handed.back().at(0).fullName, s("Ann Smith"));
}

TEST(EmergencyContactEditRules, ChangedNumbersKeepEveryUnreadableOneAtItsPlace)
{
    struct Case {
        const char* what;
        QStringList stored;
        QList<int> unreadableAt;
        const char* typed;
        QStringList saved;
    };
    // Unreadable numbers keep their index, and typed ones fill the other places in order, with any
    // surplus at the end. In "between two", indexes 0 and 2 are held, so 0999 goes to 1 and 0888
    // to 3, giving "", 0999, "", 0888. A cleared number after the last unreadable one leaves no
    // empty place behind.
    const Case cases[] = {
        {"as shown", {s(""), s("0456")}, {0}, "0456", {s(""), s("0456")}},
        {"one replaced", {s(""), s("0456")}, {0}, "0999", {s(""), s("0999")}},
        {"one added", {s(""), s("0456")}, {0}, "0456, 0777", {s(""), s("0456"), s("0777")}},
        {"cleared, unreadable first", {s(""), s("0456")}, {0}, "", {s("")}},
        // Clearing the number in front of an unreadable one leaves an empty
        // place, so that the unreadable one stays where its stored text is.
        {"cleared, unreadable last", {s("0123"), s("")}, {1}, "", {s(""), s("")}},
        {"between two", {s(""), s("0456"), s("")}, {0, 2}, "0999, 0888", {s(""), s("0999"), s(""), s("0888")}},
        {"nothing unreadable", {s("0123")}, {}, "0999 ,, 0888", {s("0999"), s("0888")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmergencyContact contact = storedContact("7", "Ann", "Spouse", c.stored);
        UnreadableValues unreadable;
        for (int i : c.unreadableAt)
            unreadable.insert(emergencyContactPhoneKey(s("7"), i), s("stored"));
        // Starts from the text the form would open with and replaces only the phones, as a user
        // changing that one field would.
        EmergencyContactFormText text = emergencyContactFormTextOf(contact, unreadable);
        text.phoneNumbers = s(c.typed);
        const EmergencyContact edited = editedEmergencyContact(contact, text, unreadable);
        EXPECT_EQ(edited.phoneNumbers, c.saved);
        // The same keys have to find the same places after the edit. In "cleared, unreadable last"
        // both entries are empty, yet only index 1 has a key, so index 0 is not reported as
        // unreadable.
        EXPECT_EQ(emergencyContactUnreadablePhones(edited, unreadable), c.unreadableAt);
    }
}

} // namespace emergency_contacts_tab_test
