/*
 * Shows text with clickable web addresses and makes the small buttons that open or copy such a
 * text. The text is split into plain and link runs, which become rich text whose hrefs are link
 * positions. A click turns the position back into an address by splitting the stored text again,
 * then launches it in the background.
 */
#include "app/features/agenda/screens/agenda_link_text.h"

#include "app/features/agenda/screens/agenda_item_detail_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/safe_launch_url.h"
#include "app/shared/widgets/banner_queue.h"

#include <QApplication>
#include <QClipboard>
#include <QToolButton>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

QToolButton* agendaLinkTextCompactButton(const QString& iconName, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon(iconName, AppThemes::current().colors.onSurfaceVariant));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    // The button shows just an icon, so the tip doubles as the name a screen reader announces.
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Link runs alone advance the index: "See ", link, " or ", link gives the hrefs 0 and 1, matching
// positions in links().
QString agendaLinkTextHtml(const std::vector<AgendaTextRun>& runs)
{
    const QString primary = AppThemes::current().colors.primary.name();
    QString html;
    int index = 0;
    for (const AgendaTextRun& run : runs) {
        // Escaping comes before the line breaks are put in, or the <br> tags would be escaped as
        // well and show up as text.
        QString escaped = run.text.toHtmlEscaped();
        escaped.replace(u"\n"_s, u"<br>"_s);
        if (run.link) {
            // The index, not the address: the click opens the run as read,
            // never an href the rich-text engine rewrote.
            html += u"<a href=\"%1\" style=\"color:%2; text-decoration: underline;\">%3</a>"_s.arg(
                QString::number(index++), primary, escaped);
        } else {
            html += escaped;
        }
    }
    return html;
}

} // namespace

AgendaLinkText::AgendaLinkText(const QString& text, QWidget* parent)
    : QLabel(parent)
    , text_(text)
{
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setText(agendaLinkTextHtml(agendaTextRuns(text_)));
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external opening on, QLabel would try to open the bare index as an address and would
    // not emit linkActivated.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [this](const QString& href) {
        bool ok = false;
        // A failed conversion also returns 0, so without the flag an unreadable href would open
        // the first link.
        const int index = href.toInt(&ok);
        if (ok)
            openLink(index);
    });
}

QStringList AgendaLinkText::links() const
{
    QStringList out;
    for (const AgendaTextRun& run : agendaTextRuns(text_)) {
        if (run.link)
            out << run.text;
    }
    return out;
}

void AgendaLinkText::openLink(int index) const
{
    const QStringList all = links();
    // An index outside the list is ignored; with two links, 0 and 1 open and 2 does nothing.
    if (index < 0 || index >= all.size())
        return;
    runInBackground(safeLaunchUrl(all.at(index)), u"AgendaLinkText.openLink"_s);
}

QToolButton* makeAgendaOpenLinkButton(const QString& text, QWidget* parent)
{
    const std::optional<QString> link = agendaFirstLink(text);
    if (!link)
        return nullptr;
    QToolButton* button = agendaLinkTextCompactButton(u"open_in_new"_s, u"Open link"_s, parent);
    button->setObjectName(u"agendaOpenLink"_s);
    // The address is copied into the handler, so the button does not depend on the caller's text
    // staying alive.
    QObject::connect(button, &QToolButton::clicked, button,
        [address = *link] { runInBackground(safeLaunchUrl(address), u"AgendaLinkText.openFirstLink"_s); });
    return button;
}

QToolButton* makeAgendaCopyButton(const QString& text, QWidget* parent)
{
    QToolButton* button = agendaLinkTextCompactButton(u"content_copy"_s, u"Copy"_s, parent);
    button->setObjectName(u"agendaCopy"_s);
    QObject::connect(button, &QToolButton::clicked, button, [text] {
        QApplication::clipboard()->setText(text);
        BannerQueue::instance().show(u"Copied to clipboard"_s, std::chrono::milliseconds(1000));
    });
    return button;
}

} // namespace orvello
