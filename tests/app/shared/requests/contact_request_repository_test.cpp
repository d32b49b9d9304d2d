/*
 * Tests ContactRequestRepository with two accounts, where the signed-in user decides on whose
 * behalf the one repository object acts. A request lies in the receiver's collection and holds the
 * id of the sender's contact, which is how an answer finds its way back to the sender's book.
 * Accepting changes the request and the sender's contact and adds a contact for the receiver;
 * rejecting changes the first two. The tests then read the stored documents directly, and check
 * refused calls by their error code. Signing in as the right account has to come before each
 * repository call that should succeed.
 */
#include "app/shared/services/contact_request_repository.h"
#include "tests/app/shared/requests/two_accounts_fixture.h"

using orvello::ContactRequest;
using orvello::ContactRequestRepository;
using testing_support::errorCodeOf;

namespace {

// The target uid is a parameter so that a test can also make a contact standing for somebody other
// than Bob.
docstore::Map pendingContactFor(const QString& target, const QString& name)
{
    docstore::Map m;
    m[QStringLiteral("linkedUid")] = target;
    m[QStringLiteral("displayName")] = name;
    m[QStringLiteral("contactStatus")] = QStringLiteral("pending");
    m[QStringLiteral("tags")] = docstore::Array{};
    return m;
}

} // namespace

// Alice asks Bob to connect, the way the contact book does: her contact for
// Bob first, then the request into Bob's collection.
class ContactRequestTest : public TwoAccountsTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the account ids and putContact used below come from it.
        TwoAccountsTest::SetUp();
        aliceContact_ = putContact(alice_, pendingContactFor(bob_, QStringLiteral("Bob")));
    }

    // Sends as Alice and returns the new request's id. Alice stays signed in, so a test that goes
    // on as Bob must switch accounts. The default address has capitals and a trailing space on
    // purpose: the stored address and its normalised form then differ.
    QString send(const QString& email = QStringLiteral("Alice@Example.com "))
    {
        signInAsAlice();
        return testing_support::await(repo_.sendRequest(
            bob_, QStringLiteral("Alice"), email, QStringLiteral("https://photos/alice.jpg"), aliceContact_));
    }

    // Bob's list as the stream delivers it.
    QList<ContactRequest> incoming()
    {
        // An empty optional means that nothing has been delivered yet, which is different from a
        // delivered empty list. It is declared before the registration because the callback writes
        // to it by reference, and locals are destroyed in reverse order.
        std::optional<QList<ContactRequest>> got;
        docstore::ListenerRegistration reg
            = repo_.streamIncomingRequests([&](const QList<ContactRequest>& list) { got = list; });
        // A timeout is recorded as a failure here, and the caller then gets an empty list.
        // Streaming needs a signed-in user, so the tests sign in as Bob before they call this.
        EXPECT_TRUE(testing_support::waitUntil([&] { return got.has_value(); }));
        return got.value_or(QList<ContactRequest>{});
    }

    // Requests are stored under the receiver, while the contact they refer to is stored under the
    // sender.
    QString requestPath(const QString& id) const { return QStringLiteral("users/%1/contactRequests/%2").arg(bob_, id); }
    QString aliceContactPath() const { return QStringLiteral("users/%1/contacts/%2").arg(alice_, aliceContact_); }

    ContactRequestRepository repo_;
    // The bare document id, not a path; sendRequest refuses an id with a slash in it.
    QString aliceContact_;
};

TEST_F(ContactRequestTest, AcceptingLinksBothBooks)
{
    const QString id = send();
    const docstore::Map stored = read(requestPath(id));
    EXPECT_EQ(stored.at(QStringLiteral("requesterId")).toString(), alice_);
    EXPECT_EQ(stored.at(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    EXPECT_TRUE(stored.at(QStringLiteral("requestedAt")).isTimestamp());
    // While a request is pending this field holds null; the answer turns it into a timestamp, as
    // checked further down.
    EXPECT_TRUE(stored.at(QStringLiteral("respondedAt")).isNull());
    // Asked before the switch to Bob, because the question is about the signed-in user's own
    // requests.
    EXPECT_TRUE(testing_support::await(repo_.hasPendingRequestTo(bob_)));

    signInAsBob();
    const QList<ContactRequest> list = incoming();
    ASSERT_EQ(list.size(), 1);
    // The address arrives as it was typed, with its capitals and trailing space.
    EXPECT_EQ(list[0], ContactRequest(id, alice_, QStringLiteral("Alice"), QStringLiteral("Alice@Example.com "),
                           aliceContact_, QStringLiteral("https://photos/alice.jpg")));
    // Bob gives the answer, yet it must also change a contact in Alice's book.
    testing_support::await(repo_.acceptRequest(list[0]));

    const docstore::Map answered = read(requestPath(id));
    EXPECT_EQ(answered.at(QStringLiteral("status")).toString(), QStringLiteral("accepted"));
    EXPECT_TRUE(answered.at(QStringLiteral("respondedAt")).isTimestamp());
    const docstore::Map aliceSide = read(aliceContactPath());
    EXPECT_EQ(aliceSide.at(QStringLiteral("contactStatus")).toString(), QStringLiteral("accepted"));
    EXPECT_EQ(aliceSide.at(QStringLiteral("linkedUid")).toString(), bob_);
    EXPECT_TRUE(aliceSide.at(QStringLiteral("updatedAt")).isTimestamp());

    const auto bobBook = docsOf(QStringLiteral("users/%1/contacts").arg(bob_));
    // Bob had no contact for Alice, so accepting has to create exactly one.
    ASSERT_EQ(bobBook.size(), 1u);
    const docstore::Map bobSide = bobBook[0].data();
    EXPECT_EQ(bobSide.at(QStringLiteral("linkedUid")).toString(), alice_);
    EXPECT_EQ(bobSide.at(QStringLiteral("displayName")).toString(), QStringLiteral("Alice"));
    EXPECT_EQ(bobSide.at(QStringLiteral("email")).toString(), QStringLiteral("Alice@Example.com "));
    EXPECT_EQ(bobSide.at(QStringLiteral("emailNormalised")).toString(), QStringLiteral("alice@example.com"));
    EXPECT_EQ(bobSide.at(QStringLiteral("photoUrl")).toString(), QStringLiteral("https://photos/alice.jpg"));
    EXPECT_EQ(bobSide.at(QStringLiteral("contactStatus")).toString(), QStringLiteral("accepted"));
    EXPECT_EQ(bobSide.at(QStringLiteral("contactRequestId")).toString(), id);
    // A new contact starts with tags and doNotContact present but empty, rather than without these
    // fields.
    EXPECT_TRUE(bobSide.at(QStringLiteral("tags")).toArray().empty());
    EXPECT_TRUE(bobSide.at(QStringLiteral("doNotContact")).toMap().empty());
    EXPECT_TRUE(bobSide.at(QStringLiteral("createdAt")).isTimestamp());
    // An answered request drops out of the stream although its document is still stored.
    EXPECT_TRUE(incoming().isEmpty());

    signInAsAlice();
    EXPECT_FALSE(testing_support::await(repo_.hasPendingRequestTo(bob_)));
}

TEST_F(ContactRequestTest, AcceptingWithoutAnEmailWritesNone)
{
    const QString id = send(QString());
    signInAsBob();
    // The photo is left out of this record and the email is an empty string, so neither has a
    // value to copy.
    testing_support::await(
        repo_.acceptRequest(ContactRequest(id, alice_, QStringLiteral("Alice"), QString(), aliceContact_)));
    const docstore::Map bobSide = docsOf(QStringLiteral("users/%1/contacts").arg(bob_)).at(0).data();
    // The two fields differ on purpose: without an address the email field is absent, but
    // emailNormalised is still written as an empty string.
    EXPECT_FALSE(bobSide.contains(QStringLiteral("email")));
    EXPECT_EQ(bobSide.at(QStringLiteral("emailNormalised")).toString(), QString());
}

TEST_F(ContactRequestTest, RejectingUnlinksTheSendersContactAndKeepsIt)
{
    const QString id = send();
    signInAsBob();
    testing_support::await(repo_.rejectRequest(incoming().at(0)));

    EXPECT_EQ(read(requestPath(id)).at(QStringLiteral("status")).toString(), QStringLiteral("rejected"));
    const docstore::Map aliceSide = read(aliceContactPath());
    EXPECT_EQ(aliceSide.at(QStringLiteral("contactStatus")).toString(), QStringLiteral("rejected"));
    // The link is removed as a field, not set to null, while the name Alice gave the contact
    // stays.
    EXPECT_FALSE(aliceSide.contains(QStringLiteral("linkedUid")));
    EXPECT_EQ(aliceSide.at(QStringLiteral("displayName")).toString(), QStringLiteral("Bob"));
    EXPECT_TRUE(docsOf(QStringLiteral("users/%1/contacts").arg(bob_)).empty());
}

// Every refusal happens before a write: the request stays pending and the
// sender's contact keeps its state.
TEST_F(ContactRequestTest, AnswersThatMustNotBeWrittenAreRefused)
{
    const QString id = send();
    // This record has an empty email although the stored request has one. It is still accepted at
    // the end, so the address is not among the values that must match.
    const ContactRequest good(id, alice_, QStringLiteral("Alice"), QString(), aliceContact_);
    signInAsBob();

    // Another book's contact that does not stand for Bob.
    const QString carolsOwn = putContact(alice_, pendingContactFor(QStringLiteral("carol"), QStringLiteral("Carol")));
    // Copying the real request means that the contact id is the one thing wrong with it. The
    // matching case below passes the same id, so record and stored request agree, and the refusal
    // has to come from the contact being linked to Carol instead of Bob.
    docstore::Map forged = read(requestPath(id));
    forged[QStringLiteral("requesterContactId")] = carolsOwn;
    put(QStringLiteral("users/%1/contactRequests/forged").arg(bob_), forged);
    docstore::Map traversal = read(requestPath(id));
    // Put into a document path, this id would add segments of its own, so it must be refused even
    // though the stored request contains it.
    traversal[QStringLiteral("requesterContactId")] = QStringLiteral("../../x");
    put(QStringLiteral("users/%1/contactRequests/traversal").arg(bob_), traversal);

    // The code is expected from accepting and from rejecting alike; the name is for the failure
    // message.
    struct Case {
        const char* name;
        ContactRequest request;
        const char* code;
    };
    // The first two cases contradict the stored request, the next two fail on the request id, and
    // the last two agree with a stored request whose contact id is bad.
    const std::vector<Case> cases = {
        {"another contact than the stored one",
            ContactRequest(id, alice_, QStringLiteral("Alice"), QString(), QStringLiteral("elsewhere")),
            "permission-denied"},
        {"another sender than the stored one", ContactRequest(id, QStringLiteral("mallory"), {}, {}, aliceContact_),
            "permission-denied"},
        {"a request that is not in the collection", ContactRequest(QStringLiteral("nope"), alice_, {}, {}, aliceContact_),
            "not-found"},
        {"a request id that is a path", ContactRequest(QStringLiteral("a/b"), alice_, {}, {}, aliceContact_),
            "invalid-argument"},
        {"a sender contact that stands for someone else",
            ContactRequest(QStringLiteral("forged"), alice_, {}, {}, carolsOwn), "permission-denied"},
        {"a sender contact that is a path",
            ContactRequest(QStringLiteral("traversal"), alice_, {}, {}, QStringLiteral("../../x")), "invalid-argument"},
    };
    // The cases share one store and can run in sequence because a refusal changes nothing for the
    // next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorCodeOf(repo_.acceptRequest(c.request)), QString::fromLatin1(c.code));
        EXPECT_EQ(errorCodeOf(repo_.rejectRequest(c.request)), QString::fromLatin1(c.code));
    }
    EXPECT_EQ(read(requestPath(id)).at(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    EXPECT_EQ(read(aliceContactPath()).at(QStringLiteral("contactStatus")).toString(), QStringLiteral("pending"));
    EXPECT_TRUE(docsOf(QStringLiteral("users/%1/contacts").arg(bob_)).empty());

    // The real answer still goes through, once.
    testing_support::await(repo_.acceptRequest(good));
    // A second answer to the same request is refused, and the count below shows that it added no
    // second contact.
    EXPECT_EQ(errorCodeOf(repo_.acceptRequest(good)), QStringLiteral("failed-precondition"));
    EXPECT_EQ(docsOf(QStringLiteral("users/%1/contacts").arg(bob_)).size(), 1u);
}

TEST_F(ContactRequestTest, AnsweringAfterTheSenderDeletedTheirContactLeavesItPending)
{
    const QString id = send();
    // The contact goes away after the request was sent, so the request now holds the id of a
    // document that no longer exists.
    testing_support::await(store().doc(aliceContactPath()).remove());
    signInAsBob();
    EXPECT_EQ(errorCodeOf(repo_.acceptRequest(incoming().at(0))), QStringLiteral("not-found"));
    // With no sender contact to update, accepting must not do half of its work: the request stays
    // open and Bob gets no contact.
    EXPECT_EQ(read(requestPath(id)).at(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    EXPECT_TRUE(docsOf(QStringLiteral("users/%1/contacts").arg(bob_)).empty());
}

TEST_F(ContactRequestTest, SignedOutOrBadTargetsWriteNothing)
{
    // No account has been signed in at this point, so the calls fail before their otherwise good
    // arguments matter.
    EXPECT_EQ(errorCodeOf(repo_.sendRequest(bob_, QStringLiteral("A"), QString(), std::nullopt, aliceContact_)),
        QStringLiteral("unauthenticated"));
    EXPECT_EQ(errorCodeOf(repo_.hasPendingRequestTo(bob_)), QStringLiteral("unauthenticated"));
    // Streaming reports the error by throwing from the call itself; the other two calls deliver it
    // through their result.
    EXPECT_THROW(repo_.streamIncomingRequests([](const QList<ContactRequest>&) {}), docstore::StoreError);

    // With a user signed in, the same kind of call gets as far as the check of its ids, and both
    // bad ids contain a slash.
    signInAsAlice();
    EXPECT_EQ(errorCodeOf(repo_.sendRequest(QStringLiteral("../bob"), QStringLiteral("A"), QString(), std::nullopt,
                  aliceContact_)),
        QStringLiteral("invalid-argument"));
    EXPECT_EQ(errorCodeOf(repo_.sendRequest(bob_, QStringLiteral("A"), QString(), std::nullopt, QStringLiteral("x/y"))),
        QStringLiteral("invalid-argument"));
    EXPECT_TRUE(docsOf(QStringLiteral("users/%1/contactRequests").arg(bob_)).empty());
}

TEST_F(ContactRequestTest, TheListSkipsWhatCannotBeARequestAndPutsTheNewestFirst)
{
    // Stores a request from Alice and returns its fields, so that a caller can change one and
    // store it again under the same id. A null requestedAt stands for "use ms"; with another
    // value, ms is ignored.
    const auto request = [&](const char* id, qint64 ms, docstore::Value requestedAt = {}) {
        docstore::Map m;
        m[QStringLiteral("requesterId")] = alice_;
        m[QStringLiteral("requesterContactId")] = aliceContact_;
        m[QStringLiteral("status")] = QStringLiteral("pending");
        m[QStringLiteral("requestedAt")] = requestedAt.isNull() ? docstore::Value(docstore::Timestamp::fromMillis(ms))
                                                                : requestedAt;
        put(QStringLiteral("users/%1/contactRequests/%2").arg(bob_, QString::fromLatin1(id)), m);
        return m;
    };
    request("older", 1000);
    request("newer", 2000);
    // The time is text instead of a timestamp, so the entry cannot be placed in the order and is
    // expected to be left out.
    request("text-time", 0, QStringLiteral("yesterday"));
    // The answered request and the one from Bob himself get the latest times, 3000 and 4000. If
    // either were let through, it would stand ahead of "newer".
    docstore::Map answered = request("answered", 3000);
    answered[QStringLiteral("status")] = QStringLiteral("accepted");
    put(QStringLiteral("users/%1/contactRequests/answered").arg(bob_), answered);
    docstore::Map fromSelf = request("self", 4000);
    fromSelf[QStringLiteral("requesterId")] = bob_;
    put(QStringLiteral("users/%1/contactRequests/self").arg(bob_), fromSelf);

    signInAsBob();
    QStringList ids;
    for (const ContactRequest& r : incoming())
        ids << r.id;
    // Of five stored requests two remain, 2000 before 1000, although the older one was written
    // first.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("newer"), QStringLiteral("older")}));
}
