/*
 * Exercises the contact form against the fixture's document store, first through ContactFormState
 * alone and then through the real sheet widget. A typical test stores a contact, builds a state
 * from the stored copy, edits its inputs, runs the save and reads the document back. The path a
 * change takes is therefore inputs, save, repository, stored map, and for a contact linked to Bob
 * also his requests, his notifications and the mail collection. Alice stays signed in throughout,
 * because the paths under test are hers.
 */
#include "app/features/contacts/sheets/contact_form_sheet.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/collapsible_card.h"
#include "tests/support/app_fixture.h"
#include "tests/support/wheel_support.h"
#include "tests/support/widget_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Alice edits her own book; Bob is a second account she may be linked to.
class ContactFormTest : public AppFixture {
protected:
    // The order matters: signing up also signs in, so Bob is created first and signed out, which
    // leaves Alice as the current user for every test. Her profile is then written with a display
    // name, the one the request notice is later expected to quote.
    void SetUp() override
    {
        AppFixture::SetUp();
        bob_ = signUp(u"bob@example.com"_s).uid;
        signOut();
        alice_ = signUp(u"alice@example.com"_s).uid;
        put(u"users/"_s + alice_, Map {{u"email"_s, u"alice@example.com"_s}, {u"displayName"_s, u"Alice Adams"_s}});
    }

    QString contactPath(const QString& id) const { return u"users/%1/contacts/%2"_s.arg(alice_, id); }
    Contact stored(const QString& id) { return Contact::fromJson(read(contactPath(id)), id); }
    // Writes the contact under a freshly generated document id and hands that id back, since the
    // Contact passed in does not learn it. Pass the id to stored() to get a copy that knows where
    // it lives, which is what an editing state needs.
    QString add(const Contact& c)
    {
        const docstore::DocumentReference ref = store().collection(u"users/%1/contacts"_s.arg(alice_)).doc();
        await(ref.set(c.toJson()));
        return ref.id();
    }
    // Runs the save to its end; true when the sheet asked to close.
    bool save(ContactFormState& state)
    {
        // The spy has to be connected before save() starts, or a close request emitted during the
        // save would be missed. Comparing with exactly one also makes a sheet that asks to close
        // twice count as a failure.
        QSignalSpy closed(&state, &ContactFormState::closeRequested);
        await(state.save());
        return closed.count() == 1;
    }
    std::vector<docstore::DocumentSnapshot> docsOf(const QString& path) { return await(store().collection(path).get()).docs(); }

    QString alice_;
    QString bob_;
    ContactRepository repository_;
};

// Fills the fields the form edits together with two it must leave alone, archived and
// contactStatus. The nullopt passed as second argument is the linked account's uid, so this
// contact is unlinked. The work address has only a first line and a city, which lets a test tell
// an absent component from an emptied one.
Contact fullContact()
{
    Contact c(u"Carol Jones"_s, std::nullopt, u"carol@example.org"_s);
    c.phoneNumber = u"01632 960000"_s;
    c.whatsappNumber = u"+447700900000"_s;
    c.homeAddress = PostalAddress(u"1 High St"_s, u"Flat 2"_s, u"Leeds"_s, u"West Yorkshire"_s, u"LS1 1AA"_s, u"UK"_s);
    c.workAddress = PostalAddress(u"9 Mill Rd"_s, std::nullopt, u"York"_s);
    c.birthdayDay = 7;
    c.birthdayMonth = 3;
    c.company = u"Acme"_s;
    c.relationship = Relationship::friend_;
    c.preferredContactMethod = PreferredContactMethod::phone;
    c.notes = u"Met at the fair"_s;
    c.archived = true;
    c.contactStatus = ContactRequestStatus::accepted;
    return c;
}

} // namespace

TEST_F(ContactFormTest, emptiedFieldsAreRemovedAndWhatTheFormDoesNotOwnStays)
{
    const QString id = add(fullContact());
    ContactFormState state(repository_, stored(id));
    ASSERT_FALSE(state.isLinked());
    EXPECT_EQ(state.title(), u"Edit Contact"_s);
    EXPECT_EQ(state.inputs().birthdayMonth, u"3"_s) << "numbers are shown as typed decimals";

    // This is a reference into the state, so each assignment below edits what save() will read.
    // Inputs that are not assigned keep the text they were given from the stored contact.
    ContactFormInputs& in = state.inputs();
    in.displayName = u"   "_s;
    in.email = u"  Carol.J@Example.org "_s;
    in.phoneNumber = u"  "_s;
    // A wholly blank address must drop the homeAddress key itself, not leave an empty map behind.
    // The work address changes in one component only, so its city has to survive the save.
    in.homeAddress = AddressInputs();
    in.workAddress.line1 = u"  10 Mill Rd "_s;
    in.notes.clear();
    state.setRelationship(std::nullopt);
    state.setPreferredContactMethod(std::nullopt);
    ASSERT_TRUE(save(state));

    // The raw map is read here because the point is whether a key exists at all, which a parsed
    // Contact does not show directly.
    const Map doc = read(contactPath(id));
    EXPECT_EQ(doc.at(u"displayName"_s).toString(), u"Carol.J@Example.org"_s) << "the trimmed e-mail stands in for no name";
    EXPECT_EQ(doc.at(u"emailNormalised"_s).toString(), u"carol.j@example.org"_s);
    for (const char* gone : {"phoneNumber", "homeAddress", "notes", "relationship", "preferredContactMethod"})
        EXPECT_FALSE(doc.contains(QString::fromLatin1(gone))) << gone;
    const Contact after = stored(id);
    ASSERT_TRUE(after.workAddress);
    EXPECT_EQ(after.workAddress->line1, u"10 Mill Rd"_s);
    EXPECT_EQ(after.workAddress->city, u"York"_s);
    EXPECT_FALSE(doc.at(u"workAddress"_s).toMap().contains(u"line2"_s)) << "an empty component is left out";
    EXPECT_EQ(after.whatsappNumber, u"+447700900000"_s) << "untouched inputs are written back as they were";
    EXPECT_TRUE(after.archived) << "the archive state is not the form's";
    EXPECT_EQ(after.contactStatus, ContactRequestStatus::accepted);

    // Emptying the e-mail removes it and leaves an empty normalised form.
    ContactFormState again(repository_, after);
    again.inputs().email.clear();
    // The first save put the e-mail text into displayName, so a real name is set along with the
    // removal of the e-mail.
    again.inputs().displayName = u"Carol"_s;
    ASSERT_TRUE(save(again));
    const Map second = read(contactPath(id));
    EXPECT_FALSE(second.contains(u"email"_s));
    EXPECT_EQ(second.at(u"emailNormalised"_s).toString(), QString());
}

TEST_F(ContactFormTest, withoutANameOrAnEmailNothingIsWrittenAndTheSheetStaysOpen)
{
    const QString id = add(Contact(u"Dan"_s));
    ContactFormState state(repository_, stored(id));
    QSignalSpy messages(&state, &ContactFormState::message);
    // The stored contact has no e-mail either, so a name of spaces leaves nothing to identify it
    // by and the save must be refused.
    state.inputs().displayName = u"  "_s;
    // This valid edit is the witness: if the refused save wrote anything, the phone number would
    // turn up in the stored contact at the end of the test.
    state.inputs().phoneNumber = u"0123"_s;
    EXPECT_FALSE(save(state));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), u"Please enter a name or email."_s);
    EXPECT_FALSE(state.isSaving()) << "Save is usable again";
    EXPECT_FALSE(stored(id).phoneNumber);
}

TEST_F(ContactFormTest, aBirthdayTheCalendarLacksIsRefusedAndOtherTextIsNoValue)
{
    // One birthday as typed, with an empty string for a field left blank. The refusal is the full
    // text the user would see.
    struct Case {
        const char* day;
        const char* month;
        const char* year;
        const char* refusal; // null: saved
    };
    // The month decides which check applies. Day 0 with month 5 is measured against May and names
    // it, while day 32 without a month can only fail the general range of 1 to 31. A year matters
    // only for 29 February: 2024 accepts it, 2023 refuses it, and no year accepts it.
    const Case cases[] = {
        {"7", "12", "", nullptr},
        {"3rd", "12", "", nullptr}, // not a whole number: no day
        {"29", "2", "", nullptr}, // no year: a leap day is a birthday too
        {"29", "2", "2024", nullptr},
        {"29", "2", "2023", "February has no day 29."},
        {"31", "4", "", "April has no day 31."},
        {"0", "5", "", "May has no day 0."},
        {"1", "13", "", "The birthday month must be a number from 1 to 12."},
        {"", "0", "", "The birthday month must be a number from 1 to 12."},
        {"32", "", "", "The birthday day must be a number from 1 to 31."},
    };
    for (const Case& c : cases) {
        const QString day = QString::fromLatin1(c.day);
        const QString month = QString::fromLatin1(c.month);
        const QString year = QString::fromLatin1(c.year);
        const std::optional<QString> problem = ContactFormState::birthdayProblem(day, month, year);
        // Qt treats a null QString and an empty one as equal, so a result without a problem
        // matches a row whose refusal is null.
        EXPECT_EQ(problem.value_or(QString()), QString::fromUtf8(c.refusal ? c.refusal : ""))
            << c.day << "/" << c.month << "/" << c.year;
    }

    // A refused month is never stored; an accepted odd day is stored as none.
    const QString id = add(Contact(u"Eve"_s));
    // The table above only tests the rule; this part shows that save() obeys it. Day 1 is fine and
    // month 13 is not, so the whole save is refused with a single message.
    ContactFormState refused(repository_, stored(id));
    QSignalSpy messages(&refused, &ContactFormState::message);
    refused.inputs().birthdayDay = u"1"_s;
    refused.inputs().birthdayMonth = u"13"_s;
    EXPECT_FALSE(save(refused));
    EXPECT_EQ(messages.count(), 1);
    EXPECT_FALSE(read(contactPath(id)).contains(u"birthdayMonth"_s));

    // The refused save wrote nothing, so the same contact can be loaded again as a clean start.
    ContactFormState accepted(repository_, stored(id));
    // The day does not parse and becomes no value, while the padded month is trimmed to 12. The
    // result is a contact with a birthday month but no day, which the form allows.
    accepted.inputs().birthdayDay = u"3rd"_s;
    accepted.inputs().birthdayMonth = u" 12 "_s;
    ASSERT_TRUE(save(accepted));
    EXPECT_FALSE(stored(id).birthdayDay);
    EXPECT_EQ(stored(id).birthdayMonth, 12);
}

TEST_F(ContactFormTest, tagsHandlesAndChannelSwitchesChangeOnlyTheWorkingLists)
{
    // This contact is never stored and save() is never called, so the checks below see only the
    // lists held by the state.
    ContactFormState state(repository_, Contact(u"Finn"_s));
    // Tags are trimmed before they are compared, which is why the plain spelling on the next line
    // already counts as a duplicate.
    EXPECT_TRUE(state.addTag(u"  Neighbour "_s));
    EXPECT_FALSE(state.addTag(u"Neighbour"_s)) << "the same tag adds nothing";
    EXPECT_TRUE(state.addTag(u"neighbour"_s)) << "another letter case is another tag";
    EXPECT_EQ(state.tags(), QStringList({u"Neighbour"_s, u"neighbour"_s}));
    state.removeTag(u"neighbour"_s);
    EXPECT_EQ(state.tags(), QStringList({u"Neighbour"_s}));

    EXPECT_FALSE(state.addSocialHandle(SocialPlatform::instagram, u"   "_s));
    // The blank handle before this one was rejected and left no entry, so this handle is the first
    // in the list.
    EXPECT_TRUE(state.addSocialHandle(SocialPlatform::instagram, u" @finn "_s));
    EXPECT_EQ(state.socialHandles().front().handle, u"@finn"_s) << "kept as typed, trimmed";

    // Handles, unlike tags, may repeat. The list becomes same, same, last, and removing index 1
    // must leave same, last. A removal that matched on the text and took out each equal entry
    // would leave only last.
    for (const QString& h : {u"same"_s, u"same"_s, u"last"_s})
        state.addMessagingHandle(MessagingPlatform::signal, h);
    state.removeMessagingHandleAt(1);
    ASSERT_EQ(state.messagingHandles().size(), 2u);
    EXPECT_EQ(state.messagingHandles()[0].handle, u"same"_s);
    EXPECT_EQ(state.messagingHandles()[1].handle, u"last"_s);

    state.setAllChannels(true);
    EXPECT_EQ(state.doNotContact(), DoNotContactFlags(true, true, true, true, true, true));
    state.setAllChannels(false);
    EXPECT_EQ(state.doNotContact(), DoNotContactFlags());
    state.setChannel(ContactChannel::whatsapp, true);
    // The six flags are positional and the fourth is WhatsApp. The switch is set after everything
    // was cleared, so a single true in that place proves that no other channel moved with it.
    EXPECT_EQ(state.doNotContact(), DoNotContactFlags(false, false, false, true, false, false));
}

TEST_F(ContactFormTest, aChangedRelationshipSupersedesTheOlderRequestWithOneNoticeAndOneMail)
{
    // Passing Bob's uid as the second argument is what links the contact, and only a linked
    // contact has somebody to send a relationship request to.
    Contact linked(u"Bob"_s, bob_, u"bob@example.com"_s);
    const QString id = add(linked);
    const QString requests = u"users/%1/relationshipRequests"_s.arg(bob_);
    // Plants a pending request from Alice in Bob's collection. It carries the same requester and
    // the same contact id as the save below, so that save has an older request to replace.
    put(requests + u"/older"_s, Map {{u"requesterId"_s, alice_}, {u"requesterName"_s, u"Alice Adams"_s},
                                    {u"requesterContactId"_s, id}, {u"relationship"_s, u"friend"_s},
                                    {u"status"_s, u"pending"_s}});

    ContactFormState first(repository_, stored(id));
    ASSERT_TRUE(first.isLinked());
    EXPECT_EQ(first.title(), u"Linked Contact"_s);
    // The contact itself has no relationship stored yet, even though the older request says
    // friend, so sibling counts as a change and starts a new request.
    first.setRelationship(Relationship::sibling);
    ASSERT_TRUE(save(first));

    EXPECT_EQ(read(requests + u"/older"_s).at(u"status"_s).toString(), u"superseded"_s);
    const Contact afterFirst = stored(id);
    EXPECT_EQ(afterFirst.relationship, Relationship::sibling);
    EXPECT_EQ(afterFirst.relationshipRequestStatus, u"pending"_s);
    // The older request is already superseded at this point, so exactly one pending document
    // should remain. Its id is kept to check that the notice points at this request and not at the
    // replaced one.
    QString pendingId;
    int pending = 0;
    for (const docstore::DocumentSnapshot& doc : docsOf(requests)) {
        if (doc.data().at(u"status"_s).toString() == u"pending"_s) {
            ++pending;
            pendingId = doc.id();
            EXPECT_EQ(doc.data().at(u"relationship"_s).toString(), u"sibling"_s);
            EXPECT_EQ(doc.data().at(u"requesterContactId"_s).toString(), id);
        }
    }
    EXPECT_EQ(pending, 1);
    // Notices and mails are counted as whole collections. A save that sent one for the superseded
    // request as well would show up as a second document.
    const auto notices = docsOf(u"users/%1/notifications"_s.arg(bob_));
    ASSERT_EQ(notices.size(), 1u);
    const Map notice = notices.front().data();
    EXPECT_EQ(notice.at(u"type"_s).toString(), u"relationship_request"_s);
    EXPECT_EQ(notice.at(u"body"_s).toString(), u"Alice Adams has set their relationship with you as Sibling."_s);
    EXPECT_EQ(notice.at(u"data"_s).toMap().at(u"requestId"_s).toString(), pendingId);
    const auto mails = docsOf(u"mail"_s);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(strings(mails.front().data().at(u"to"_s)), QStringList {u"bob@example.com"_s});

    // A second change leaves one pending request, for the newer value.
    ContactFormState second(repository_, afterFirst);
    // The state starts from sibling, so partner is a further change. The sibling request must now
    // give way in its turn, leaving partner as the one pending value, and the notices and mails
    // each go from one to two.
    second.setRelationship(Relationship::partner);
    ASSERT_TRUE(save(second));
    QStringList stillPending;
    for (const docstore::DocumentSnapshot& doc : docsOf(requests)) {
        if (doc.data().at(u"status"_s).toString() == u"pending"_s)
            stillPending << doc.data().at(u"relationship"_s).toString();
    }
    EXPECT_EQ(stillPending, QStringList {u"partner"_s});
    EXPECT_EQ(docsOf(u"users/%1/notifications"_s.arg(bob_)).size(), 2u);
    EXPECT_EQ(docsOf(u"mail"_s).size(), 2u);

    // Unchanged (still pending) or cleared: nothing is sent.
    ContactFormState unchanged(repository_, stored(id));
    // Blank notes let this save run to its end with the relationship still partner and its request
    // still pending. Saving again must not send again, so the counts checked at the end stay at
    // two.
    unchanged.inputs().notes = u"  "_s;
    ASSERT_TRUE(save(unchanged));
    ContactFormState cleared(repository_, stored(id));
    // Clearing the relationship has to remove the request status with it, or the contact would
    // keep a pending mark for a relationship it no longer has.
    cleared.setRelationship(std::nullopt);
    ASSERT_TRUE(save(cleared));
    const Map doc = read(contactPath(id));
    EXPECT_FALSE(doc.contains(u"relationship"_s));
    EXPECT_FALSE(doc.contains(u"relationshipRequestStatus"_s));
    EXPECT_EQ(docsOf(u"users/%1/notifications"_s.arg(bob_)).size(), 2u);
    EXPECT_EQ(docsOf(u"mail"_s).size(), 2u);
}

TEST_F(ContactFormTest, aRequestThatCannotBeSentLeavesNoPendingRelationship)
{
    const QString id = add(Contact(u"Bob"_s, bob_));
    ContactFormState state(repository_, stored(id));
    QSignalSpy messages(&state, &ContactFormState::message);
    state.setRelationship(Relationship::child);
    state.addTag(u"School"_s);
    // Reads fail only while save() runs. They must work again before the checks, because stored()
    // and docsOf() read from the same store and would fail too.
    setReadsFail(true);
    EXPECT_FALSE(save(state));
    setReadsFail(false);
    ASSERT_EQ(messages.count(), 1);
    // Only the start of the message is compared, since the rest depends on the error that was
    // raised.
    EXPECT_TRUE(messages.at(0).at(0).toString().startsWith(u"Error saving contact: "_s));
    // The new relationship must not have been left on the contact when its request could not be
    // sent. Otherwise Alice would see a pending status for something Bob never received.
    const Contact after = stored(id);
    EXPECT_FALSE(after.relationship);
    EXPECT_FALSE(after.relationshipRequestStatus);
    EXPECT_TRUE(docsOf(u"users/%1/relationshipRequests"_s.arg(bob_)).empty());
    EXPECT_FALSE(state.isSaving());
}

TEST_F(ContactFormTest, theLinkedCardShowsOnlyWhatTheOtherUserSharesWithTheViewer)
{
    // The first group of fields sets up Bob's profile and the second states what Alice should see.
    // The sharing mode and the exclusion decide whether she sees the full profile; the phone flag
    // hides a single line within it.
    struct Case {
        const char* name;
        const char* sharing;
        bool excludeViewer;
        bool phoneVisible;
        bool full;
        QStringList lines;
        bool photo;
    };
    // The second row keeps the full view and loses only the phone line. The last row has the phone
    // flag on and still shows nothing, because minimal sharing outranks the flags of single
    // fields.
    const Case cases[] = {
        {"public, every flag on", "public", false, true, true,
            {u"07700 900111"_s, u"+447700900111"_s, u"Instagram: @bob"_s}, true},
        {"public, phone hidden", "public", false, false, true, {u"+447700900111"_s, u"Instagram: @bob"_s}, true},
        {"custom, viewer excluded", "custom", true, true, false, {}, false},
        {"custom, viewer not excluded", "custom", false, true, true,
            {u"07700 900111"_s, u"+447700900111"_s, u"Instagram: @bob"_s}, true},
        {"minimal", "minimal", false, true, false, {}, false},
    };
    const QString id = add(Contact(u"Bobby (my name)"_s, bob_));
    for (const Case& c : cases) {
        // Starts from the default visibility and overrides four flags, so a field added to the
        // class later keeps its default here.
        Map visibility = ContactFieldVisibility().toJson();
        visibility[u"phoneNumber"_s] = c.phoneVisible;
        visibility[u"whatsappNumber"_s] = true;
        visibility[u"socialHandles"_s] = true;
        visibility[u"photoUrl"_s] = true;
        docstore::Array exclusions;
        if (c.excludeViewer)
            exclusions.emplace_back(alice_);
        // Bob's profile is written before the state is built and started, so each round loads the
        // settings of its own row. The contact in Alice's book stays the same for every row.
        put(u"users/"_s + bob_,
            Map {{u"email"_s, u"bob@example.com"_s}, {u"displayName"_s, u"Bob Brown"_s},
                {u"phoneNumber"_s, u"07700 900111"_s}, {u"whatsappNumber"_s, u"+447700900111"_s},
                {u"photoUrl"_s, u"https://example.org/bob.jpg"_s},
                {u"socialHandles"_s, docstore::Array {Map {{u"platform"_s, u"instagram"_s}, {u"handle"_s, u"@bob"_s}}}},
                {u"visibility"_s, visibility}, {u"profileSharing"_s, QString::fromLatin1(c.sharing)},
                {u"sharingExclusions"_s, exclusions}});

        ContactFormState state(repository_, stored(id));
        EXPECT_EQ(state.linkedName(), u"Bobby (my name)"_s) << "until the profile arrives";
        // Loading begins here and finishes later on the event loop. Until then the state has only
        // Alice's own name for the contact, so the checks have to wait for the profile.
        state.start();
        ASSERT_TRUE(waitUntil([&] { return state.linkedProfile().has_value(); })) << c.name;
        EXPECT_EQ(state.linkedName(), u"Bob Brown"_s) << c.name;
        // Bob's name and e-mail are expected in every row, including those where the full profile
        // is withheld.
        EXPECT_EQ(state.linkedEmail(), u"bob@example.com"_s) << c.name;
        EXPECT_EQ(state.canViewFullLinkedProfile(), c.full) << c.name;
        QStringList lines;
        for (const LinkedProfileLine& line : state.linkedProfileLines())
            lines << line.text;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(state.linkedPhotoUrl().has_value(), c.photo) << c.name;
        // What the state holds of the other user is the projection: a hidden
        // number is not there to be drawn by mistake.
        EXPECT_EQ(state.linkedProfile()->phoneNumber.has_value(), c.full && c.phoneVisible) << c.name;
    }
}

TEST_F(ContactFormTest, aMissingLinkedProfileStillLetsThePrivateContextBeSaved)
{
    // No profile is ever written for this uid, so the contact is linked to an account that cannot
    // be loaded.
    const QString id = add(Contact(u"Gone"_s, u"noSuchUser"_s));
    ContactFormState state(repository_, stored(id));
    state.start();
    // Gives the started load a turn on the event loop. There is no profile to wait for, so the
    // test goes on without one, and the name falls back to the one Alice stored.
    QCoreApplication::processEvents();
    state.inputs().notes = u"Moved away"_s;
    ASSERT_TRUE(save(state));
    EXPECT_FALSE(state.canViewFullLinkedProfile());
    EXPECT_EQ(state.linkedName(), u"Gone"_s);
    EXPECT_EQ(stored(id).notes, u"Moved away"_s);
}

namespace {

// Adds a host window to the signed-in accounts of the base class, because a sheet needs a widget
// to open over.
class ContactFormSheetWidgetTest : public ContactFormTest, protected testing_support::HostWindowTest {
protected:
    ContactFormSheetWidgetTest()
        : HostWindowTest(QSize(700, 900))
    {
    }
};

} // namespace

TEST_F(ContactFormSheetWidgetTest, typingAndSavingInTheSheetStoresTheContactAndClosesIt)
{
    const QString id = add(Contact(u"Hana"_s));
    // The lambda is a coroutine, so it takes what it needs as parameters, which are copied into
    // the coroutine frame. Captures would live in the temporary lambda and be gone once this
    // statement ends, while the sheet is still open.
    auto outcome = testing_support::startAwaiting<bool>([](ContactRepository r, Contact c, QWidget* host)
        -> QCoro::Task<std::optional<bool>> {
        co_await showContactFormSheet(r, c, host);
        co_return true;
    }(repository_, stored(id), &window_));
    // The coroutine runs at once up to its first suspension, so the sheet already exists here and
    // needs no wait.
    auto* sheet = window_.findChild<BottomSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NEAR(sheet->heightFraction(), 0.92, 1e-9);
    auto* title = sheet->findChild<QLabel*>(u"contactFormTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"Edit Contact"_s);

    auto* phone = sheet->findChild<QLineEdit*>(u"phoneField"_s);
    ASSERT_NE(phone, nullptr);
    // Real key events are sent instead of calling setText(), so the field's own editing path must
    // carry the text into the state.
    QTest::keyClicks(phone, u"0113 496 0000"_s);
    auto* saveButton = sheet->findChild<QPushButton*>(u"saveButton"_s);
    ASSERT_TRUE(saveButton->isEnabled());
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // The outcome is done only after showContactFormSheet() has returned, so this wait proves both
    // that the save went through and that the sheet closed.
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(stored(id).phoneNumber, u"0113 496 0000"_s);
}

TEST_F(ContactFormSheetWidgetTest, theWheelOverTheOpenedSectionsChangesNoField)
{
    ContactFormSheet sheet(repository_, stored(add(Contact(u"Ivy"_s))), &window_);
    sheet.resize(600, 700);
    sheet.show();
    // Fields in a collapsed section could not be tested, so each section is opened first. A click
    // toggles, hence the check: clicking a section that is already open would close it.
    for (QAbstractButton* header : sheet.findChildren<QAbstractButton*>(u"sectionHeader"_s)) {
        const auto* section = dynamic_cast<const CollapsibleCard*>(header->parentWidget());
        if (section && !section->isExpanded())
            header->click();
    }
    // The lower bound keeps the test from passing merely because no field was found to scroll
    // over.
    EXPECT_GE(testing_support::expectWheelChangesNoField(&sheet), 2) << "the relationship and the contact method";
}

TEST_F(ContactFormSheetWidgetTest, theTagDialogAddsTheTrimmedTagAsAChip)
{
    ContactFormSheet sheet(repository_, Contact(u"Ivy"_s), &window_);
    sheet.resize(600, 1400);
    sheet.show();
    // Opens just the section that holds the tags. The check at the end demands a visible chip, and
    // a child of a hidden widget does not count as visible in Qt.
    for (QAbstractButton* header : sheet.findChildren<QAbstractButton*>(u"sectionHeader"_s)) {
        if (header->parentWidget()->property("sectionTitle").toString() == u"Notes & Tags"_s)
            header->click();
    }
    // The responder must be in place before the chip is clicked, since it plays the user in the
    // dialog that click opens. A failed ASSERT inside it leaves only this lambda, not the test.
    setAppDialogResponder([](AppDialog& dialog) {
        EXPECT_EQ(dialog.title(), u"Add tag"_s);
        auto* input = dialog.findChild<QLineEdit*>(u"dialogInput"_s);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->placeholderText(), u"e.g. Neighbour"_s);
        input->setText(u"  Book club "_s);
        dialog.findChild<QPushButton*>(u"dialogAdd"_s)->click();
    });
    auto* add = sheet.findChild<QAbstractButton*>(u"addTagChip"_s);
    ASSERT_NE(add, nullptr);
    add->click();
    ASSERT_TRUE(waitUntil([&] { return sheet.state().tags() == QStringList {u"Book club"_s}; }));
    // The responder is set globally, so it is removed once it has done its work and cannot answer
    // a dialog of a later test.
    setAppDialogResponder({});
    // The state and the widgets are waited for separately, as the chip may be built on a later
    // turn of the event loop than the change to the tag list.
    ASSERT_TRUE(waitUntil([&] {
        for (QAbstractButton* chip : sheet.findChildren<QAbstractButton*>(u"tagChip"_s)) {
            if (chip->isVisible() && chip->text() == u"Book club"_s)
                return true;
        }
        return false;
    }));
}
