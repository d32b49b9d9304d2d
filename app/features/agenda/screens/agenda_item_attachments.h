#pragma once

#include "app/features/agenda/screens/agenda_item_section_context.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace orvello {

inline const QString kAgendaAttachmentsTitle = QStringLiteral("Attachments");
inline const QString kAgendaAddLinkText = QStringLiteral("Add link");
inline const QString kAgendaUploadFileText = QStringLiteral("Upload file");
inline const QString kAgendaCouldNotOpenFilePrefix = QStringLiteral("Could not open file: ");

// A file picked for upload, its content read.
struct AgendaPickedFile {
    QString name;
    QByteArray bytes;
};

// One file of any type through the desktop's file dialog, its content
// read; nothing when the person cancels.
QCoro::Task<std::optional<AgendaPickedFile>> agendaPickAttachmentFile();

// The type a picked file is stored under, from its bytes first and its
// name's extension only when the bytes say nothing.
QString agendaAttachmentContentType(const AgendaPickedFile& file);
// Only http and https links with a host open; any member writes them, so a
// script or file link stays a text.
bool agendaAttachmentLinkOpens(const QString& text);

// The item's links and files, each with open and remove, and "Add link"
// and "Upload file".
class AgendaItemAttachments : public QWidget {
    Q_OBJECT
public:
    // Tests replace the prompts.
    using LinkPrompt = std::function<QCoro::Task<std::optional<QString>>()>;
    using FilePicker = std::function<QCoro::Task<std::optional<AgendaPickedFile>>()>;

    AgendaItemAttachments(AgendaItemSectionContext context, QWidget* parent = nullptr);

    void setContext(AgendaItemSectionContext context);
    void setLinkPrompt(LinkPrompt prompt);
    void setFilePicker(FilePicker picker);

    // The rows' texts, links first then file names, in stored order.
    QStringList rowTexts() const;
    QPushButton* addLinkButton() const { return addLink_; }
    QPushButton* uploadButton() const { return upload_; }

    QCoro::Task<> addLink();
    QCoro::Task<> openLink(QString text);
    QCoro::Task<> removeLink(QString text);
    QCoro::Task<> uploadFile();
    QCoro::Task<> openFile(QString path);
    QCoro::Task<> removeFile(QString path);

private:
    void rebuild();

    AgendaItemSectionContext context_;
    LinkPrompt linkPrompt_;
    FilePicker filePicker_;
    QVBoxLayout* rows_ = nullptr;
    QStringList rowTexts_;
    QPushButton* addLink_ = nullptr;
    QPushButton* upload_ = nullptr;
};

} // namespace orvello
