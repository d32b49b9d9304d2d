/*
 * Builds the list of recent group activity and keeps its ages current. setView() throws the old
 * rows away and makes one for each visible activity, in the order the view gives them;
 * activityRow() asks the static helpers for icon, title and age and leaves the timestamp on the
 * time label. The ticker later calls updateTimes(), which finds those labels by object name and
 * rewrites their text from the stored timestamp, so the tab needs no copy of the activities.
 */
#include "app/features/groups/ledger/audit_tab.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/relative_time_ticker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

namespace {

// Where a row's time label keeps the moment it counts from.
constexpr const char* kTimestampProperty = "activityTimestamp";

// The month and day in the order the locale writes dates ("14 Nov" in
// Britain, "Nov 14" in the United States).
QString monthAndDay(const QDate& date)
{
    const QLocale locale;
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // In "dd/MM/yyyy" the d is at 0 and the M at 3, so the day leads; in "M/d/yy" the M is at 0
    // and the d at 2. A year-first format such as "yyyy-MM-dd" gives month first as well.
    const bool dayFirst = shortFormat.indexOf(QLatin1Char('d')) < shortFormat.indexOf(QLatin1Char('M'));
    return locale.toString(date, dayFirst ? QStringLiteral("d MMM") : QStringLiteral("MMM d"));
}

// The row is made without a parent; adding it to rows_ in setView() gives it one.
QWidget* activityRow(const GroupActivity& activity, const QHash<QString, QString>& names, const QDateTime& now)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("activityRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(16);
    QLabel* leading = iconLabel(AuditTab::iconNameFor(activity.type), 24, QColor(), row);
    setTextTone(leading, TextTone::muted);
    leading->setObjectName(QStringLiteral("activityIcon"));
    leading->setProperty("iconName", AuditTab::iconNameFor(activity.type));
    layout->addWidget(leading, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* title = new QLabel(AuditTab::titleFor(activity, names), row);
    title->setObjectName(QStringLiteral("activityTitle"));
    title->setWordWrap(true);
    // Without this QLabel guesses the format, and a name or description with tags in it could be
    // drawn as rich text.
    title->setTextFormat(Qt::PlainText);
    setTextStyle(title, TextRole::bodyMedium);
    lines->addWidget(title);
    auto* time = new QLabel(AuditTab::relativeTime(activity.timestamp, now), row);
    time->setObjectName(QStringLiteral("activityTime"));
    // updateTimes() relies on this and on the object name above: without the name the age would
    // not move, and without the property it would read "just now", as an invalid time counts as 0
    // seconds away.
    time->setProperty(kTimestampProperty, activity.timestamp);
    setTextStyle(time, TextRole::bodySmall);
    setTextTone(time, TextTone::muted);
    lines->addWidget(time);
    layout->addLayout(lines, 1);
    return row;
}

} // namespace

AuditTab::AuditTab(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Recent Activity"), page);
    heading->setObjectName(QStringLiteral("auditHeading"));
    setTextStyle(heading, TextRole::titleMedium);
    column->addWidget(heading);
    // setView() empties this inner layout alone, so the heading above it and the stretch below it
    // stay in place.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    RelativeTimeTicker::instance().subscribe(this, [this] { updateTimes(); });
}

void AuditTab::updateTimes()
{
    const QDateTime now = Clock::now();
    for (QLabel* time : findChildren<QLabel*>(QStringLiteral("activityTime")))
        time->setText(relativeTime(time->property(kTimestampProperty).toDateTime(), now));
}

void AuditTab::setView(const GroupLedgerView& view)
{
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // takeAt() hands over the layout item but does not free its widget, so both have to go:
        // the widget once the event loop gets to it, the item at once.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (view.visibleActivities.empty()) {
        auto* empty = new QLabel(QStringLiteral("No activity yet"));
        empty->setObjectName(QStringLiteral("auditEmpty"));
        setTextTone(empty, TextTone::muted);
        rows_->addWidget(empty);
        return;
    }
    // One clock reading serves the whole list, so entries of the same moment show the same age.
    const QDateTime now = Clock::now();
    for (const GroupActivity& activity : view.visibleActivities)
        rows_->addWidget(activityRow(activity, view.names, now));
}

QString AuditTab::relativeTime(const QDateTime& time, const QDateTime& now)
{
    // Whole units, cut toward zero; a time ahead of the clock is "just now".
    const qint64 seconds = time.secsTo(now);
    const qint64 minutes = seconds / 60;
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    // Each unit is worked out from the seconds afresh: 7,199 seconds are 119 minutes and read "1h
    // ago", 172,799 seconds are 47 hours and read "1d ago".
    const qint64 hours = seconds / 3600;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    const qint64 days = seconds / 86400;
    if (days < 7)
        return QString::number(days) + QStringLiteral("d ago");
    // From 604,800 seconds on a date replaces the age. It is taken in local time, so the day is
    // the viewer's own and not that of the zone the timestamp is held in.
    return monthAndDay(time.toLocalTime().date());
}

QString AuditTab::titleFor(const GroupActivity& activity, const QHash<QString, QString>& names)
{
    const auto it = names.constFind(activity.actorId);
    // A name that is present but empty is kept as it is; the check for it below stops it from
    // matching a description that begins with " paid ". As the name must be followed by " paid ",
    // "Ann" does not match "Anna paid Ben".
    const QString actor = it != names.constEnd() ? *it : QStringLiteral("Someone");
    // A recorded settlement already starts with its payer, who is most often
    // the one who recorded it: "Chloe Park paid Ada…" names her once.
    if (activity.type == ActivityType::paymentAdded && it != names.constEnd() && !actor.isEmpty()
        && activity.description.startsWith(actor + QStringLiteral(" paid ")))
        return activity.description;
    return actor + QStringLiteral(" · ") + activity.description;
}

QString AuditTab::iconNameFor(ActivityType type)
{
    switch (type) {
    case ActivityType::expenseAdded:
        return QStringLiteral("add_circle_outline");
    case ActivityType::expenseEdited:
        return QStringLiteral("edit");
    case ActivityType::expenseDeleted:
        return QStringLiteral("delete");
    case ActivityType::paymentAdded:
        return QStringLiteral("payments");
    case ActivityType::paymentDeleted:
        return QStringLiteral("money_off");
    }
    // The switch has no default label, so a compiler that warns about unhandled enum values can
    // point out a new type; until it gets a case, it shows this icon.
    return QStringLiteral("history");
}

} // namespace orvello
