/*
 * Checks how an idea list is built from a stored map, and how the repository creates lists and
 * fetches them again. The record tests need no store: they feed maps straight to fromJson. The
 * repository tests act as Alice through a callback that returns her id, put documents into the
 * store to set the scene, and then compare both the raw document and the list read back.
 */
#include "app/features/ideas/models/idea_list.h"
#include "app/features/ideas/repositories/idea_repository.h"

#include "tests/support/app_fixture.h"

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");

TEST(IdeaListRecord, MissingOrWrongKeysTakeTheirDefaults)
{
    const IdeaList bare = IdeaList::fromJson(QStringLiteral("i1"), {});
    EXPECT_EQ(bare.id, QStringLiteral("i1"));
    EXPECT_EQ(bare.name, QStringLiteral("Untitled"));
    // The literal is 0xFF2196F3 in decimal, written out so that a change of the default constant
    // is noticed here.
    EXPECT_EQ(bare.colorValue, 4280391411);
    EXPECT_EQ(bare.sortOrder, 0);
    EXPECT_TRUE(bare.members.isEmpty());
    EXPECT_TRUE(bare.createdBy.isEmpty());
    EXPECT_TRUE(bare.createdAt.isValid());

    // A value of the wrong kind counts as a missing one: the string "alice" does not become a list
    // of one member, and a null group id reads as no group.
    const IdeaList wrong = IdeaList::fromJson(QStringLiteral("i1"),
        {{QStringLiteral("name"), 3}, {QStringLiteral("members"), QStringLiteral("alice")},
            {QStringLiteral("colorValue"), QStringLiteral("blue")}, {QStringLiteral("linkedGroupId"), nullptr}});
    EXPECT_EQ(wrong.name, QStringLiteral("Untitled"));
    EXPECT_TRUE(wrong.members.isEmpty());
    EXPECT_EQ(wrong.colorValue, IdeaList::kDefaultColorValue);
    EXPECT_FALSE(wrong.linkedGroupId.has_value());
}

class IdeaRepositoryTest : public AppFixture {
protected:
    // The user id comes from this callback, so no sign-up is needed; an empty string stands for
    // nobody signed in.
    IdeaRepository repo{[] { return kAlice; }};
};

TEST_F(IdeaRepositoryTest, CreateListGoesAfterTheListsTheUserSeesAndReadsBack)
{
    // Seen: one of her own and one shared with her; not seen: Bob's alone.
    put(QStringLiteral("ideaLists/a"), {{QStringLiteral("members"), docstore::Array{kAlice}}});
    put(QStringLiteral("ideaLists/b"), {{QStringLiteral("members"), docstore::Array{kBob, kAlice}}});
    put(QStringLiteral("ideaLists/c"), {{QStringLiteral("members"), docstore::Array{kBob}}});

    const QString id = await(repo.createList(QStringLiteral("Trip Ideas"), IdeaList::kDefaultColorValue,
        QStringList{kAlice, kBob}, QStringLiteral("g1")));
    const docstore::Map doc = read(QStringLiteral("ideaLists/") + id);
    // Lists a and b hold Alice, c does not, so two are seen and the new one gets 2. Neither has a
    // sortOrder, so the highest order plus one would not give this number.
    EXPECT_EQ(doc.at(QStringLiteral("sortOrder")).toInteger(), 2);
    EXPECT_EQ(doc.at(QStringLiteral("createdBy")).toString(), kAlice);
    EXPECT_TRUE(doc.at(QStringLiteral("updatedAt")).asTimestamp().has_value());
    // Optional values left out by the caller are stored as null, not omitted; count tells a
    // missing key from a null one before the value is read.
    for (const char* key : {"description", "householdId"}) {
        ASSERT_TRUE(doc.count(QString::fromLatin1(key))) << key;
        EXPECT_TRUE(doc.at(QString::fromLatin1(key)).isNull()) << key;
    }

    const std::optional<IdeaList> back = await(repo.getList(id));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, QStringLiteral("Trip Ideas"));
    EXPECT_EQ(back->members, (QStringList{kAlice, kBob}));
    EXPECT_EQ(back->linkedGroupId, QStringLiteral("g1"));
    EXPECT_EQ(back->colorValue, IdeaList::kDefaultColorValue);
    EXPECT_EQ(back->sortOrder, 2);
}

TEST_F(IdeaRepositoryTest, CreateListWithoutMembersHasTheCreatorAlone)
{
    // No member list is given, so the creator is filled in; she sees no list yet, which makes the
    // sortOrder 0.
    const QString id = await(repo.createList(QStringLiteral("Gifts"), 0xFFE91E63, std::nullopt, std::nullopt,
        QStringLiteral("for the family"), QStringLiteral("h1")));
    const docstore::Map doc = read(QStringLiteral("ideaLists/") + id);
    EXPECT_EQ(strings(doc.at(QStringLiteral("members"))), QStringList{kAlice});
    EXPECT_TRUE(doc.at(QStringLiteral("linkedGroupId")).isNull());
    EXPECT_EQ(doc.at(QStringLiteral("description")).toString(), QStringLiteral("for the family"));
    EXPECT_EQ(doc.at(QStringLiteral("householdId")).toString(), QStringLiteral("h1"));
    EXPECT_EQ(doc.at(QStringLiteral("sortOrder")).toInteger(), 0);
}

TEST_F(IdeaRepositoryTest, CreateListSignedOutFailsAndWritesNothing)
{
    IdeaRepository signedOut{[] { return QString(); }};
    EXPECT_EQ(errorCodeOf(signedOut.createList(QStringLiteral("X"), IdeaList::kDefaultColorValue)),
        QStringLiteral("unauthenticated"));
    // An error alone would not prove that the refusal came before the write, so the collection is
    // counted too.
    EXPECT_EQ(await(store().collection(QStringLiteral("ideaLists")).get()).size(), 0);
}

TEST_F(IdeaRepositoryTest, GetListGivesNothingForAMissingListABadIdOrAFailedRead)
{
    put(QStringLiteral("ideaLists/x"), {{QStringLiteral("name"), QStringLiteral("Films")}});
    EXPECT_FALSE(await(repo.getList(QStringLiteral("missing"))).has_value());
    // An id with a slash in it gives an empty result like an unknown one, instead of an exception
    // the caller must catch.
    EXPECT_FALSE(await(repo.getList(QStringLiteral("../x"))).has_value());
    EXPECT_FALSE(await(repo.getList(QString())).has_value());
    // List x does exist, so the empty result comes from the failing read alone; the last read,
    // with failures off, proves that.
    setReadsFail(true);
    EXPECT_FALSE(await(repo.getList(QStringLiteral("x"))).has_value());
    setReadsFail(false);
    EXPECT_EQ(await(repo.getList(QStringLiteral("x")))->name, QStringLiteral("Films"));
}

} // namespace
