// Encrypted fields between computers on a real server on 127.0.0.1 with its
// own rules: what Bob writes on one computer reads back on his second one,
// and Ada, in none of his groups, gets neither his keys nor his values.

#include "app/shared/services/trip_encryption_service.h"
#include "platform/auth/local/local_auth.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_encryption_server_test {

using namespace orvello;
using testing_support::await;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

class TripEncryptionServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        if (HasFatalFailure())
            return;
        laptop_ = secondComputerOf(s("bob@example.com"));
        // Each computer its own device storage.
        const auto addStorage = [] {
            PlatformServices::registry()->add<platform::SecureStorage>(
                QString::fromLatin1(platform::plugins::kSecureStorage), std::make_shared<MemorySecureStorage>());
        };
        addStorage();
        onAdasComputer(addStorage);
        on(*laptop_, addStorage);
        docstore::Map group {{s("name"), docstore::Value(s("Lisbon"))}, {s("type"), docstore::Value(s("trip"))},
            {s("createdBy"), docstore::Value(bob())}};
        group[s("members")] = docstore::Array {docstore::Value(bob())};
        group[s("admins")] = docstore::Array {docstore::Value(bob())};
        await(bobStore().doc(s("groups/g1")).set(group));
    }
    void TearDown() override
    {
        const auto clear = [] { await(EncryptionKeyService::instance().clear()); };
        if (laptop_)
            on(*laptop_, clear);
        onAdasComputer(clear);
        clear();
        laptop_.reset();
        TwoPeopleOnAServer::TearDown();
    }
    static const TripEncryptionService& crypto() { return TripEncryptionService::instance(); }
    QString profilePath() const { return s("users/") + bob() + s("/traveller_profile/data"); }

    std::unique_ptr<Computer> laptop_;
};

} // namespace

TEST_F(TripEncryptionServerTest, ASecondComputerOfTheAccountReadsWhatTheFirstWrote)
{
    // On Bob's computer.
    await(crypto().ready(FieldKeyRef::own()));
    await(crypto().ready(FieldKeyRef::group(s("g1"))));
    const QString stored = crypto().encryptField(s("P-44 0192 Ærø"), FieldKeyRef::own());
    const QString tripStored = crypto().encryptField(s("penicillin"), FieldKeyRef::group(s("g1")));
    await(bobStore().doc(profilePath()).set(docstore::Map {{s("passportNumber"), docstore::Value(stored)}}));
    // Memory of one process holds the keys of all three computers here: the
    // laptop starts from nothing, as a computer of its own would.
    on(*laptop_, [&] {
        await(EncryptionKeyService::instance().clear());
        await(crypto().ready(FieldKeyRef::own()));
        await(crypto().ready(FieldKeyRef::group(s("g1"))));
        const docstore::DocumentReference ref = laptop_->store->doc(profilePath());
        const docstore::Map read = await(ref.get()).data();
        const DecryptedField field = crypto().decryptField(read.at(s("passportNumber")).toString(), FieldKeyRef::own());
        EXPECT_FALSE(field.unreadable);
        EXPECT_EQ(field.plain, s("P-44 0192 Ærø"));
        EXPECT_EQ(crypto().decryptField(tripStored, FieldKeyRef::group(s("g1"))).plain, s("penicillin"));
    });

    onAdasComputer([&] {
        await(EncryptionKeyService::instance().clear());
        // Her own key is not his.
        await(crypto().ready(FieldKeyRef::own()));
        EXPECT_TRUE(crypto().decryptField(stored, FieldKeyRef::own()).unreadable);
        // His group's key is refused her.
        try {
            await(crypto().ready(FieldKeyRef::group(s("g1"))));
            ADD_FAILURE() << "an outsider got the group's key";
        } catch (const platform::FunctionsError& e) {
            EXPECT_EQ(e.code(), s("permission-denied"));
        }
        EXPECT_TRUE(crypto().decryptField(tripStored, FieldKeyRef::group(s("g1"))).unreadable);
    });
}

} // namespace trip_encryption_server_test
