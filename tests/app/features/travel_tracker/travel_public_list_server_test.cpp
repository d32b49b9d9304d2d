// Ada's travel list read from Bob's computer and a stranger's, both on one
// orvello-server: the server's rules, not only the app's own check, decide
// who sees it.
#include "app/features/travel_tracker/repositories/travel_repository.h"

#include "tests/support/two_people_on_a_server.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace travel_public_list_server_test {

namespace {

using docstore::Array;
using docstore::Map;
using docstore::Value;
using orvello::TravelEntry;
using orvello::TravelProfile;
using orvello::TravelRepository;
using orvello::TravelStatus;
using testing_support::await;

class TravelPublicListOnAServer : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        onAdasComputer([&] {
            TravelEntry france;
            france.id = QStringLiteral("FR");
            france.countryName = QStringLiteral("France");
            france.statuses = {TravelStatus::visited};
            await(TravelRepository().setCountry(france));
        });
    }

    void makePublic(bool isPublic)
    {
        onAdasComputer([&] {
            TravelProfile profile;
            profile.isPublic = isPublic;
            await(TravelRepository().saveProfile(profile));
        });
    }
    // What `uid` reads of Ada's list, straight from the store past the
    // app's own check, and through the repository.
    struct Seen {
        bool storeProfile;
        bool storeEntries;
        bool repositoryProfile;
        std::size_t repositoryEntries;
    };
    Seen seenBy(Computer* computer)
    {
        Seen seen {};
        const auto look = [&] {
            const QString profilePath = QStringLiteral("travelProfiles/") + ada();
            seen.storeProfile = testing_support::errorCodeOf(orvello::defaultStore()->doc(profilePath).get()).isEmpty();
            seen.storeEntries
                = testing_support::errorCodeOf(orvello::defaultStore()->collection(profilePath + QStringLiteral("/countries")).get())
                      .isEmpty();
            seen.repositoryProfile = await(TravelRepository().getPublicProfile(ada())).has_value();
            seen.repositoryEntries = await(TravelRepository().getPublicEntries(ada())).size();
        };
        if (computer)
            on(*computer, look);
        else
            look();
        return seen;
    }
};

} // namespace

TEST_F(TravelPublicListOnAServer, OnlyAContactOfTheOwnerReadsAPublicList)
{
    std::unique_ptr<Computer> sam = anotherComputer(QStringLiteral("sam@example.com"));
    await(adaStore().collection(QStringLiteral("users/%1/contacts").arg(ada())).doc().set(
        Map {{QStringLiteral("name"), Value("Bob")}, {QStringLiteral("linkedUid"), Value(bob())}}));

    makePublic(true);
    const Seen contact = seenBy(nullptr);
    EXPECT_TRUE(contact.storeProfile);
    EXPECT_TRUE(contact.storeEntries);
    EXPECT_TRUE(contact.repositoryProfile);
    EXPECT_EQ(contact.repositoryEntries, 1u);

    const Seen stranger = seenBy(sam.get());
    EXPECT_FALSE(stranger.storeProfile);
    EXPECT_FALSE(stranger.storeEntries);
    EXPECT_FALSE(stranger.repositoryProfile);
    EXPECT_EQ(stranger.repositoryEntries, 0u);

    makePublic(false);
    const Seen privateList = seenBy(nullptr);
    EXPECT_FALSE(privateList.storeProfile);
    EXPECT_FALSE(privateList.storeEntries);
    EXPECT_FALSE(privateList.repositoryProfile);
    EXPECT_EQ(privateList.repositoryEntries, 0u);
    sam.reset();
}

} // namespace travel_public_list_server_test
