#include "app/features/agenda/screens/agenda_item_status_row.h"

#include "app/features/agenda/screens/agenda_status_chip.h"

#include <QHBoxLayout>

namespace orvello {

std::vector<AgendaStatusMenuEntry> agendaStatusMenuEntries(AgendaStatus)
{
    return {};
}

AgendaBookingTaskText agendaBookingTaskText(const AgendaItem& item)
{
    return {QStringLiteral("Book: ") + item.title, std::nullopt};
}

AgendaStatusBackend defaultAgendaStatusBackend(AgendaRepository)
{
    return {};
}

QCoro::Task<> agendaConfirmItem(AgendaStatusBackend, AgendaItem)
{
    co_return;
}

QCoro::Task<> agendaCancelItem(AgendaStatusBackend, AgendaItem)
{
    co_return;
}

QCoro::Task<> agendaAgreeItem(AgendaStatusBackend, QString, AgendaItem, AgendaAgreeChoice)
{
    co_return;
}

AgendaAgreeDialog::AgendaAgreeDialog(std::vector<User> members, QList<TodoListSummary> lists, QWidget* parent)
    : QDialog(parent)
    , members_(std::move(members))
    , lists_(std::move(lists))
{
}

AgendaAgreeChoice AgendaAgreeDialog::choice() const
{
    return {};
}

void AgendaAgreeDialog::chooseMember(int index)
{
    chosen_ = index;
}

QCoro::Task<std::optional<AgendaAgreeChoice>> askAgendaAgreeChoice(
    QPointer<QWidget>, std::vector<User>, QList<TodoListSummary>)
{
    co_return std::nullopt;
}

AgendaItemStatusRow::AgendaItemStatusRow(AgendaItemSectionContext context, QWidget* parent)
    : AgendaItemStatusRow(std::move(context), AgendaStatusBackend{}, parent)
{
}

AgendaItemStatusRow::AgendaItemStatusRow(
    AgendaItemSectionContext context, AgendaStatusBackend backend, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
    , backend_(std::move(backend))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chip_ = new AgendaStatusChip(context_.item.status, this);
    layout->addWidget(chip_);
    layout->addStretch(1);
}

void AgendaItemStatusRow::setContext(AgendaItemSectionContext context)
{
    context_ = std::move(context);
    chip_->setStatus(context_.item.status);
}

QStringList AgendaItemStatusRow::menuTexts() const
{
    return {};
}

QCoro::Task<> AgendaItemStatusRow::runMove(AgendaStatusMove)
{
    co_return;
}

void AgendaItemStatusRow::rebuild() {}

} // namespace orvello
