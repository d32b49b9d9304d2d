// The seasonal links document as the service reads and writes it, on the
// app's local store.
#include "app/features/cookbook/services/seasonal_links_service.h"

#include "tests/support/app_fixture.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace seasonal_links_service_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

class SeasonalLinksServiceTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        signUp(u"cleo@example.com"_s);
    }
    // Parses the document as it stands in the store, so the tests of linking see what was written
    // without waiting for a stream.
    SeasonalLinks stored() { return SeasonalLinksService::linksOf(read(SeasonalLinksService::documentPath())); }
};

} // namespace

TEST_F(SeasonalLinksServiceTest, TheStreamGivesNoLinksForAMissingDocumentAndLeavesOutWrongShapes)
{
    // Declared before the registration, so it is destroyed after it; the callback holds a
    // reference to it.
    std::vector<SeasonalLinks> seen;
    const docstore::ListenerRegistration listening
        = SeasonalLinksService::streamLinks([&](const SeasonalLinks& links) { seen.push_back(links); });
    // A missing document still causes a delivery, an empty one. It has to arrive before back() is
    // called, which is undefined on an empty vector.
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_TRUE(seen.back().isEmpty());

    // Only Mojito has a string as its value; the number and the null are to be left out without
    // losing the rest of the season.
    Map summer {{u"Mojito"_s, Value(u"m1"_s)}, {u"Paloma"_s, Value(qint64(7))}, {u"Nojito"_s, Value(nullptr)}};
    put(SeasonalLinksService::documentPath(),
        Map {{u"summer"_s, Value(summer)}, {u"winter"_s, Value(u"not a map"_s)}, {u"spring"_s, Value(Map {})}});
    // Until the new document is delivered, back() is still the empty first delivery.
    ASSERT_TRUE(waitUntil([&] { return seen.back().contains(u"summer"_s); }));
    const SeasonalLinks links = seen.back();
    EXPECT_EQ(links.value(u"summer"_s), (SeasonLinks {{u"Mojito"_s, u"m1"_s}}));
    EXPECT_FALSE(links.contains(u"winter"_s));
    // value() also gives an empty map for a missing key, so this holds whether or not the empty
    // season is kept.
    EXPECT_TRUE(links.value(u"spring"_s).isEmpty());
}

TEST_F(SeasonalLinksServiceTest, LinkingAddsOrReplacesOneEntryAndUnlinkingRemovesOnlyThatOne)
{
    // Names with a blank, "&", "ñ" and a full stop each stay one key.
    const QString pear = u"Pear & Ginger Collins"_s;
    const QString pina = u"Piña Colada"_s;
    // A dot can separate the parts of a field path, so a name like this could end up as a map "Dr"
    // with an entry inside it.
    const QString dotted = u"Dr. Funk"_s;
    await(SeasonalLinksService::linkDrink(u"autumn"_s, pear, u"r1"_s));
    await(SeasonalLinksService::linkDrink(u"autumn"_s, u"Autumn Punch"_s, u"r2"_s));
    await(SeasonalLinksService::linkDrink(u"summer"_s, pina, u"r3"_s));
    await(SeasonalLinksService::linkDrink(u"summer"_s, dotted, u"r4"_s));
    // Linked again: replaced, the rest untouched.
    await(SeasonalLinksService::linkDrink(u"autumn"_s, pear, u"r9"_s));
    EXPECT_EQ(stored(), (SeasonalLinks {{u"autumn"_s, {{pear, u"r9"_s}, {u"Autumn Punch"_s, u"r2"_s}}},
                            {u"summer"_s, {{pina, u"r3"_s}, {dotted, u"r4"_s}}}}));

    await(SeasonalLinksService::unlinkDrink(u"autumn"_s, pear));
    await(SeasonalLinksService::unlinkDrink(u"summer"_s, dotted));
    EXPECT_EQ(stored(), (SeasonalLinks {{u"autumn"_s, {{u"Autumn Punch"_s, u"r2"_s}}}, {u"summer"_s, {{pina, u"r3"_s}}}}));
    // Looks at the raw map, because linksOf() leaves out values that are not strings and would
    // hide a nested leftover.
    const Map summer = read(SeasonalLinksService::documentPath()).at(u"summer"_s).toMap();
    EXPECT_EQ(summer.size(), 1u) << "a dotted name must not leave a nested map behind";

    await(SeasonalLinksService::unlinkDrink(u"summer"_s, pina));
    EXPECT_TRUE(stored().value(u"summer"_s).isEmpty());
    // Unlinking what is not linked changes nothing.
    await(SeasonalLinksService::unlinkDrink(u"winter"_s, u"Hot Toddy"_s));
    // Winter was never written, yet the call goes through because the document exists; with no
    // document at all it fails, as the next test shows.
    EXPECT_EQ(stored().value(u"autumn"_s), (SeasonLinks {{u"Autumn Punch"_s, u"r2"_s}}));
}

TEST_F(SeasonalLinksServiceTest, FailuresReachTheCaller)
{
    // Unlinking needs the document to exist, while linking creates it, as the first link of the
    // test above does.
    EXPECT_EQ(errorCodeOf(SeasonalLinksService::unlinkDrink(u"spring"_s, u"Garden Collins"_s)), u"not-found"_s);
    // An empty drink name and an empty recipe id are both refused, and the last check shows that
    // neither attempt created the document.
    EXPECT_EQ(errorCodeOf(SeasonalLinksService::linkDrink(u"spring"_s, QString(), u"r1"_s)), u"invalid-argument"_s);
    EXPECT_EQ(errorCodeOf(SeasonalLinksService::linkDrink(u"spring"_s, u"Garden Collins"_s, QString())), u"invalid-argument"_s);
    EXPECT_FALSE(exists(SeasonalLinksService::documentPath()));
}

} // namespace seasonal_links_service_test
