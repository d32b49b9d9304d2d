// Who may do what to an idea list, on a real server on 127.0.0.1 with its
// own rules: Ada made the list for her trip group and shares it with Bob;
// Cat is in the group but not among the list's members; Dan is in nothing.
// Each refusal is asked twice: of the repository, which says no before
// writing, and of the server, as a write straight to the store.

#include "app/features/ideas/repositories/idea_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/user_repository.h"
#include "platform/docstore/field_value.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace idea_rules_server_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kRefusal = s("permission-denied / Not authorised to modify this list");

template <typename T>
QString refusalOf(QCoro::Task<T>&& task)
{
    try {
        if constexpr (std::is_void_v<T>)
            await(std::move(task));
        else
            (void)await(std::move(task));
    } catch (const docstore::StoreError& e) {
        return e.code() + s(" / ") + e.message();
    }
    return {};
}

docstore::Array idsOf(const QStringList& list)
{
    docstore::Array out;
    for (const QString& id : list)
        out.emplace_back(id);
    return out;
}

docstore::Map fieldsWith(const char* key, docstore::Value value)
{
    docstore::Map m;
    m[s(key)] = std::move(value);
    return m;
}

class IdeaRulesServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        if (HasFatalFailure())
            return;
        cat_ = anotherComputer(s("cat@example.com"));
        dan_ = anotherComputer(s("dan@example.com"));
        docstore::Map group {{s("name"), docstore::Value(s("Lisbon"))}, {s("type"), docstore::Value(s("trip"))},
            {s("createdBy"), docstore::Value(ada())}};
        group[s("members")] = idsOf({ada()});
        group[s("admins")] = idsOf({ada()});
        await(adaStore().doc(s("groups/g1")).set(group));
        await(adaStore().doc(s("groups/g1")).update(
            fieldsWith("members", docstore::FieldValue::arrayUnion(idsOf({cat_->uid})))));
        onAdasComputer([&] {
            list_ = await(ideas_.createList(s("Lisbon Ideas"), IdeaList::kDefaultColorValue, QStringList {ada(), bob()}, s("g1")));
            adasIdea_ = await(ideas_.addIdea(list_, s("Tram 28"), std::nullopt, s("sights"), s("Ada")));
        });
    }
    void TearDown() override
    {
        cat_.reset();
        dan_.reset();
        TwoPeopleOnAServer::TearDown();
    }

    QString listPath() const { return s("ideaLists/") + list_; }
    QString ideaPath(const QString& id) const { return listPath() + s("/ideas/") + id; }
    docstore::Map stored(const QString& path) { return await(adaStore().doc(path).get()).data(); }
    QStringList members() { return fields::stringList(stored(listPath()), "members"); }
    docstore::Map newIdea(const QString& addedBy)
    {
        docstore::Map m = fieldsWith("idea", docstore::Value(s("Sneaked")));
        m[s("addedBy")] = addedBy;
        m[s("deleted")] = false;
        return m;
    }

    const IdeaRepository ideas_;
    QString list_;
    QString adasIdea_;
    std::unique_ptr<Computer> cat_;
    std::unique_ptr<Computer> dan_;
};

} // namespace

TEST_F(IdeaRulesServerTest, MembersChangeTheListTheCreatorAsAnyOtherAndIdeasComeInTheirAuthorsName)
{
    // Bob's idea is his, whoever his app says wrote it.
    const QString bobs = await(ideas_.addIdea(list_, s("Pastéis"), s("Belém"), std::nullopt, s("Bob")));
    EXPECT_EQ(stored(ideaPath(bobs)).at(s("addedBy")).toString(), bob());
    const docstore::DocumentReference claimed = bobStore().collection(listPath() + s("/ideas")).doc();
    EXPECT_EQ(errorCodeOf(claimed.set(newIdea(ada()))), s("permission-denied"));
    EXPECT_EQ(errorCodeOf(bobStore().doc(ideaPath(adasIdea_)).update(fieldsWith("addedBy", docstore::Value(bob())))),
        s("permission-denied"));

    await(ideas_.toggleReaction(list_, adasIdea_, true));
    await(ideas_.updateIdea(list_, adasIdea_, s("Tram 28 at dawn"), std::nullopt, s("sights")));
    await(ideas_.deleteIdea(list_, bobs));
    await(ideas_.updateList(list_, s("Lisbon"), s("May"), 0xFF4CAF50));
    EXPECT_EQ(stored(listPath()).at(s("name")).toString(), s("Lisbon"));

    // A list is made only in its maker's name and with them among its members.
    const QString mine = await(ideas_.createList(s("Books"), IdeaList::kDefaultColorValue));
    docstore::Map forAda = fieldsWith("createdBy", docstore::Value(ada()));
    forAda[s("members")] = idsOf({bob()});
    EXPECT_EQ(errorCodeOf(bobStore().collection(s("ideaLists")).doc().set(forAda)), s("permission-denied"));
    docstore::Map without = fieldsWith("createdBy", docstore::Value(bob()));
    without[s("members")] = idsOf({ada()});
    EXPECT_EQ(errorCodeOf(bobStore().collection(s("ideaLists")).doc().set(without)), s("permission-denied"));
    await(ideas_.reorderLists({mine, list_}));
    EXPECT_EQ(stored(listPath()).at(s("sortOrder")).toInteger(), 1);

    // Bob takes the creator out: she still reads it, but changes nothing.
    await(ideas_.removeMember(list_, ada()));
    EXPECT_EQ(members(), QStringList {bob()});
    onAdasComputer([&] {
        EXPECT_TRUE(await(ideas_.getList(list_)).has_value());
        EXPECT_EQ(refusalOf(ideas_.addMember(list_, ada())), kRefusal);
        EXPECT_EQ(errorCodeOf(adaStore().doc(listPath()).update(
                      fieldsWith("members", docstore::FieldValue::arrayUnion(idsOf({ada()}))))),
            s("permission-denied"));
        EXPECT_EQ(errorCodeOf(adaStore().doc(listPath()).remove()), s("permission-denied"));
    });
    await(ideas_.addMember(list_, ada()));

    // Ada syncs it with the group: Bob, not in it, drops out and is refused.
    onAdasComputer([&] { await(ideas_.syncMembersFromGroup(list_, {ada(), cat_->uid})); });
    EXPECT_EQ(members(), (QStringList {ada(), cat_->uid}));
    EXPECT_EQ(refusalOf(ideas_.updateList(list_, s("Mine"), std::nullopt, 1)), kRefusal);
    EXPECT_EQ(errorCodeOf(bobStore().doc(listPath()).update(fieldsWith("name", docstore::Value(s("Mine"))))),
        s("permission-denied"));

    // Cat, a member now, deletes it with every idea, the deleted one too.
    // The ideas go in the batch that takes the list, so a list that is gone
    // took them along; the server hides a missing list from everybody.
    on(*cat_, [&] { await(ideas_.deleteList(list_)); });
    const docstore::Query adasLists
        = adaStore().collection(s("ideaLists")).where(s("members"), docstore::Op::ArrayContains, ada());
    EXPECT_TRUE(await(adasLists.get()).empty());
    onAdasComputer([&] { EXPECT_FALSE(await(ideas_.getList(list_)).has_value()); });
}

TEST_F(IdeaRulesServerTest, TheGroupsMemberOutsideTheListReadsItButChangesNothingAndAnOutsiderReadsNothing)
{
    using Change = std::function<QCoro::Task<>()>;
    const IdeaRepository& repo = ideas_;
    const QString list = list_;
    const QString idea = adasIdea_;
    const QString catId = cat_->uid;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"updateList", [&] { return repo.updateList(list, s("Mine"), std::nullopt, 1); }},
        {"linkGroup", [&] { return repo.linkGroup(list, s("g1"), {catId}); }},
        {"unlinkGroup", [&] { return repo.unlinkGroup(list, catId); }},
        {"reorderLists", [&] { return repo.reorderLists({list}); }},
        {"deleteList", [&] { return repo.deleteList(list); }},
        {"addMember", [&] { return repo.addMember(list, catId); }},
        {"removeMember", [&] { return repo.removeMember(list, bob()); }},
        {"syncMembersFromGroup", [&] { return repo.syncMembersFromGroup(list, {catId}); }},
        {"addIdea",
            [&]() -> QCoro::Task<> {
                static_cast<void>(co_await repo.addIdea(list, s("x"), std::nullopt, std::nullopt, s("Cat")));
            }},
        {"updateIdea", [&] { return repo.updateIdea(list, idea, s("x"), std::nullopt, std::nullopt); }},
        {"deleteIdea", [&] { return repo.deleteIdea(list, idea); }},
        {"toggleReaction", [&] { return repo.toggleReaction(list, idea, false); }},
        {"markConverted", [&] { return repo.markConverted(list, idea, s("t"), s("k")); }},
    };

    for (Computer* who : {cat_.get(), dan_.get()}) {
        const bool cat = who == cat_.get();
        on(*who, [&] {
            for (const auto& [name, change] : changes)
                EXPECT_EQ(refusalOf(change()), kRefusal) << name << (cat ? " by Cat" : " by Dan");
            // What the repository refuses, the server refuses too.
            docstore::DocumentStore& store = *who->store;
            EXPECT_EQ(errorCodeOf(store.doc(listPath()).update(fieldsWith("name", docstore::Value(s("Mine"))))),
                s("permission-denied"));
            EXPECT_EQ(errorCodeOf(store.doc(listPath()).update(
                          fieldsWith("members", docstore::FieldValue::arrayUnion(idsOf({who->uid}))))),
                s("permission-denied"));
            EXPECT_EQ(errorCodeOf(store.collection(listPath() + s("/ideas")).doc().set(newIdea(who->uid))),
                s("permission-denied"));
            EXPECT_EQ(errorCodeOf(store.doc(ideaPath(idea)).update(
                          fieldsWith("thumbsUp", docstore::FieldValue::arrayUnion(idsOf({who->uid}))))),
                s("permission-denied"));
            EXPECT_EQ(errorCodeOf(store.doc(ideaPath(idea)).remove()), s("permission-denied"));
            EXPECT_EQ(errorCodeOf(store.doc(listPath()).remove()), s("permission-denied"));

            // Cat reads the group's list and its ideas; Dan nothing of it.
            const std::optional<IdeaList> read = await(repo.getList(list));
            EXPECT_EQ(read.has_value(), cat);
            std::optional<docstore::QuerySnapshot> ideas;
            std::optional<QString> failure;
            const docstore::ListenerRegistration live = repo.streamIdeas(
                list, [&](const docstore::QuerySnapshot& snapshot) { ideas = snapshot; },
                [&](const docstore::StoreError& e) { failure = e.code(); });
            // Longer than the store waits for the server's first answer
            // before it serves the cache, so a slow machine's late answer
            // still arrives here and a lost one shows as a wrong count.
            ASSERT_TRUE(testing_support::waitUntil([&] { return ideas || failure; }, 15000));
            if (cat) {
                ASSERT_TRUE(ideas.has_value());
                EXPECT_EQ(IdeaRepository::ideasFromSnapshot(*ideas).size(), 1u);
            } else {
                EXPECT_EQ(failure, s("permission-denied"));
                EXPECT_EQ(errorCodeOf(store.doc(listPath()).get()), s("permission-denied"));
            }
        });
    }
    const docstore::Map list1 = stored(listPath());
    EXPECT_EQ(list1.at(s("name")).toString(), s("Lisbon Ideas"));
    EXPECT_EQ(fields::stringList(list1, "members"), (QStringList {ada(), bob()}));
    EXPECT_EQ(await(adaStore().collection(listPath() + s("/ideas")).get()).size(), 1u);
    EXPECT_TRUE(fields::stringList(stored(ideaPath(idea)), "thumbsDown").isEmpty());
}

// Ada adds Gus, who has no account, as a guest; he signs up with that
// address and finds the list among his own.
TEST_F(IdeaRulesServerTest, AGuestWhoRegistersWithTheAddressTakesTheGuestsPlaceAndNobodyElseCan)
{
    QString guest;
    onAdasComputer([&] {
        guest = await(UserRepository().createGuestUser(s("Gus@example.com"), list_, s("Gus")));
        await(ideas_.addMember(list_, guest));
    });
    EXPECT_EQ(fields::stringList(stored(s("users/") + guest), "invitedToGroups"), QStringList {list_});
    const auto takesPlace = [&](Computer& who) {
        docstore::Map swap;
        swap[s("members")] = idsOf({ada(), bob(), who.uid});
        return who.store->doc(listPath()).update(swap);
    };

    // Dan, verified with his own address, cannot take the guest's place.
    verifyAddress(*dan_, s("dan@example.com"));
    EXPECT_EQ(errorCodeOf(takesPlace(*dan_)), s("permission-denied"));
    on(*dan_, [&] { await(UserRepository().linkPendingAccounts(s("gus@example.com"))); });

    std::unique_ptr<Computer> gus = anotherComputer(s("gus@example.com"));
    // Not before he has proved the address is his.
    EXPECT_EQ(errorCodeOf(takesPlace(*gus)), s("permission-denied"));
    on(*gus, [&] { await(UserRepository().linkPendingAccounts(s("gus@example.com"))); });
    EXPECT_EQ(members(), (QStringList {ada(), bob(), guest}));

    verifyAddress(*gus, s("gus@example.com"));
    // His place only: not one for someone else besides.
    docstore::Map more;
    more[s("members")] = idsOf({ada(), bob(), gus->uid, dan_->uid});
    EXPECT_EQ(errorCodeOf(gus->store->doc(listPath()).update(more)), s("permission-denied"));

    on(*gus, [&] {
        await(UserRepository().linkPendingAccounts(s("gus@example.com")));
        std::optional<docstore::QuerySnapshot> found;
        const docstore::ListenerRegistration live
            = ideas_.streamMyLists([&](const docstore::QuerySnapshot& snapshot) { found = snapshot; });
        ASSERT_TRUE(testing_support::waitUntil([&] { return found && !found->empty(); }));
        const std::vector<IdeaList> lists = IdeaRepository::listsFromSnapshot(*found);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].id, list_);
        // A member like the others.
        await(ideas_.toggleReaction(list_, adasIdea_, true));
    });
    EXPECT_EQ(members(), (QStringList {ada(), bob(), gus->uid}));
    EXPECT_EQ(fields::stringList(stored(ideaPath(adasIdea_)), "thumbsUp"), QStringList {gus->uid});
    gus.reset();
}

} // namespace idea_rules_server_test
