// The keys of travellers' encrypted fields and the reading of the older
// values, on a server with its own access rules: Ada owns a profile and
// administers a trip group, Bob is a member, Cat is in nothing, Dan has left.

#include "tests/server/server_fixture.h"

#include "platform/functions/local/field_key_functions.h"
#include "tests/support/legacy_field_value.h"

#include <QCborArray>
#include <QMutex>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace orvello_server_field_keys_test {

namespace {

using docstore::Map;
using docstore::Value;

// The test data holds text outside ASCII, such as "Zoë", so literals are read as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

// Arguments of a kFunctionsCall request: the function's name beside the map it is handed. The
// answer comes back under "data" as well, which is where keyOf and valuesOf look.
QCborMap callArgs(const QString& name, const QCborMap& data)
{
    return QCborMap {{QLatin1String("name"), name}, {QLatin1String("data"), data}};
}

docstore::Array ids(const QStringList& list)
{
    docstore::Array a;
    for (const QString& id : list)
        a.push_back(Value(id));
    return a;
}

// SetUp stores this key as the operators' own and the older values below are encrypted with it,
// which is why the server can read them back.
const QByteArray kOperatorKey = QByteArray(32, '\x5a');
// 32 hex digits, so 16 bytes, the same length as the ones written out in the tests below.
const QByteArray kIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// Every message logged while it lives, from any thread.
class LogLines {
public:
    LogLines()
    {
        // Set before the handler is installed, because the handler dereferences it from the first
        // message on, and that message may come from another thread.
        instance_ = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            QMutexLocker lock(&instance_->mutex_);
            instance_->lines_ << message;
        });
    }
    ~LogLines()
    {
        // The earlier handler goes back before the pointer is cleared, so messages logged after
        // this step no longer go through instance_.
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    // The lines are joined with line breaks, so a text without one can match only inside a single
    // message. The lock is the one the handler takes, since the server may be logging meanwhile.
    bool mention(const QString& text)
    {
        QMutexLocker lock(&mutex_);
        return lines_.join(u'\n').contains(text);
    }

private:
    // A Qt message handler is a plain function pointer with no context argument, so the lambda
    // captures nothing and finds the object here. That limits it to one LogLines at a time.
    static inline LogLines* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QMutex mutex_;
    QStringList lines_;
};

class FieldKeysTest : public ::testing::Test {
protected:
    // Declared ahead of the server and the clients: members are built in order and destroyed in
    // reverse, so it also hears the server start and stop.
    LogLines log;
    // The server's own rules, not the open ones of most server tests.
    ServerFixture f {wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), orvello::server::AccessPolicy()};
    QString uidA, uidB, uidC, uidD;
    // Declared after the server, so the clients are gone before it is.
    std::unique_ptr<TestClient> a, b, c, d;

    // The accounts come first because the group document names them by uid, which signedUpClient
    // hands back through its second argument.
    void SetUp() override
    {
        a = f.signedUpClient(s("ada@example.com"), &uidA);
        b = f.signedUpClient(s("bob@example.com"), &uidB);
        c = f.signedUpClient(s("cat@example.com"), &uidC);
        d = f.signedUpClient(s("dan@example.com"), &uidD);
        seed(s("groups/trip"), Map {{s("name"), Value(s("Rome"))}, {s("createdBy"), Value(uidA)}, {s("members"), ids({uidA, uidB})},
                                   {s("archivedMembers"), ids({uidD})}});
        seed(s("_config/encryption"), Map {{s("key"), Value(QString::fromLatin1(kOperatorKey.toBase64()))}});
    }

    // Writes through the engine and not through a client, so a test can lay down any document
    // without one of its accounts having the right to.
    void seed(const QString& path, const Map& data)
    {
        docstore::WriteOperation w;
        w.path = path;
        w.data = data;
        f.engine->commitNow({w});
    }

    static wire::Response fieldKey(TestClient& client, const QString& ref)
    {
        return client.call(wire::ops::kFunctionsCall, callArgs(s("fieldKey"), QCborMap {{QLatin1String("ref"), ref}}));
    }
    // Each missing step of the path yields an empty map or text, so a refusal gives an empty key
    // and not a crash. Two refusals would therefore compare equal, which is why the tests also
    // check that a key is not empty.
    static QString keyOf(const wire::Response& r)
    {
        return r.result.toMap().value(QLatin1String("data")).toMap().value(QLatin1String("key")).toString();
    }
    static wire::Response legacy(TestClient& client, const QString& path, const QCborArray& fields)
    {
        return client.call(wire::ops::kFunctionsCall,
            callArgs(s("decryptLegacyFields"), QCborMap {{QLatin1String("path"), path}, {QLatin1String("fields"), fields}}));
    }
    // stored -> plain of an answer.
    static QHash<QString, QString> valuesOf(const wire::Response& r)
    {
        // Keyed by the stored text, so a test asks for exactly the value it seeded, and a value
        // the server left out is simply absent.
        QHash<QString, QString> out;
        for (const QCborValue& v : r.result.toMap().value(QLatin1String("data")).toMap().value(QLatin1String("values")).toArray())
            out.insert(v.toMap().value(QLatin1String("stored")).toString(), v.toMap().value(QLatin1String("plain")).toString());
        return out;
    }
};

TEST_F(FieldKeysTest, AnAccountsOwnKeyIsMadeOnceAndIsTheSameOnEachOfItsComputers)
{
    const wire::Response first = fieldKey(*a, s("user"));
    ASSERT_FALSE(first.isError()) << errorCode(first).toStdString();
    const QString key = keyOf(first);
    // With this option a bad character makes the decoded array empty, so the size checks the
    // Base64 and the key length together.
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).size(), 32);

    // Ada's second computer signs in to the same account.
    TestClient laptop(f.url());
    ASSERT_FALSE(laptop.call(wire::ops::kAuthSignIn,
                           QCborMap {{QLatin1String("email"), s("ada@example.com")}, {QLatin1String("password"), s("Correct-horse-1")}})
                     .isError());
    EXPECT_EQ(keyOf(fieldKey(laptop, s("user"))), key);
    EXPECT_EQ(keyOf(fieldKey(*a, s("user"))), key) << "never replaced";

    const QString bobs = keyOf(fieldKey(*b, s("user")));
    // An empty text would also differ from Ada's key, so the next check proves nothing without
    // this one.
    EXPECT_FALSE(bobs.isEmpty());
    EXPECT_NE(bobs, key) << "each account its own";

    // Kept where no client reaches, not even its owner.
    const QString path = platform::fieldKeyPath(uidA, s("user"));
    // The document has to exist for the refusals below to mean that it is kept from the clients.
    ASSERT_TRUE(f.engine->getDocumentNow(path));
    for (TestClient* who : {a.get(), c.get()})
        EXPECT_EQ(errorCode(who->call(wire::ops::kGet, pathArgs(path))), s("permission-denied"));
    EXPECT_FALSE(log.mention(key));
    EXPECT_FALSE(log.mention(bobs));
}

TEST_F(FieldKeysTest, AGroupsKeyGoesToItsMembersAndAdministratorsAlone)
{
    const QString ref = s("group:trip");
    const QString adas = keyOf(fieldKey(*a, ref));
    ASSERT_FALSE(adas.isEmpty()) << "the creator administers it";
    EXPECT_EQ(keyOf(fieldKey(*b, ref)), adas);
    EXPECT_NE(keyOf(fieldKey(*a, s("user"))), adas);

    // One refused request: who asks, for which ref, and the code expected.
    struct Case {
        const char* why;
        TestClient* who;
        QString ref;
        QString code;
    };
    // A group that does not exist gets the same code as one the caller is not in, so the answer
    // does not tell the two apart. A ref of the wrong form is invalid-argument instead. One's own
    // key is asked for as plain "user", so adding a uid to it counts as malformed.
    const std::vector<Case> cases = {
        {"an outsider", c.get(), ref, s("permission-denied")},
        {"a former member", d.get(), ref, s("permission-denied")},
        {"a group that does not exist", a.get(), s("group:nowhere"), s("permission-denied")},
        {"no group id", a.get(), s("group:"), s("invalid-argument")},
        {"a path for an id", a.get(), s("group:trip/x"), s("invalid-argument")},
        {"someone else's own key", c.get(), s("user:") + uidA, s("invalid-argument")},
        {"no ref", a.get(), QString(), s("invalid-argument")},
    };
    for (const Case& k : cases) {
        const wire::Response r = fieldKey(*k.who, k.ref);
        EXPECT_EQ(errorCode(r), k.code) << k.why;
        EXPECT_TRUE(keyOf(r).isEmpty()) << k.why;
        // The message of a refusal is searched as well, as it is the other text the client
        // receives.
        EXPECT_FALSE(r.error && r.error->message.contains(adas)) << k.why;
    }

    // Bob leaves: he no longer gets it.
    seed(s("groups/trip"), Map {{s("createdBy"), Value(uidA)}, {s("members"), ids({uidA})}, {s("archivedMembers"), ids({uidB})}});
    // Bob was given the key earlier in this test, so this shows that membership is checked again
    // at each request.
    EXPECT_EQ(errorCode(fieldKey(*b, ref)), s("permission-denied"));
    // The key outlives a change of members: what Ada gets is still the first one.
    EXPECT_EQ(keyOf(fieldKey(*a, ref)), adas);
}

TEST_F(FieldKeysTest, OlderValuesAreReadBackOnlyForWhoeverMayReadTheirDocument)
{
    const QString number = testing_support::legacyFieldValue(kOperatorKey, kIv, s("X1234567"));
    const QString phone = testing_support::legacyFieldValue(kOperatorKey, QByteArray(16, '\x01'), s("+44 20 7946 0958 — Zoë"));
    QString tampered = testing_support::legacyFieldValue(kOperatorKey, QByteArray(16, '\x02'), s("kept secret"));
    // An A becomes a B and anything else an A, so the character is certain to change while the
    // length stays the same.
    tampered[tampered.size() - 6] = tampered[tampered.size() - 6] == u'A' ? u'B' : u'A';
    // Made in the same way but with a key the server does not hold, so it has to be left out like
    // the damaged one.
    const QString otherKey = testing_support::legacyFieldValue(QByteArray(32, '\x11'), kIv, s("someone else's"));
    const QString path = s("users/") + uidA + s("/traveller_profile/data");
    // The phone number sits in a list, in a map, in another list, so it is found only if the
    // search goes down through both kinds of container.
    Map contact {{s("name"), Value(s("Mum"))}, {s("phoneNumbers"), docstore::Array {Value(phone), Value(tampered)}}};
    seed(path, Map {{s("passport"), Value(Map {{s("number"), Value(number)}, {s("country"), Value(s("GB"))}})},
                   {s("emergencyContacts"), docstore::Array {Value(contact)}}, {s("note"), Value(otherKey)}});

    // "missing" is not in the document; such a name is passed over and does not fail the call.
    const wire::Response mine = legacy(*a, path, QCborArray {s("passport"), s("emergencyContacts"), s("note"), s("missing")});
    ASSERT_FALSE(mine.isError()) << errorCode(mine).toStdString();
    const QHash<QString, QString> values = valuesOf(mine);
    EXPECT_EQ(values.value(number), s("X1234567"));
    EXPECT_EQ(values.value(phone), s("+44 20 7946 0958 — Zoë"));
    EXPECT_FALSE(values.contains(tampered)) << "a damaged value is left out, not guessed";
    EXPECT_FALSE(values.contains(otherKey));
    // Just the number and the phone. Plain texts beside them, such as "GB" and "Mum", are not
    // reported as values.
    EXPECT_EQ(values.size(), 2);
    // Only the named fields are looked in.
    EXPECT_TRUE(valuesOf(legacy(*a, path, QCborArray {s("passport.number")})).contains(number));
    EXPECT_FALSE(valuesOf(legacy(*a, path, QCborArray {s("passport")})).contains(phone));

    // Anyone reads a profile, but only what its owner shares: nothing else
    // comes out of it this way either.
    const QString note = testing_support::legacyFieldValue(kOperatorKey, kIv, s("owner only"));
    seed(s("users/") + uidA, Map {{s("displayName"), Value(s("Ada"))}, {s("secretNote"), Value(note)}});
    EXPECT_EQ(valuesOf(legacy(*a, s("users/") + uidA, QCborArray {s("secretNote")})).value(note), s("owner only"));
    // Cat may read the profile, so her call succeeds, but the note is not shared with her and the
    // list comes back empty. An error here would be as wrong as a value.
    const wire::Response cats = legacy(*c, s("users/") + uidA, QCborArray {s("secretNote")});
    EXPECT_FALSE(cats.isError()) << errorCode(cats).toStdString();
    EXPECT_TRUE(valuesOf(cats).isEmpty());

    struct Case {
        const char* why;
        TestClient* who;
        QString path;
        QCborArray fields;
        QString code;
    };
    // The first three have a proper form and fail on access: sharing a group with Ada does not
    // open her profile to Bob, and an ordinary account cannot have the operators' key read out.
    // The rest are asked by Ada, mostly about her own document, and fail on form:
    // "users/<uid>/traveller_profile" has three segments where a document's path has an even
    // number, and "passport..number" has an empty part in the middle.
    const std::vector<Case> cases = {
        {"another account", c.get(), path, QCborArray {s("passport")}, s("permission-denied")},
        {"a group member", b.get(), path, QCborArray {s("passport")}, s("permission-denied")},
        {"the operators' document", a.get(), s("_config/encryption"), QCborArray {s("key")}, s("permission-denied")},
        {"a collection", a.get(), s("users/") + uidA + s("/traveller_profile"), QCborArray {s("passport")}, s("invalid-argument")},
        {"a path with an empty segment", a.get(), s("users//traveller_profile/data"), QCborArray {s("passport")}, s("invalid-argument")},
        {"no fields", a.get(), path, QCborArray {}, s("invalid-argument")},
        {"a field that is not text", a.get(), path, QCborArray {7}, s("invalid-argument")},
        {"an empty field name", a.get(), path, QCborArray {s("passport..number")}, s("invalid-argument")},
    };
    for (const Case& k : cases) {
        const wire::Response r = legacy(*k.who, k.path, k.fields);
        EXPECT_EQ(errorCode(r), k.code) << k.why;
        EXPECT_TRUE(valuesOf(r).isEmpty()) << k.why;
        // The diagnostic notation spells out the whole result, so the number would be found even
        // outside the "values" list that valuesOf reads.
        EXPECT_FALSE(r.result.toDiagnosticNotation().contains(s("X1234567"))) << k.why;
    }
    // The check comes after all the calls, so it covers the values that were read back as well as
    // the refusals.
    for (const char* plain : {"X1234567", "owner only", "Zoë"})
        EXPECT_FALSE(log.mention(s(plain))) << plain;
    EXPECT_FALSE(log.mention(QString::fromLatin1(kOperatorKey.toBase64())));
}

} // namespace

} // namespace orvello_server_field_keys_test
