// Bob's contact book, open while Ada settles up on her computer, both on one
// orvello-server: the balance on her tile follows without his leaving it.
#include "app/features/contacts/screens/contact_directory_screen.h"
#include "app/shared/models/payment.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/group_repository.h"

#include "tests/support/two_people_on_a_server.h"

#include <QElapsedTimer>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace contact_balances_server_test {

namespace {

using orvello::Contact;
using orvello::ManageContactsScreenState;
using testing_support::await;
using testing_support::waitUntil;

// What another computer has this long to show a change.
constexpr int kFollowMs = 2000;

class ContactBalancesOnAServer : public TwoPeopleOnAServer {
protected:
    void SetUp() override
    {
        TwoPeopleOnAServer::SetUp();
        onAdasComputer([&] {
            orvello::GroupRepository groups;
            group_ = await(groups.createGroup(QStringLiteral("Flat"), orvello::GroupType::home));
            await(groups.addMember(group_, bob()));
        });
        adaInBook_ = Contact(QStringLiteral("Ada"), ada(), QStringLiteral("ada@example.com"));
        adaInBook_.id = await(orvello::ContactRepository().addContact(adaInBook_));
    }

    // A settlement Ada records on her computer: she paid Bob.
    void adaPaysBob(double amount)
    {
        const orvello::Payment payment(QString(), group_, ada(), bob(), amount, QDateTime::currentDateTime());
        await(adaStore().collection(QStringLiteral("groups/") + group_ + QStringLiteral("/payments")).doc()
                  .set(payment.toFirestore()));
    }

    QString group_;
    Contact adaInBook_;
};

} // namespace

TEST_F(ContactBalancesOnAServer, ASettlementAdaRecordsMovesTheBalanceOnHerTileInBobsOpenBook)
{
    ManageContactsScreenState book;
    book.setNavigation({});
    book.start();
    ASSERT_TRUE(waitUntil([&] { return book.balancesLoaded() && !book.contacts().empty(); }));
    EXPECT_EQ(book.tileContent(adaInBook_, false).balance, QString()) << "nothing owed either way yet";

    QElapsedTimer since;
    since.start();
    adaPaysBob(15);
    EXPECT_TRUE(waitUntil([&] { return book.tileContent(adaInBook_, false).balance == u"-£15.00"; }, kFollowMs))
        << "the settlement had not reached Bob's book after " << since.elapsed() << " ms; it shows \""
        << book.tileContent(adaInBook_, false).balance.toStdString() << '"';

    // A second one folds into the next reload rather than being lost.
    adaPaysBob(5);
    EXPECT_TRUE(waitUntil([&] { return book.tileContent(adaInBook_, false).balance == u"-£20.00"; }, kFollowMs));
}

} // namespace contact_balances_server_test
