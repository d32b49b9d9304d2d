/*
 * Tests how a proposed relationship travels from Alice's contact through a request in Bob's
 * collection and back again as an accepted or rejected answer. Accepting records the relationship
 * in both books; rejecting gives Alice's contact its earlier value back. The fixture proposes as
 * Alice and leaves her signed in, so each test switches to Bob before reading the stream or
 * answering. Results are read from the stored documents, since an answer must rest on those and
 * not on the record passed in.
 */
#include "app/shared/services/relationship_request_repository.h"
#include "app/shared/services/store_access.h"
#include "tests/app/shared/requests/two_accounts_fixture.h"

using orvello::Relationship;
using orvello::RelationshipRequest;
using orvello::RelationshipRequestRepository;
using testing_support::errorCodeOf;

// Alice and Bob are linked contacts; Alice proposes relationships the way the
// contact book does: her contact first holds the proposal, then the request.
class RelationshipRequestTest : public TwoAccountsTest {
protected:
    void SetUp() override
    {
        TwoAccountsTest::SetUp();
        docstore::Map c;
        c[QStringLiteral("linkedUid")] = bob_;
        c[QStringLiteral("displayName")] = QStringLiteral("Bob");
        c[QStringLiteral("contactStatus")] = QStringLiteral("accepted");
        // The contact starts out accepted and without a relationship, so the first proposal in a
        // test has no earlier value behind it.
        aliceContact_ = putContact(alice_, c);
    }

    // Writes the proposal to Alice's contact, sends the request and returns its id. Calling it
    // again while a request is open makes the older one superseded.
    QString propose(Relationship relationship)
    {
        signInAsAlice();
        docstore::Map proposal;
        proposal[QStringLiteral("relationship")] = orvello::relationshipName(relationship);
        proposal[QStringLiteral("relationshipRequestStatus")] = QStringLiteral("pending");
        // The update names two fields, so the link and the name set up earlier stay. From here on
        // the relationship field holds the proposed value, even though Bob has not agreed to it.
        testing_support::await(store().doc(aliceContactPath()).update(proposal));
        return testing_support::await(repo_.sendRequest(
            bob_, relationship, QStringLiteral("Alice"), QStringLiteral("https://photos/a.jpg"), aliceContact_));
    }

    QList<RelationshipRequest> incoming()
    {
        // Stays empty until the first delivery, so that an empty list from the stream still counts
        // as an answer. It must outlive the registration, whose callback refers to it.
        std::optional<QList<RelationshipRequest>> got;
        docstore::ListenerRegistration reg
            = repo_.streamIncoming([&](const QList<RelationshipRequest>& list) { got = list; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return got.has_value(); }));
        return got.value_or(QList<RelationshipRequest>{});
    }

    // Reads the stored request by id, which also works for requests that the stream no longer
    // lists.
    QString status(const QString& id)
    {
        return read(QStringLiteral("users/%1/relationshipRequests/%2").arg(bob_, id))
            .at(QStringLiteral("status"))
            .toString();
    }
    QString aliceContactPath() const { return QStringLiteral("users/%1/contacts/%2").arg(alice_, aliceContact_); }
    // Reads the document anew on each call, so checks made after an answer see its effect.
    docstore::Map aliceSide() { return read(aliceContactPath()); }

    RelationshipRequestRepository repo_;
    QString aliceContact_;
};

TEST_F(RelationshipRequestTest, ANewerRequestSupersedesTheOlderAndAcceptingRecordsItOnBothSides)
{
    const QString first = propose(Relationship::friend_);
    const QString second = propose(Relationship::parent);
    // Sending the second proposal closes the first by itself; Bob does not have to answer it.
    EXPECT_EQ(status(first), QStringLiteral("superseded"));
    EXPECT_EQ(status(second), QStringLiteral("pending"));

    signInAsBob();
    const QList<RelationshipRequest> list = incoming();
    ASSERT_EQ(list.size(), 1);
    // One entry is left, and it is the later proposal: parent, not friend.
    EXPECT_EQ(list[0], RelationshipRequest(second, alice_, QStringLiteral("Alice"), aliceContact_,
                           Relationship::parent, QStringLiteral("https://photos/a.jpg")));
    testing_support::await(repo_.acceptRequest(list[0]));

    EXPECT_EQ(status(second), QStringLiteral("accepted"));
    EXPECT_EQ(aliceSide().at(QStringLiteral("relationship")).toString(), QStringLiteral("parent"));
    // The request status is removed once the matter is settled, while the relationship itself
    // stays.
    EXPECT_FALSE(aliceSide().contains(QStringLiteral("relationshipRequestStatus")));
    const auto book = docsOf(QStringLiteral("users/%1/contacts").arg(bob_));
    // Bob had no contact for Alice, so one is created from the name and photo in the request.
    ASSERT_EQ(book.size(), 1u);
    const docstore::Map bobSide = book[0].data();
    EXPECT_EQ(bobSide.at(QStringLiteral("linkedUid")).toString(), alice_);
    EXPECT_EQ(bobSide.at(QStringLiteral("relationship")).toString(), QStringLiteral("parent"));
    EXPECT_EQ(bobSide.at(QStringLiteral("contactStatus")).toString(), QStringLiteral("accepted"));
    EXPECT_EQ(bobSide.at(QStringLiteral("displayName")).toString(), QStringLiteral("Alice"));
    EXPECT_EQ(bobSide.at(QStringLiteral("photoUrl")).toString(), QStringLiteral("https://photos/a.jpg"));
    // A relationship request carries no address, so the new contact gets an empty normalised value
    // and no email field.
    EXPECT_EQ(bobSide.at(QStringLiteral("emailNormalised")).toString(), QString());
    EXPECT_FALSE(bobSide.contains(QStringLiteral("email")));
    EXPECT_TRUE(incoming().isEmpty());
}

TEST_F(RelationshipRequestTest, AcceptingKeepsTheAcceptorsOwnContactDetails)
{
    docstore::Map mine;
    // The link to Alice is how this existing contact can be recognised as hers; its name differs
    // from the one in the request.
    mine[QStringLiteral("linkedUid")] = alice_;
    mine[QStringLiteral("displayName")] = QStringLiteral("Ally");
    mine[QStringLiteral("notes")] = QStringLiteral("met at school");
    mine[QStringLiteral("tags")] = docstore::Array{docstore::Value("school")};
    const QString bobContact = putContact(bob_, mine);

    // A stored request without a relationship stands for "other".
    const QString id = propose(Relationship::sibling);
    // The field is deleted from the stored request, while Alice's contact still says sibling. The
    // two now disagree, and the checks below show which one counts.
    testing_support::await(store()
            .doc(QStringLiteral("users/%1/relationshipRequests/%2").arg(bob_, id))
            .update(orvello::fieldsOf(QStringLiteral("relationship"), docstore::FieldValue::deleteField())));

    signInAsBob();
    const QList<RelationshipRequest> list = incoming();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].relationship, Relationship::other);
    testing_support::await(repo_.acceptRequest(list[0]));

    const docstore::Map bobSide = read(QStringLiteral("users/%1/contacts/%2").arg(bob_, bobContact));
    // The request says "Alice", but Bob's own name for her wins, as do his notes and tags.
    EXPECT_EQ(bobSide.at(QStringLiteral("displayName")).toString(), QStringLiteral("Ally"));
    EXPECT_EQ(bobSide.at(QStringLiteral("notes")).toString(), QStringLiteral("met at school"));
    EXPECT_EQ(strings(bobSide.at(QStringLiteral("tags"))), QStringList{QStringLiteral("school")});
    EXPECT_EQ(bobSide.at(QStringLiteral("relationship")).toString(), QStringLiteral("other"));
    // This field was not in the contact Bob started with, so accepting adds it.
    EXPECT_EQ(bobSide.at(QStringLiteral("contactStatus")).toString(), QStringLiteral("accepted"));
    // The sibling value that propose() wrote is replaced by what the stored request stands for.
    EXPECT_EQ(aliceSide().at(QStringLiteral("relationship")).toString(), QStringLiteral("other"));
    // Still one contact: the existing one was updated and no second one was added.
    EXPECT_EQ(docsOf(QStringLiteral("users/%1/contacts").arg(bob_)).size(), 1u);
}

// A declined proposal must not cost the sender the relationship the two had
// already agreed on.
TEST_F(RelationshipRequestTest, RejectingRestoresTheLastAgreedRelationship)
{
    const QString proposal = propose(Relationship::partner);
    signInAsBob();
    testing_support::await(repo_.rejectRequest(incoming().at(0)));
    EXPECT_EQ(status(proposal), QStringLiteral("rejected"));
    // Nothing had been agreed before the partner proposal, so there is no value to go back to and
    // the field is removed.
    EXPECT_FALSE(aliceSide().contains(QStringLiteral("relationship")));
    EXPECT_FALSE(aliceSide().contains(QStringLiteral("relationshipRequestStatus")));
    // Rejecting does not create a contact on Bob's side.
    EXPECT_TRUE(docsOf(QStringLiteral("users/%1/contacts").arg(bob_)).empty());

    // This round makes friend the agreed value. The next proposal overwrites it on Alice's contact
    // with spouse, so after the rejection friend has to be recovered from somewhere other than
    // that field.
    propose(Relationship::friend_);
    signInAsBob();
    testing_support::await(repo_.acceptRequest(incoming().at(0)));
    propose(Relationship::spouse);
    signInAsBob();
    testing_support::await(repo_.rejectRequest(incoming().at(0)));
    EXPECT_EQ(aliceSide().at(QStringLiteral("relationship")).toString(), QStringLiteral("friend"));
    EXPECT_FALSE(aliceSide().contains(QStringLiteral("relationshipRequestStatus")));

    // A value Alice chose after proposing stays hers.
    propose(Relationship::spouse);
    // The field no longer holds the proposed spouse, so a rejection has nothing of its own to
    // undo. Going back to friend here would wipe out Alice's later choice.
    testing_support::await(store().doc(aliceContactPath()).update(
        orvello::fieldsOf(QStringLiteral("relationship"), QStringLiteral("businessPartner"))));
    signInAsBob();
    testing_support::await(repo_.rejectRequest(incoming().at(0)));
    EXPECT_EQ(aliceSide().at(QStringLiteral("relationship")).toString(), QStringLiteral("businessPartner"));
}

TEST_F(RelationshipRequestTest, AnswersAreCheckedAgainstTheStoredRequest)
{
    const QString id = propose(Relationship::child);
    signInAsBob();
    RelationshipRequest request = incoming().at(0);
    RelationshipRequest otherContact = request;
    // The copy differs from the stored request in the contact id alone. The refusal leaves the
    // request open, which is why it can be accepted below.
    otherContact.requesterContactId = QStringLiteral("elsewhere");
    EXPECT_EQ(errorCodeOf(repo_.acceptRequest(otherContact)), QStringLiteral("permission-denied"));

    // What is written comes from the stored request, not from the record.
    RelationshipRequest edited = request;
    // These two edits do not cause a refusal, unlike the contact id above; they are ignored, and
    // child and "Alice" are written.
    edited.relationship = Relationship::spouse;
    edited.requesterName = QStringLiteral("Somebody else");
    testing_support::await(repo_.acceptRequest(edited));
    EXPECT_EQ(aliceSide().at(QStringLiteral("relationship")).toString(), QStringLiteral("child"));
    const docstore::Map bobSide = docsOf(QStringLiteral("users/%1/contacts").arg(bob_)).at(0).data();
    EXPECT_EQ(bobSide.at(QStringLiteral("relationship")).toString(), QStringLiteral("child"));
    EXPECT_EQ(bobSide.at(QStringLiteral("displayName")).toString(), QStringLiteral("Alice"));

    // The request has been accepted by now, so even the unedited record can no longer reject it,
    // and the stored status stays as it was.
    EXPECT_EQ(errorCodeOf(repo_.rejectRequest(request)), QStringLiteral("failed-precondition"));
    EXPECT_EQ(status(id), QStringLiteral("accepted"));
    // Sending needs an account too: the arguments are good, and being signed out is enough for the
    // refusal.
    signOut();
    EXPECT_EQ(errorCodeOf(repo_.sendRequest(bob_, Relationship::child, QStringLiteral("A"), std::nullopt, aliceContact_)),
        QStringLiteral("unauthenticated"));
}
