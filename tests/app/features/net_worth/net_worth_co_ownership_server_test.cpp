// Sharing an item between two people's computers on a real server on
// 127.0.0.1 with its own rules: Bob names a co-owner from the item's co-owner
// section, the invitation lands in their inbox and they answer it in the
// message centre; proposals keep the two copies in step. What nobody else
// may do is refused by the server, not only by the app.

#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/features/net_worth/services/net_worth_update_proposals.h"
#include "app/features/net_worth/widgets/net_worth_co_owner_section.h"
#include "app/features/notifications/message_centre_host.h"
#include "app/features/notifications/message_centre_tap_actions.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "tests/support/two_people_on_a_server.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace net_worth_co_ownership_server_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;

namespace {

// The message centre's side of a tap: answered notices are filed nowhere.
class CoOwnershipInbox : public MessageCentreHost {
public:
    // The widget is borrowed, not owned; whoever builds the inbox keeps the window alive.
    explicit CoOwnershipInbox(QWidget* view)
        : view_(view)
    {
    }
    QWidget* view() const override { return view_; }
    QCoro::Task<> archiveItem(QString) override { co_return; }
    void showAsRead(const QString&) override { }

private:
    // A QPointer becomes null by itself when its widget is destroyed, so view() then returns null
    // instead of a dangling address.
    QPointer<QWidget> view_;
};

// The helpers below act as whoever is signed in at that moment. The same stored() or inbox() call
// reads Bob's side in the plain test body and Ada's side inside onAdasComputer, so moving a call
// in or out of such a block changes whose data it checks.
class NetWorthCoOwnershipServerTest : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        window_.resize(600, 500);
        // Built after the base set-up and anew for each test; it points at window_, a member of
        // this fixture.
        host_ = std::make_unique<CoOwnershipInbox>(&window_);
    }
    void TearDown() override
    {
        // The dialog responder and the banner queue are global to the process. answer() clears the
        // responder itself, but an exception in the middle of it would skip that, and the leftover
        // answer would reach the next test's dialogs.
        setAppDialogResponder({});
        BannerQueue::instance().clear();
        host_.reset();
        TwoPeopleOnAServer::TearDown();
    }

    // Bob's house, as his net-worth screen adds it.
    NetWorthItem bobsHouse()
    {
        const NetWorthRepository repo;
        // 320000 is the figure later checks come back to: a copy that still reads 320000 has not
        // taken a refused or unanswered change.
        const QString id = await(repo.createItem(u"Mill House"_s, u"Deeds at the bank"_s,
            NetWorthItemType::primaryResidence, 320000));
        // Read back from the server rather than built by hand, so the tests start from the item as
        // it was really stored.
        return *await(repo.getItem(id));
    }

    // A missing item is reported as a failure, yet a default item is returned, so the calling test
    // runs on to its own checks instead of dereferencing an empty optional.
    NetWorthItem stored(const QString& id)
    {
        const NetWorthRepository repo;
        const std::optional<NetWorthItem> item = await(repo.getItem(id));
        EXPECT_TRUE(item) << id.toStdString();
        return item.value_or(NetWorthItem {});
    }

    // Bob's co-owner section over `item`, whose dialog picks `chosen`.
    std::unique_ptr<NetWorthCoOwnerSectionState> bobsSection(
        const NetWorthItem& item, std::optional<NetWorthCoOwnerResult> chosen)
    {
        auto state = std::make_unique<NetWorthCoOwnerSectionState>(item, NetWorthRepository());
        NetWorthCoOwnerPrompts prompts;
        // Stands in for the dialog: it notes what the dialog would have opened with, then gives
        // the prepared answer. `chosen` is captured by copy because the prompt runs long after
        // bobsSection has returned, while `this` means that the section must not outlive the
        // fixture.
        prompts.chooseCoOwner = [this, chosen](NetWorthCoOwnerDialogInput input)
            -> QCoro::Task<std::optional<NetWorthCoOwnerResult>> {
            dialogInputs_.push_back(input);
            co_return chosen;
        };
        // Removal is always confirmed here; the question is kept so that a test can check its
        // wording.
        prompts.confirmRemove = [this](QString question) -> QCoro::Task<bool> {
            questions_ << question;
            co_return true;
        };
        // Banners are collected instead of shown. An empty banners_ is how the tests tell that an
        // action ended without an error message.
        prompts.showBanner = [this](BannerRequest request) { banners_ << request.text; };
        state->setPrompts(std::move(prompts));
        return state;
    }

    // `share` is the percentage the primary owner keeps, not what the invited person gets: 70 here
    // leaves the co-owner 30.
    static NetWorthCoOwnerResult person(const QString& uid, const QString& email, double share,
        Relationship relationship = Relationship::friend_)
    {
        NetWorthCoOwnerResult result;
        result.uid = uid;
        result.email = email;
        result.share = share;
        result.relationship = relationship;
        return result;
    }

    // The signed-in user's notices of `type`.
    static std::vector<AppNotification> inbox(const char* type)
    {
        const AppNotificationRepository notices;
        std::vector<AppNotification> all = await(notices.getAll());
        std::vector<AppNotification> out;
        // The repository returns notices of all types, so they are filtered here in the order
        // received. Moving them out is fine because `all` is dropped straight after.
        for (AppNotification& n : all)
            if (n.type == QString::fromUtf8(type))
                out.push_back(std::move(n));
        return out;
    }

    // The signed-in user taps `notice` in the message centre and answers it.
    void answer(const AppNotification& notice, const QString& choice)
    {
        // The responder has to be in place before the tap, since onTap opens the dialog and waits
        // for its result. It closes the dialog with the choice as its answer, without pressing any
        // button.
        setAppDialogResponder([choice](AppDialog& dialog) { dialog.finishWith(QVariant(choice)); });
        MessageCentreTapActions actions(QPointer<MessageCentreHost>(host_.get()), [](const QString&, const QVariantMap&) {});
        await(actions.onTap(notice));
        // Taken away again so that a dialog opened by a later step is not answered with this
        // choice.
        setAppDialogResponder({});
    }

    // The signed-in user's net-worth list as the screen's live query gives it.
    static std::vector<NetWorthItem> listedItems()
    {
        const NetWorthRepository repo;
        std::vector<NetWorthItem> items;
        // A separate flag is needed because an empty list is a valid delivery and could not be
        // told from no delivery at all.
        bool arrived = false;
        // Declared after `items` and `arrived`, which its callback writes to, so it is destroyed
        // before them. If nothing arrives, the empty list fails the callers' size checks.
        NetWorthItemsStream stream = repo.streamMyItems([&](const std::vector<NetWorthItem>& list) {
            items = list;
            arrived = true;
        });
        testing_support::waitUntil([&] { return arrived; });
        return items;
    }

    // Runs a task that is expected to be refused and returns the service's error code. An empty
    // string means that the task went through, so comparing with a code also proves that the
    // refusal happened. Exceptions of other types pass on to the test.
    static QString refusalOf(QCoro::Task<>&& task)
    {
        try {
            await(std::move(task));
        } catch (const platform::ServiceError& e) {
            return e.code();
        }
        return {};
    }

    QWidget window_;
    std::unique_ptr<CoOwnershipInbox> host_;
    std::vector<NetWorthCoOwnerDialogInput> dialogInputs_;
    QStringList questions_;
    QStringList banners_;
};

// Follows one item through its whole shared life: invitation, acceptance, a proposal from Bob to
// Ada and one back. The stored value goes 320000, 335000, 340000, and each step needs the one
// before it.
TEST_F(NetWorthCoOwnershipServerTest, AnAcceptedInvitationGivesEachOwnerACopyKeptInStepByProposals)
{
    const NetWorthItem house = bobsHouse();
    std::vector<NetWorthItem> handedBack;
    auto section = bobsSection(house, person(ada(), u"ada@example.com"_s, 70));
    // The callback writes to handedBack, which is declared before the section and so is still
    // there when the section and its connection are destroyed.
    QObject::connect(section.get(), &NetWorthCoOwnerSectionState::itemChanged,
        [&](const NetWorthItem& item) { handedBack.push_back(item); });
    EXPECT_TRUE(section->isPrimaryOwner());
    await(section->openCoOwnerDialog());
    ASSERT_EQ(dialogInputs_.size(), 1U);
    EXPECT_FALSE(dialogInputs_[0].coOwnerUid);
    // With no co-owner yet the dialog is offered an even split of 50. The 70 in the prepared
    // answer is what counts afterwards.
    EXPECT_EQ(dialogInputs_[0].share, 50);
    EXPECT_TRUE(banners_.isEmpty()) << banners_.join(u"; "_s).toStdString();
    ASSERT_EQ(handedBack.size(), 1U);
    EXPECT_EQ(handedBack[0].coOwnerStatus, u"pending"_s);
    EXPECT_EQ(handedBack[0].ownerShare, 70);
    // The second figure is worked out from the first: 100 - 70 = 30.
    EXPECT_EQ(section->shareLine(), u"Your share: 70%  ·  Co-owner: 30%"_s);
    EXPECT_EQ(section->statusChipText(), u"Awaiting response"_s);
    // Read from the server separately from the section's own copy, because an update of the screen
    // alone would satisfy the checks above.
    const NetWorthItem invited = stored(house.id);
    EXPECT_EQ(invited.coOwnerUid, ada());
    EXPECT_EQ(invited.coOwnerEmail, u"ada@example.com"_s);
    EXPECT_EQ(invited.coOwnerStatus, u"pending"_s);
    EXPECT_EQ(invited.coOwnerRelationship, Relationship::friend_);
    // Ada joins Bob's contact book as his co-owner's contact.
    const std::optional<Contact> kept = await(ContactRepository().findByUid(ada()));
    // An ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->relationship, Relationship::friend_);

    onAdasComputer([&] {
        const std::vector<AppNotification> invites = inbox("net_worth_coowner_invite");
        ASSERT_EQ(invites.size(), 1U);
        const AppNotification& invite = invites[0];
        EXPECT_EQ(invite.senderUid, bob());
        EXPECT_EQ(invite.body, u"bob has invited you to co-own \"Mill House\"."_s);
        EXPECT_EQ(invite.data.at(u"itemId"_s).toString(), house.id);
        EXPECT_EQ(invite.data.at(u"ownerShare"_s).toDouble(), 70);
        EXPECT_EQ(invite.data.at(u"coOwnerShare"_s).toDouble(), 30);
        EXPECT_EQ(invite.data.at(u"ownerUid"_s).toString(), bob());
        EXPECT_EQ(invite.data.at(u"notes"_s).toString(), u"Deeds at the bank"_s);

        // Before answering, Ada reads Bob's item as hers to answer only.
        const std::vector<NetWorthItem> listed = listedItems();
        // The list of a person who has not answered yet already holds the item, although its owner
        // is Bob. Ada has no copy of her own at this point.
        ASSERT_EQ(listed.size(), 1U);
        NetWorthCoOwnerSectionState invitee(listed[0], NetWorthRepository());
        EXPECT_FALSE(invitee.isPrimaryOwner());
        // The item stores the primary owner's 70. Ada is not the primary owner, so her share is
        // the rest, 30, and the share line below swaps the two figures.
        EXPECT_EQ(invitee.myShare(), 30);
        EXPECT_EQ(invitee.shareLine(), u"Your share: 30%  ·  Co-owner: 70%"_s);
        EXPECT_EQ(invitee.statusChipText(), u"Awaiting response"_s);

        // Accepting does two things that the checks after this block rely on: Ada gets an item of
        // her own, and Bob's item is marked accepted and linked to hers.
        answer(invite, u"accept"_s);
    });

    const NetWorthItem bobsCopy = stored(house.id);
    EXPECT_EQ(bobsCopy.coOwnerStatus, u"accepted"_s);
    EXPECT_TRUE(bobsCopy.coOwnerMirrored);
    // The link is the id of Ada's copy. It must be present before it is dereferenced, and the rest
    // of the test uses it to find her side.
    ASSERT_TRUE(bobsCopy.linkedItemId);
    const QString adasId = *bobsCopy.linkedItemId;

    // Bob records a new value on his copy and proposes it to Ada.
    const NetWorthRepository repo;
    // This writes to Bob's copy alone. Ada hears of it through the proposal sent below, and her
    // copy still reads 320000 until she accepts.
    await(repo.updateValue(house.id, std::nullopt, 335000));
    NetWorthProposalContent content;
    content.name = bobsCopy.name;
    content.notes = bobsCopy.notes;
    content.typeName = netWorthItemTypeName(bobsCopy.type);
    // Set by hand because bobsCopy was read before the update and still carries 320000.
    content.value = 335000;
    EXPECT_TRUE(await(NetWorthUpdateProposals().sendUpdateProposal(bobsCopy, content)));

    onAdasComputer([&] {
        const NetWorthItem adasCopy = stored(adasId);
        EXPECT_EQ(adasCopy.userId, ada());
        // Ada's copy sees the split from her side: ownerShare is her own 30, the co-owner is Bob,
        // and the link points back to his item.
        EXPECT_EQ(adasCopy.ownerShare, 30);
        EXPECT_EQ(adasCopy.coOwnerUid, bob());
        EXPECT_EQ(adasCopy.linkedItemId, house.id);
        EXPECT_EQ(adasCopy.currentValue, 320000);

        const std::vector<AppNotification> proposals = inbox("net_worth_update_proposal");
        ASSERT_EQ(proposals.size(), 1U);
        // A proposal names the receiver's copy, not the sender's, so that accepting it writes to
        // an item the receiver owns.
        EXPECT_EQ(proposals[0].data.at(u"itemId"_s).toString(), adasId);
        // Two kinds of absence: loanDetails is sent as an explicit null, while updateNote is left
        // out altogether when there is no note.
        EXPECT_TRUE(proposals[0].data.at(u"loanDetails"_s).isNull());
        EXPECT_FALSE(proposals[0].data.count(u"updateNote"_s));
        answer(proposals[0], u"accept"_s);
        EXPECT_EQ(stored(adasId).currentValue, 335000);
        // Accepting also leaves an entry in the history of Ada's copy, found here by the note it
        // is given.
        const docstore::QuerySnapshot history = await(adaStore()
                .collection(u"netWorthItems/"_s + adasId + u"/history"_s)
                .where(u"notes"_s, docstore::Op::Equal, Value(u"Accepted update from co-owner"_s))
                .get());
        EXPECT_EQ(history.size(), 1);

        // Ada's own proposal to Bob lands on his copy.
        NetWorthProposalContent back = content;
        back.value = 340000;
        back.updateNote = u"Agreed with the surveyor"_s;
        // Ada's copy is read afresh, and its link sends this proposal the other way, to Bob's
        // item.
        EXPECT_TRUE(await(NetWorthUpdateProposals().sendUpdateProposal(stored(adasId), back)));
    });
    const std::vector<AppNotification> toBob = inbox("net_worth_update_proposal");
    ASSERT_EQ(toBob.size(), 1U);
    EXPECT_EQ(toBob[0].data.at(u"itemId"_s).toString(), house.id);
    answer(toBob[0], u"accept"_s);
    EXPECT_EQ(stored(house.id).currentValue, 340000);
}

TEST_F(NetWorthCoOwnershipServerTest, NeitherOwnerNorAnyoneElseWritesTheOtherCopyOrPosesAsTheCoOwner)
{
    const NetWorthItem house = bobsHouse();
    await(bobsSection(house, person(ada(), u"ada@example.com"_s, 70))->openCoOwnerDialog());
    // at(0) throws when no invitation has arrived, which fails the test at this point rather than
    // reading past the end.
    onAdasComputer([&] { answer(inbox("net_worth_coowner_invite").at(0), u"accept"_s); });
    // Read while Bob is signed in, and kept because both Carol's and Ada's blocks need the id.
    const QString adasId = *stored(house.id).linkedItemId;

    onAdasComputer([&] {
        // The co-owner answers and links Bob's item; its value is not hers to write.
        Map value;
        // Written straight through the document store, past the app's own checks, so that the
        // refusal can only come from the server's rules.
        value[u"currentValue"_s] = 1.0;
        const docstore::DocumentReference bobs = adaStore().doc(u"netWorthItems/"_s + house.id);
        EXPECT_EQ(refusalOf(bobs.update(value)), u"permission-denied"_s);
        Map entry;
        entry[u"value"_s] = 1.0;
        const docstore::CollectionReference history = adaStore().collection(u"netWorthItems/"_s + house.id + u"/history"_s);
        // add() yields a result, while refusalOf takes a task without one, so this small coroutine
        // drops it. It takes its arguments by value, which keeps them in the coroutine's own frame
        // until it has finished.
        EXPECT_EQ(refusalOf([](docstore::CollectionReference h, Map e) -> QCoro::Task<> {
            static_cast<void>(co_await h.add(std::move(e)));
        }(history, entry)),
            u"permission-denied"_s);
        // Nor does a proposal's answer reach a copy that is not hers.
        EXPECT_FALSE(refusalOf(NetWorthRepository().applyUpdateProposal(
                                   house.id, std::nullopt, u"Mill House"_s, std::nullopt, u"primaryResidence"_s, 1, std::nullopt))
                         .isEmpty());
    });
    // Back on Bob's side: neither the 1.0 written directly nor the proposal applied by id has
    // reached his item.
    EXPECT_EQ(stored(house.id).currentValue, 320000);

    // Carol, nobody to the item, proposes a value for Ada's copy.
    std::unique_ptr<Computer> carol = anotherComputer(u"carol@example.com"_s);
    on(*carol, [&] {
        AppNotification forged;
        forged.type = u"net_worth_update_proposal"_s;
        forged.title = u"Update proposed: Mill House"_s;
        forged.data[u"itemId"_s] = adasId;
        // The notice claims to come from Bob and is otherwise shaped like a real proposal, with a
        // value of 1 that would be easy to spot on Ada's copy.
        forged.data[u"proposerUid"_s] = bob();
        forged.data[u"name"_s] = u"Mill House"_s;
        forged.data[u"type"_s] = u"primaryResidence"_s;
        forged.data[u"currentValue"_s] = 1.0;
        forged.data[u"loanDetails"_s] = Value(nullptr);
        // Leaving the notice is allowed; what has to hold is that accepting it, further down,
        // changes nothing.
        await(AppNotificationRepository().sendTo(ada(), forged));
        // Nor can she stamp the notice as Bob's.
        Map asBob = forged.toJson();
        asBob[u"senderUid"_s] = bob();
        asBob[u"isRead"_s] = false;
        // A direct write under a chosen id, with Bob as the sender in the document itself.
        const docstore::DocumentReference doc = carol->store->doc(u"users/"_s + ada() + u"/notifications/posing"_s);
        EXPECT_EQ(refusalOf(doc.set(asBob)), u"permission-denied"_s);
    });
    onAdasComputer([&] {
        const std::vector<AppNotification> proposals = inbox("net_worth_update_proposal");
        // One proposal and not two, because the notice stamped as Bob's was never stored.
        ASSERT_EQ(proposals.size(), 1U);
        answer(proposals[0], u"accept"_s);
        // Even after Ada says yes, her copy keeps 320000 instead of the proposed 1.
        EXPECT_EQ(stored(adasId).currentValue, 320000);
    });
    carol.reset();
}

TEST_F(NetWorthCoOwnershipServerTest, ADeclinedInvitationStaysDeclinedWhenOnlyTheSplitChanges)
{
    const NetWorthItem house = bobsHouse();
    await(bobsSection(house, person(ada(), u"ada@example.com"_s, 60))->openCoOwnerDialog());
    onAdasComputer([&] { answer(inbox("net_worth_coowner_invite").at(0), u"decline"_s); });
    NetWorthItem declined = stored(house.id);
    EXPECT_EQ(declined.coOwnerStatus, u"rejected"_s);
    // A refusal does not clear the co-owner: the item still names Ada, which is why the dialog can
    // open with her below.
    EXPECT_EQ(declined.coOwnerUid, ada());

    // The same person with a new share and relationship. That the person stays the same is what
    // keeps this from becoming a new invitation.
    auto section = bobsSection(declined, person(ada(), u"ada@example.com"_s, 80, Relationship::sibling));
    EXPECT_EQ(section->statusChipText(), u"Declined"_s);
    await(section->openCoOwnerDialog(true));
    // Two, because the log belongs to the fixture and already holds the opening made by the first
    // section.
    ASSERT_EQ(dialogInputs_.size(), 2U);
    EXPECT_EQ(dialogInputs_[1].coOwnerUid, ada());
    // For an item with a co-owner the dialog opens with the stored share, 60, and not with the
    // even split of 50.
    EXPECT_EQ(dialogInputs_[1].share, 60);
    const NetWorthItem edited = stored(house.id);
    EXPECT_EQ(edited.coOwnerStatus, u"rejected"_s);
    EXPECT_EQ(edited.ownerShare, 80);
    EXPECT_EQ(edited.coOwnerRelationship, Relationship::sibling);
    EXPECT_EQ(section->item().coOwnerStatus, u"rejected"_s);
    onAdasComputer([&] { EXPECT_EQ(inbox("net_worth_coowner_invite").size(), 1U); });
    // Nothing to keep in step with a declined invitation.
    EXPECT_FALSE(await(NetWorthUpdateProposals().sendUpdateProposal(edited, NetWorthProposalContent {})));
}

TEST_F(NetWorthCoOwnershipServerTest, RemovingTheCoOwnerChangesOnlyBobsCopy)
{
    const NetWorthItem house = bobsHouse();
    await(bobsSection(house, person(ada(), u"ada@example.com"_s, 70))->openCoOwnerDialog());
    onAdasComputer([&] { answer(inbox("net_worth_coowner_invite").at(0), u"accept"_s); });
    const NetWorthItem accepted = stored(house.id);
    const QString adasId = *accepted.linkedItemId;

    // No answer is prepared for the co-owner dialog, as removal goes through confirmRemove
    // instead.
    auto section = bobsSection(accepted, std::nullopt);
    await(section->removeCoOwnerDialog());
    EXPECT_EQ(questions_,
        QStringList {u"Remove ada@example.com as co-owner? The item will revert to sole ownership."_s});
    // The section's working copy and the stored item are put through the same checks, so neither
    // may lag behind the other.
    for (const NetWorthItem& item : {section->item(), stored(house.id)}) {
        EXPECT_FALSE(item.coOwnerUid);
        EXPECT_FALSE(item.coOwnerEmail);
        EXPECT_FALSE(item.coOwnerStatus);
        EXPECT_FALSE(item.linkedItemId);
        EXPECT_FALSE(item.coOwnerMirrored);
        EXPECT_EQ(item.ownerShare, 100);
    }
    // Ada's copy is left as it was and still names Bob; removal does not reach into an item she
    // owns.
    onAdasComputer([&] { EXPECT_EQ(stored(adasId).coOwnerUid, bob()); });
}

TEST_F(NetWorthCoOwnershipServerTest, ChangingToAThirdPersonInvitesThemAndTheyMayAccept)
{
    const NetWorthItem house = bobsHouse();
    await(bobsSection(house, person(ada(), u"ada@example.com"_s, 70))->openCoOwnerDialog());
    onAdasComputer([&] { answer(inbox("net_worth_coowner_invite").at(0), u"accept"_s); });

    std::unique_ptr<Computer> carol = anotherComputer(u"carol@example.com"_s);
    const QString carolUid = carol->uid;
    // Starts from the item as Ada accepted it, with her link in place, so the change has something
    // to clear.
    auto section = bobsSection(stored(house.id), person(carolUid, u"carol@example.com"_s, 40, Relationship::sibling));
    await(section->openCoOwnerDialog(true));
    EXPECT_TRUE(banners_.isEmpty()) << banners_.join(u"; "_s).toStdString();
    for (const NetWorthItem& item : {section->item(), stored(house.id)}) {
        EXPECT_EQ(item.coOwnerUid, carolUid);
        EXPECT_EQ(item.coOwnerStatus, u"pending"_s);
        // The old link points to Ada's copy. Were it kept, proposals meant for Carol would name an
        // item that is not hers.
        EXPECT_FALSE(item.linkedItemId);
        EXPECT_FALSE(item.coOwnerMirrored);
        EXPECT_EQ(item.ownerShare, 40);
    }
    // Ada is not told.
    onAdasComputer([&] { EXPECT_EQ(inbox("net_worth_coowner_invite").size(), 1U); });

    on(*carol, [&] {
        const std::vector<NetWorthItem> listed = listedItems();
        ASSERT_EQ(listed.size(), 1U);
        EXPECT_EQ(listed[0].id, house.id);
        const std::vector<AppNotification> invites = inbox("net_worth_coowner_invite");
        ASSERT_EQ(invites.size(), 1U);
        // Bob's new share is 40, so Carol is offered 100 - 40 = 60.
        EXPECT_EQ(invites[0].data.at(u"coOwnerShare"_s).toDouble(), 60);
        answer(invites[0], u"accept"_s);
    });
    // Read as Bob, between Carol's two blocks, because the id of her copy is found on his item.
    const NetWorthItem linked = stored(house.id);
    EXPECT_EQ(linked.coOwnerStatus, u"accepted"_s);
    ASSERT_TRUE(linked.linkedItemId);
    on(*carol, [&] {
        const NetWorthItem carolsCopy = stored(*linked.linkedItemId);
        EXPECT_EQ(carolsCopy.userId, carolUid);
        EXPECT_EQ(carolsCopy.ownerShare, 60);
    });
    carol.reset();
}

TEST_F(NetWorthCoOwnershipServerTest, AFailedInvitationShowsItsErrorAndKeepsTheWorkingCopy)
{
    const NetWorthItem house = bobsHouse();
    std::vector<NetWorthItem> handedBack;
    // A co-owner id that cannot name a document.
    auto section = bobsSection(house, person(u"no/such"_s, u"x@example.com"_s, 50));
    QObject::connect(section.get(), &NetWorthCoOwnerSectionState::itemChanged,
        [&](const NetWorthItem& item) { handedBack.push_back(item); });
    // The failure does not come out of this await: the section catches it and turns it into a
    // banner.
    await(section->openCoOwnerDialog());
    ASSERT_EQ(banners_.size(), 1);
    EXPECT_TRUE(banners_[0].startsWith(u"Failed: "_s)) << banners_[0].toStdString();
    // No itemChanged signal was sent and the section still has no co-owner, so a screen listening
    // to it never shows an invitation that was not made.
    EXPECT_TRUE(handedBack.empty());
    EXPECT_FALSE(section->item().coOwnerUid);
}

} // namespace

} // namespace net_worth_co_ownership_server_test
