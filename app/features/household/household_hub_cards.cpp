#include "app/features/household/household_hub_cards.h"

#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/log.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kBlue(0xFF1E88E5);
const QColor kPurple(0xFF8E24AA);
const QColor kAmber(0xFFFFA000);
const QColor kOrange(0xFFF57C00);
const QColor kTeal(0xFF00897B);

} // namespace

std::vector<HubCountChip> hubCountChips(const QString& tileId)
{
    const ColorScheme& colors = AppThemes::current().colors;
    const QColor shared = colors.tertiary.isValid() ? colors.tertiary : colors.secondary;
    if (tileId == u"todo")
        return {{u"Lists"_s, kBlue}};
    if (tileId == u"shopping")
        return {{u"Lists"_s, kBlue}, {u"Templates"_s, kPurple}};
    if (tileId == u"ideas")
        return {{u"Lists"_s, kAmber}};
    if (tileId == u"cookbook")
        return {{u"Mine"_s, kOrange}, {u"Shared"_s, shared}, {u"Global"_s, colors.secondary}};
    if (tileId == u"cocktailbook")
        return {{u"Mine"_s, kPurple}, {u"Shared"_s, shared}, {u"Global"_s, colors.secondary}};
    if (tileId == u"bill_split")
        return {{u"Expenses"_s, kTeal}};
    return {};
}

HubLiveCounts::HubLiveCounts(QString tileId, QString subject, QObject* parent)
    : QObject(parent)
    , tileId_(std::move(tileId))
    , subject_(std::move(subject))
    , counts_(hubCountChips(tileId_).size(), 0)
{
}

HubLiveCounts::~HubLiveCounts() = default;

void HubLiveCounts::set(std::size_t index, int count)
{
    if (index >= counts_.size() || counts_[index] == count)
        return;
    counts_[index] = count;
    emit changed();
}

void HubLiveCounts::start()
{
    // A card shown again, or redrawn, keeps the queries it has.
    if (started_)
        return;
    started_ = true;
    QPointer<HubLiveCounts> self(this);
    const auto setter = [self](std::size_t index) {
        return [self, index](int count) {
            if (self)
                self->set(index, count);
        };
    };
    // A failing query keeps the count it had; the line says why.
    const auto ignore = [](const docstore::StoreError& error) { log::logFailure(log::ui(), u"HubLiveCounts.query", error); };
    try {
        if (tileId_ == u"todo") {
            listeners_.push_back(TodoRepository().streamHouseholdLists(
                subject_, [set = setter(0)](const QList<TodoList>& lists) { set(int(lists.size())); }, ignore));
        } else if (tileId_ == u"shopping") {
            const ShoppingRepository shopping;
            listeners_.push_back(shopping.streamHouseholdActiveLists(
                subject_, [set = setter(0)](const auto& lists) { set(int(lists.size())); }, ignore));
            listeners_.push_back(shopping.streamHouseholdTemplates(
                subject_, [set = setter(1)](const auto& templates) { set(int(templates.size())); }, ignore));
        } else if (tileId_ == u"ideas") {
            listeners_.push_back(IdeaRepository().streamHouseholdLists(
                subject_, [set = setter(0)](const docstore::QuerySnapshot& snapshot) { set(snapshot.size()); }, ignore));
        } else if (tileId_ == u"bill_split") {
            listeners_.push_back(FirestoreExpenseRepository().streamExpenses(
                subject_,
                [set = setter(0)](const std::vector<Expense>& expenses) {
                    // What the server withheld counts in balances only.
                    set(int(std::count_if(
                        expenses.begin(), expenses.end(), [](const Expense& e) { return !e.detailsWithheld; })));
                },
                ignore));
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"HubLiveCounts.start", e);
    }
}

} // namespace orvello
