/*
 * Puts field encryption through its whole cycle: text is sealed under a person's own key or a
 * group's key, read back, damaged on purpose and saved again. The fixture loads both keys before
 * each test, since sealing needs a key that is already there. decryptField reports failure through
 * a flag instead of throwing, and encryptForSave uses that flag to decide whether the stored text
 * is kept. Values in the older form go through readLegacyValues first, and decryptField takes its
 * result as a third argument.
 */
#include "app/shared/services/trip_encryption_service.h"
#include "platform/functions/local/field_key_functions.h"
#include "tests/app/shared/notifications/memory_secure_storage.h"
#include "tests/support/app_fixture.h"
#include "tests/support/legacy_field_value.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_encryption_service_test {

using orvello::DecryptedField;
using orvello::EncryptionKeyService;
using orvello::FieldKeyRef;
using orvello::LegacyPlainTexts;
using orvello::TripEncryptionService;
using testing_support::await;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// 64 hex digits make 32 bytes. SetUp stores this key as Base64 in _config/encryption, and the
// tests pass the same raw bytes to legacyFieldValue; the two must match or no older value could be
// read back.
const QByteArray kOperatorKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

docstore::Array ids(const QStringList& list)
{
    docstore::Array a;
    for (const QString& id : list)
        a.push_back(docstore::Value(id));
    return a;
}

// Ada signed in on a computer without a server, its functions the app's
// own; she is in trip group g1, the operators' older key in its place.
class TripEncryptionServiceTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        registry_.add<platform::SecureStorage>(QString::fromLatin1(platform::plugins::kSecureStorage), storage_);
        const platform::DocumentReader asStored = platform::unruledReader([store = store_] { return store; });
        platform::registerFieldKeyFunctions(*functions_, [store = store_] { return store; },
            [this, asStored](platform::CallContext caller, QString path) {
                // Counting here, in the reader handed to the field key functions, lets a test tell
                // whether the server side read a document for older values at all.
                ++legacyCalls_;
                return asStored(std::move(caller), std::move(path));
            });
        ada_ = signUp(s("ada@example.com")).uid;
        put(s("groups/g1"), docstore::Map {{s("createdBy"), docstore::Value(ada_)}, {s("members"), docstore::Value(ids({ada_}))}});
        put(s("_config/encryption"), docstore::Map {{s("key"), docstore::Value(QString::fromLatin1(kOperatorKey.toBase64()))}});
        // The key service is a single instance that outlives each fixture, so keys held from an
        // earlier test are dropped before new ones are loaded. Both ready calls wait until the
        // account and group g1 exist; a group whose key was never loaded makes encryptField throw.
        await(EncryptionKeyService::instance().clear());
        await(crypto().ready(own()));
        await(crypto().ready(group()));
    }
    void TearDown() override
    {
        await(EncryptionKeyService::instance().clear());
        AppFixture::TearDown();
    }
    static const TripEncryptionService& crypto() { return TripEncryptionService::instance(); }
    static FieldKeyRef own() { return FieldKeyRef::own(); }
    static FieldKeyRef group() { return FieldKeyRef::group(s("g1")); }

    std::shared_ptr<MemorySecureStorage> storage_ = std::make_shared<MemorySecureStorage>();
    QString ada_;
    int legacyCalls_ = 0;
};

// Flips one bit of the sealed bytes at `at` (from the end when negative).
QString flipped(const QString& stored, qsizetype at)
{
    // The flip is made on the decoded bytes, which are then encoded again, so the length and the
    // Base64 stay valid and only the content differs. With 48 sealed bytes, -1 picks index 47. The
    // index must fall inside the sealed bytes, and stored must begin with the prefix, whose length
    // is cut off unchecked.
    QByteArray sealed = QByteArray::fromBase64(stored.mid(TripEncryptionService::prefix().size()).toLatin1());
    sealed[at < 0 ? sealed.size() + at : at] = static_cast<char>(sealed[at < 0 ? sealed.size() + at : at] ^ 0x01);
    return TripEncryptionService::prefix() + QString::fromLatin1(sealed.toBase64());
}

} // namespace

TEST_F(TripEncryptionServiceTest, ValuesRoundTripInTheNewFormEachStoredDifferently)
{
    const QStringList values = {s("X1234567"), s("a:b:c"), s("Zoë Ålund — 東京 🧳"), s(" "), QString(4000, u'p')};
    for (const QString& value : values) {
        for (const FieldKeyRef& ref : {own(), group()}) {
            const QString stored = crypto().encryptField(value, ref);
            EXPECT_TRUE(stored.startsWith(s("enc:v2:"))) << stored.toStdString();
            EXPECT_FALSE(stored.contains(value)) << "no plain text in the stored form";
            const DecryptedField read = crypto().decryptField(stored, ref);
            EXPECT_FALSE(read.unreadable) << value.left(20).toStdString();
            EXPECT_EQ(read.plain, value);
            EXPECT_EQ(read.stored, stored);
            EXPECT_NE(crypto().encryptField(value, ref), stored) << "a fresh nonce each time";
        }
    }
    // Empty stays empty, without needing any key.
    EXPECT_EQ(crypto().encryptField(QString(), FieldKeyRef::group(s("not-loaded"))), QString());
    const DecryptedField empty = crypto().decryptField(QString(), FieldKeyRef::group(s("not-loaded")));
    EXPECT_FALSE(empty.unreadable);
    EXPECT_TRUE(empty.plain.isEmpty());
}

TEST_F(TripEncryptionServiceTest, WhatCannotBeReadIsUnreadableNotEmptyOrGuessed)
{
    const QString good = crypto().encryptField(s("P-998877"), own());
    const QString sealed = good.mid(TripEncryptionService::prefix().size());
    struct Case {
        const char* why;
        QString stored;
        FieldKeyRef ref;
    };
    // The eight bytes of P-998877 follow the 24-byte nonce, so index 0 falls in the nonce, index
    // 30 in the ciphertext (24 to 31) and -1 in the tag at the end.
    const std::vector<Case> cases = {
        {"the other owner's key", good, group()},
        {"a key not loaded", good, FieldKeyRef::group(s("elsewhere"))},
        {"a flipped ciphertext bit", flipped(good, 30), own()},
        {"a flipped tag bit", flipped(good, -1), own()},
        {"a flipped nonce bit", flipped(good, 0), own()},
        {"truncated by one character", good.chopped(1), own()},
        {"truncated to its nonce", TripEncryptionService::prefix() + QString::fromLatin1(QByteArray::fromBase64(sealed.toLatin1()).left(24).toBase64()), own()},
        {"the prefix alone", TripEncryptionService::prefix(), own()},
        {"not Base64 after the prefix", TripEncryptionService::prefix() + s("!!!!"), own()},
        // Plain text the older readers took for ciphertext: valid Base64 of
        // 17 bytes or more.
        {"Base64 of 17 bytes", s("QUJDREVGR0hJSktMTU5PUFE="), own()},
        {"Base64-looking letters", s("Passport1234567890123456"), own()},
        {"an older value the server did not read", testing_support::legacyFieldValue(kOperatorKey, QByteArray(16, 'i'), s("x")), own()},
        {"an older value with one part", s("enc:AAAAAAAAAAAAAAAAAAAAAA=="), own()},
    };
    for (const Case& k : cases) {
        const DecryptedField read = crypto().decryptField(k.stored, k.ref);
        EXPECT_TRUE(read.unreadable) << k.why;
        EXPECT_TRUE(read.plain.isEmpty()) << k.why;
        EXPECT_EQ(read.stored, k.stored) << k.why;
        // A save of the value as it was shown puts the stored text back.
        EXPECT_EQ(crypto().encryptForSave(read, QString(), own()), k.stored) << k.why;
    }

    // Plain values from before encryption read as they are.
    for (const QString& plain : {s("Ada Lovelace"), s("123456789"), s("traveller_documents/u1/passport.jpg"),
             s("QUJDREVGR0hJSktMTU5PUA=="), s("abc:def")}) {
        // The 24 characters ending in two pad signs stand for 16 bytes, one short of the 17 at
        // which Base64 is taken for ciphertext, so that value stays plain. The others are too
        // short or contain characters outside Base64.
        const DecryptedField read = crypto().decryptField(plain, own());
        EXPECT_FALSE(read.unreadable) << plain.toStdString();
        EXPECT_EQ(read.plain, plain);
    }
}

TEST_F(TripEncryptionServiceTest, ASaveRewritesWhatWasReadAndKeepsWhatWasNot)
{
    const DecryptedField lost = crypto().decryptField(flipped(crypto().encryptField(s("secret"), own()), 30), own());
    ASSERT_TRUE(lost.unreadable);
    // Typed over: the new value is written.
    const QString typed = crypto().encryptForSave(lost, s("new number"), own());
    EXPECT_EQ(crypto().decryptField(typed, own()).plain, s("new number"));

    const DecryptedField ok = crypto().decryptField(crypto().encryptField(s("kept"), own()), own());
    // Empty input means two things: after an unreadable read it keeps the stored text, after a
    // readable one it clears the field. The flag in DecryptedField tells them apart, so a caller
    // must pass the value as it was read.
    const QString cleared = crypto().encryptForSave(ok, QString(), own());
    EXPECT_EQ(cleared, QString()) << "a readable value cleared on purpose is cleared";

    // Without the key a save fails instead of writing plain text.
    EXPECT_THROW((void)crypto().encryptField(s("x"), FieldKeyRef::group(s("elsewhere"))), std::logic_error);
}

TEST_F(TripEncryptionServiceTest, OlderValuesAreReadThroughTheServerAndOnlyWhenThereAreAny)
{
    const QString number = testing_support::legacyFieldValue(kOperatorKey, QByteArray(16, 'a'), s("GB123"));
    const QString phone = testing_support::legacyFieldValue(kOperatorKey, QByteArray(16, 'b'), s("+33 6 12 34 56 78 · Zoé"));
    const QString fresh = crypto().encryptField(s("fresh"), own());
    const QString path = s("users/") + ada_ + s("/traveller_profile/data");
    docstore::Map contact {{s("phoneNumbers"), docstore::Value(docstore::Array {docstore::Value(phone), docstore::Value(fresh)})}};
    docstore::Map data {{s("passport"), docstore::Value(docstore::Map {{s("number"), docstore::Value(number)}})},
        {s("emergencyContacts"), docstore::Value(docstore::Array {docstore::Value(contact)})}};
    // The server side is given a path and reads the document itself, so the data must be stored as
    // well as passed in.
    put(path, data);

    const LegacyPlainTexts legacy = await(crypto().readLegacyValues(path, data, {s("passport"), s("emergencyContacts")}));
    // Two older values, one in a map and one in a list further down, still cost a single document
    // read.
    EXPECT_EQ(legacyCalls_, 1);
    EXPECT_EQ(crypto().decryptField(number, own(), legacy).plain, s("GB123"));
    const DecryptedField read = crypto().decryptField(phone, own(), legacy);
    EXPECT_FALSE(read.unreadable);
    EXPECT_EQ(read.plain, s("+33 6 12 34 56 78 · Zoé"));
    EXPECT_EQ(crypto().decryptField(fresh, own(), legacy).plain, s("fresh"));
    // The next save writes it in the new form.
    EXPECT_TRUE(crypto().encryptForSave(read, read.plain, own()).startsWith(s("enc:v2:")));

    // Nothing older among the fields: no call.
    const docstore::Map newer {{s("passport"), docstore::Value(docstore::Map {{s("number"), docstore::Value(fresh)}})}};
    EXPECT_TRUE(await(crypto().readLegacyValues(path, newer, {s("passport")})).isEmpty());
    EXPECT_EQ(legacyCalls_, 1);

    // A failing call reads them as unreadable, which a save keeps.
    const LegacyPlainTexts none = await(crypto().readLegacyValues(s("not a path"), data, {s("passport")}));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(crypto().decryptField(number, own(), none).unreadable);
}

TEST_F(TripEncryptionServiceTest, TheKeyIsNeverHandedOut)
{
    // SetUp has both keys loaded, so the empty answer is not merely that of a service without
    // keys.
    EXPECT_EQ(await(crypto().exportKey()), std::nullopt);
}

} // namespace trip_encryption_service_test
