#include "app/features/agenda/screens/agenda_item_attachments.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

QString agendaAttachmentContentType(const AgendaPickedFile&)
{
    return {};
}

bool agendaAttachmentLinkOpens(const QString&)
{
    return false;
}

AgendaItemAttachments::AgendaItemAttachments(AgendaItemSectionContext context, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
{
    rows_ = new QVBoxLayout(this);
    rows_->addWidget(new QLabel(kAgendaAttachmentsTitle, this));
    addLink_ = new QPushButton(kAgendaAddLinkText, this);
    upload_ = new QPushButton(kAgendaUploadFileText, this);
    rows_->addWidget(addLink_);
    rows_->addWidget(upload_);
}

void AgendaItemAttachments::setContext(AgendaItemSectionContext context)
{
    context_ = std::move(context);
}

void AgendaItemAttachments::setLinkPrompt(LinkPrompt prompt)
{
    linkPrompt_ = std::move(prompt);
}

void AgendaItemAttachments::setFilePicker(FilePicker picker)
{
    filePicker_ = std::move(picker);
}

QStringList AgendaItemAttachments::rowTexts() const
{
    return rowTexts_;
}

QCoro::Task<> AgendaItemAttachments::addLink()
{
    co_return;
}

QCoro::Task<> AgendaItemAttachments::openLink(QString)
{
    co_return;
}

QCoro::Task<> AgendaItemAttachments::removeLink(QString)
{
    co_return;
}

QCoro::Task<> AgendaItemAttachments::uploadFile()
{
    co_return;
}

QCoro::Task<> AgendaItemAttachments::openFile(QString)
{
    co_return;
}

QCoro::Task<> AgendaItemAttachments::removeFile(QString)
{
    co_return;
}

void AgendaItemAttachments::rebuild() {}

} // namespace orvello
