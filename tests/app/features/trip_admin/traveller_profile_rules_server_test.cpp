// Who may reach a traveller's own records, on a real server on 127.0.0.1
// with its own rules: Cat keeps her profile, her medical record and her
// uploaded documents; Dan shares a trip group with her and Eve is in
// nothing. Neither of them reads or writes any of it, through the app's
// repository or straight to the store, the object storage or the server
// function that reads older values.

#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/shared/services/trip_encryption_service.h"
#include "platform/docstore/field_value.h"
#include "platform/storage/remote/remote_object_storage.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace traveller_profile_rules_server_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// Expected from the repository, the store, the object storage and the server function alike, so
// one constant serves all the checks.
const QString kDenied = QStringLiteral("permission-denied");

// Mixes plain values with ones that are stored encrypted, the passport number and the phone
// number. Dan and Eve save the same record as their own, which shows that a refusal depends on
// whose record it is and not on its content.
TravellerProfile catsProfile()
{
    TravellerProfile p;
    PersonalId id;
    id.fullLegalName = s("Cat Ferreira");
    id.nationality = s("Portuguese");
    p.personalId = id;
    PassportDetails passport;
    passport.number = s("P1234567");
    passport.countryOfIssue = s("Portugal");
    p.passport = passport;
    EmergencyContact contact;
    contact.id = s("c1");
    contact.fullName = s("Rui Ferreira");
    contact.relationship = s("Brother");
    contact.phoneNumbers = {s("+351 912 345 678")};
    p.emergencyContacts = {contact};
    return p;
}

MedicalInfo catsMedical()
{
    MedicalInfo m;
    m.allergies = {s("Penicillin")};
    m.bloodType = s("A+");
    return m;
}

// Sets up three signed-in computers against one server, each with its own device storage and
// object storage. Code run through on() acts as the person at that computer, while the path
// helpers point at Cat's records whoever is acting.
class TravellerProfileRulesServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        // A fatal failure in the base's SetUp only leaves that function, so it has to be checked
        // here before the server is used.
        if (HasFatalFailure())
            return;
        cat_ = withDevice(anotherComputer(s("cat@example.com")));
        dan_ = withDevice(anotherComputer(s("dan@example.com")));
        eve_ = withDevice(anotherComputer(s("eve@example.com")));
        docstore::Map group {{s("name"), docstore::Value(s("Porto"))}, {s("type"), docstore::Value(s("trip"))},
            {s("createdBy"), docstore::Value(cat_->uid)}};
        // Cat creates the group with herself as sole member and admin, and Dan is added by the
        // update below. Eve is left out.
        group[s("members")] = docstore::Array {docstore::Value(cat_->uid)};
        group[s("admins")] = docstore::Array {docstore::Value(cat_->uid)};
        await(cat_->store->doc(s("groups/g1")).set(group));
        docstore::Map joined;
        // The union adds Dan to the stored members, where a plain array would replace the list and
        // drop Cat.
        joined[s("members")] = docstore::FieldValue::arrayUnion(docstore::Array {docstore::Value(dan_->uid)});
        await(cat_->store->doc(s("groups/g1")).update(joined));
    }
    void TearDown() override
    {
        for (std::unique_ptr<Computer>* c : {&cat_, &dan_, &eve_}) {
            // SetUp may have stopped before the computers existed, so each pointer is checked. The
            // key is cleared inside on(), so that it happens as the person at that computer.
            if (*c)
                on(**c, [] { await(EncryptionKeyService::instance().clear()); });
        }
        // The computers go before the base takes down what they are connected to.
        cat_.reset();
        dan_.reset();
        eve_.reset();
        TwoPeopleOnAServer::TearDown();
    }

    // The device storage and the server's object storage of the computer.
    std::unique_ptr<Computer> withDevice(std::unique_ptr<Computer> c)
    {
        // Each computer gets a storage of its own, so a key kept for Cat cannot turn up on Dan's
        // or Eve's device.
        c->registry.add<platform::SecureStorage>(
            QString::fromLatin1(platform::plugins::kSecureStorage), std::make_shared<MemorySecureStorage>());
        // Built on this computer's connection, so the server judges each file request by the
        // person signed in there.
        c->registry.add<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage),
            std::make_shared<platform::RemoteObjectStorage>(c->connection, c->cache.path()));
        return c;
    }
    static std::shared_ptr<platform::ObjectStorage> objects()
    {
        // Looked up on each call, so it gives the storage of the computer whose on() block is
        // running and must be called inside one.
        return PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    }

    QString profilePath() const { return s("users/") + cat_->uid + s("/traveller_profile/data"); }
    QString medicalPath() const { return s("users/") + cat_->uid + s("/traveller_medical/data"); }
    QString scanPath() const { return s("traveller_documents/") + cat_->uid + s("/passport.pdf"); }

    std::unique_ptr<Computer> cat_;
    std::unique_ptr<Computer> dan_;
    std::unique_ptr<Computer> eve_;
};

} // namespace

TEST_F(TravellerProfileRulesServerTest, TheOwnerAloneReadsAndWritesHerRecordsAndDocuments)
{
    const TravellerProfileRepository repo;
    on(*cat_, [&] {
        await(repo.saveProfile(catsProfile()));
        // The sharing entry names the group Dan belongs to, and yet he is refused below: the entry
        // alone does not open the document to members.
        await(repo.updateSharing(s("g1"), {s("personalId")}));
        await(repo.saveMedical(catsMedical()));
        EXPECT_EQ(await(repo.uploadPersonalDocument("%PDF-1.4 scan", s("application/pdf"), s("passport.pdf"))), scanPath());
        TravellerProfile expected = catsProfile();
        // Sharing was set after the save, so the expected record is the saved one plus this entry.
        expected.sharedWithGroups[s("g1")] = {s("personalId")};
        EXPECT_EQ(await(repo.getProfile())->record, expected);
        EXPECT_EQ(await(repo.getMedical())->record, catsMedical());
        const QString url = await(repo.getDownloadUrl(scanPath()));
        EXPECT_EQ(objects()->pathFromDownloadUrl(url), scanPath());
        EXPECT_EQ(await(objects()->getData(scanPath())), QByteArray("%PDF-1.4 scan"));
    });
    // Taken in stored form through Cat's own connection, to be compared once the others have tried
    // to change the documents.
    const docstore::Map profileBefore = await(cat_->store->doc(profilePath()).get()).data();
    const docstore::Map medicalBefore = await(cat_->store->doc(medicalPath()).get()).data();

    for (Computer* who : {dan_.get(), eve_.get()}) {
        const std::string name = who == dan_.get() ? "Dan, in her group" : "Eve, an outsider";
        on(*who, [&] {
            // Through the app, aimed at her records.
            const QString catsId = cat_->uid;
            // The repository takes the owner's id from this function, so its paths are Cat's while
            // the requests go out as Dan or Eve. That leaves the server's rules to refuse them.
            const TravellerProfileRepository aimed([catsId] { return catsId; });
            EXPECT_EQ(errorCodeOf(aimed.getProfile()), kDenied) << name;
            EXPECT_EQ(errorCodeOf(aimed.getMedical()), kDenied) << name;
            EXPECT_EQ(errorCodeOf(aimed.saveProfile(catsProfile())), kDenied) << name;
            EXPECT_EQ(errorCodeOf(aimed.updateEmergencyContacts({})), kDenied) << name;
            EXPECT_EQ(errorCodeOf(aimed.updateSharing(s("g1"), {s("passport")})), kDenied) << name;
            EXPECT_EQ(errorCodeOf(aimed.removeGroupFromSharing(s("g1"))), kDenied) << name;
            EXPECT_EQ(errorCodeOf(aimed.saveMedical(catsMedical())), kDenied) << name;
            EXPECT_EQ(errorCodeOf(aimed.uploadPersonalDocument("x", s("application/pdf"), s("passport.pdf"))), kDenied) << name;

            // Straight to the store and the object storage.
            docstore::DocumentStore& store = *who->store;
            for (const QString& path : {profilePath(), medicalPath()}) {
                EXPECT_EQ(errorCodeOf(store.doc(path).get()), kDenied) << name << " reads " << path.toStdString();
                docstore::Map overwrite;
                // A write that got through would replace the document with this single field, and
                // the comparison at the end would show it.
                overwrite[s("bloodType")] = s("0-");
                EXPECT_EQ(errorCodeOf(store.doc(path).set(overwrite)), kDenied) << name;
                EXPECT_EQ(errorCodeOf(store.doc(path).remove()), kDenied) << name;
            }
            const std::shared_ptr<platform::ObjectStorage> files = objects();
            EXPECT_EQ(errorCodeOf(files->getData(scanPath())), kDenied) << name;
            // Besides the content, the file's metadata, its download link and the folder listing
            // are refused, since each would reveal that she has uploaded something.
            EXPECT_EQ(errorCodeOf(files->metadata(scanPath())), kDenied) << name;
            EXPECT_EQ(errorCodeOf(files->downloadUrl(scanPath())), kDenied) << name;
            EXPECT_EQ(errorCodeOf(files->putData(scanPath(), "forged", s("application/pdf"))), kDenied) << name;
            EXPECT_EQ(errorCodeOf(files->remove(scanPath())), kDenied) << name;
            EXPECT_EQ(errorCodeOf(files->list(s("traveller_documents/") + cat_->uid)), kDenied) << name;

            // Nor does the server read her older values for anyone else.
            const std::shared_ptr<platform::Functions> functions
                = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
            // Names Cat's profile document and its passport field, so the function has to check
            // who is asking before it decrypts anything.
            QVariantMap request;
            request.insert(s("path"), profilePath());
            request.insert(s("fields"), QStringList {s("passport")});
            EXPECT_EQ(errorCodeOf(functions->call(s("decryptLegacyFields"), request)), kDenied) << name;

            // Their own records are theirs to keep.
            const TravellerProfileRepository own;
            await(own.saveProfile(catsProfile()));
            EXPECT_EQ(await(own.getProfile())->record.passport->number, s("P1234567"));
        });
    }

    // The error codes alone would not reveal a write that was reported as denied but still took
    // effect, so the stored data is compared as well.
    EXPECT_EQ(await(cat_->store->doc(profilePath()).get()).data(), profileBefore);
    EXPECT_EQ(await(cat_->store->doc(medicalPath()).get()).data(), medicalBefore);
    on(*cat_, [&] { EXPECT_EQ(await(objects()->getData(scanPath())), QByteArray("%PDF-1.4 scan")); });
}

} // namespace traveller_profile_rules_server_test
