/*
 * Loads the user's groups from the store and lets one be picked in a dialog.
 * showGroupPickerDialog() puts a GroupPickerList in an AppDialog and waits; the list starts load()
 * from its own constructor and swaps its spinner for the rows when the groups arrive. A click on a
 * group finishes the dialog with a PickedGroup, while "No group" and "Cancel" end it without one.
 * A failed load is logged and treated as an empty list, so the dialog stays usable.
 */
#include "app/shared/widgets/group_picker_dialog.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/models/strict_fields.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {

// One row of the list: an icon, the name and, for a group, its member
// count; the whole row is the button.
class EntryButton : public QAbstractButton {
public:
    // The labels let mouse events through, so hovering and pressing anywhere on the row reach the
    // button itself. The text set on the button is not painted, since paintEvent() draws only the
    // highlight; the title on screen is the label's.
    EntryButton(const QString& iconName, const QString& title, const QString& subtitle, QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(title);
        setText(title);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(16);
        // Only the "link_off" row has a fixed grey; other rows pass an invalid colour and leave
        // the choice to iconLabel().
        const QColor iconColor = iconName == QLatin1String("link_off") ? QColor(0x9e, 0x9e, 0x9e) : QColor();
        QLabel* glyph = iconLabel(iconName, 24, iconColor, this);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(glyph);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(title, this);
        name->setObjectName(QStringLiteral("entryTitle"));
        name->setTextFormat(Qt::PlainText);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextStyle(name, TextRole::bodyLarge);
        texts->addWidget(name);
        if (!subtitle.isEmpty()) {
            auto* count = new QLabel(subtitle, this);
            count->setObjectName(QStringLiteral("entrySubtitle"));
            count->setTextFormat(Qt::PlainText);
            count->setAttribute(Qt::WA_TransparentForMouseEvents);
            QFont small = count->font();
            small.setPixelSize(12);
            count->setFont(small);
            setTextTone(count, TextTone::muted);
            texts->addWidget(count);
        }
        layout->addLayout(texts, 1);
        // A row with one line of text may be 44 pixels high; the second line needs 56.
        setMinimumHeight(subtitle.isEmpty() ? 44 : 56);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Nothing is drawn at rest, so the dialog's background shows through. Enter and leave
        // events ask for a repaint because this test depends on underMouse().
        if (!underMouse() && !isDown() && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(AppThemes::current().colors.onSurface, isDown() ? 0.12 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

} // namespace

std::vector<PickableGroup> pickableGroupsFrom(const docstore::QuerySnapshot& snapshot)
{
    std::vector<PickableGroup> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        if (fields::boolean(data, "archived"))
            continue;
        // Any member's client may have damaged a group: one with a value of
        // the wrong kind is left out rather than offered with members
        // nobody stored.
        fields::StrictFields f(data);
        // The fallbacks stand in for absent values, so a group without a name is listed as
        // "Untitled". ok() is asked after the last read, because it has to cover every field read
        // here.
        PickableGroup g;
        g.id = doc.id();
        g.name = f.text("name").value_or(QStringLiteral("Untitled"));
        g.members = f.texts("members").value_or(QStringList());
        g.type = f.text("type").value_or(QStringLiteral("other"));
        g.sortOrder = f.whole("sortOrder").value_or(0);
        if (f.ok())
            out.push_back(std::move(g));
    }
    // Stable, so groups with the same sortOrder, such as those that lack one and count as 0, keep
    // the order the snapshot gave them.
    std::stable_sort(out.begin(), out.end(),
        [](const PickableGroup& a, const PickableGroup& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

QCoro::Task<std::vector<PickableGroup>> loadPickableGroups()
{
    // Being inside a coroutine, an exception from here reaches the caller at its co_await, which
    // lets load() catch it together with the store's errors.
    const QString uid = requireSignedInUser(u"showGroupPickerDialog");
    const docstore::Query query = ledger::myGroupsQuery(uid);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    co_return pickableGroupsFrom(snapshot);
}

QString memberCountText(qsizetype count)
{
    // Zero takes the plural too: "0 members".
    if (count == 1)
        return QStringLiteral("1 member");
    return QString::number(count) + QStringLiteral(" members");
}

QString groupTypeIconName(const QString& type)
{
    if (type == QLatin1String("home"))
        return QStringLiteral("home");
    if (type == QLatin1String("college"))
        return QStringLiteral("school");
    if (type == QLatin1String("trip"))
        return QStringLiteral("flight_takeoff");
    if (type == QLatin1String("meal"))
        return QStringLiteral("restaurant_menu");
    if (type == QLatin1String("couple"))
        return QStringLiteral("favorite");
    return QStringLiteral("groups");
}

// Page 0 of the stack is the spinner and page 1 the scrolling list; showGroups() switches by
// index, so the order of the two addWidget() calls matters. The dialog pointer is kept for the
// click handlers.
GroupPickerList::GroupPickerList(AppDialog* dialog)
    : dialog_(dialog)
{
    setObjectName(QStringLiteral("groupPickerList"));
    setMinimumWidth(360);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    auto* spinnerHost = new QWidget(this);
    spinnerHost->setFixedHeight(120);
    auto* spinnerLayout = new QVBoxLayout(spinnerHost);
    spinnerLayout->setAlignment(Qt::AlignCenter);
    spinnerLayout->addWidget(new Spinner(spinnerHost));
    stack_->addWidget(spinnerHost);

    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("groupPickerContent"));
    content->setStyleSheet(QStringLiteral("QWidget#groupPickerContent { background: transparent; }"));
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(2);
    scroll->setWidget(content);
    stack_->addWidget(scroll);

    // Has to stay last: the coroutine starts running at once, and showGroups() needs list_,
    // scroll_ and stack_ to be set.
    runInBackground(load(), QStringLiteral("GroupPickerList.load"));
}

// The label is made only by showGroups() for an empty list, so this is also false while the groups
// are still loading.
bool GroupPickerList::showsNoGroupsText() const { return noGroupsText_ != nullptr; }

QCoro::Task<> GroupPickerList::load()
{
    // The dialog may be closed and this widget destroyed during the wait. Results therefore go
    // into a local first, and no member is touched until self has been checked.
    QPointer<GroupPickerList> self(this);
    std::vector<PickableGroup> groups;
    try {
        groups = co_await loadPickableGroups();
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"GroupPickerDialog.loadGroups", e);
        groups.clear();
    }
    if (!self)
        co_return;
    groups_ = std::move(groups);
    showGroups();
}

// Adds rows without removing earlier ones, so it is meant to run once for each list.
void GroupPickerList::showGroups()
{
    QWidget* content = list_->parentWidget();
    noGroup_ = new EntryButton(QStringLiteral("link_off"), kNoGroupText, QString(), content);
    noGroup_->setObjectName(QStringLiteral("noGroupButton"));
    // Ends the dialog without a result, which the caller sees just as it sees "Cancel".
    connect(noGroup_, &QAbstractButton::clicked, dialog_, &AppDialog::dismiss);
    list_->addWidget(noGroup_);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cssColor(AppThemes::current().components.divider)));
    list_->addWidget(divider);

    if (groups_.empty()) {
        auto* text = new QLabel(kNoGroupsYetText, content);
        text->setObjectName(QStringLiteral("noGroupsText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setContentsMargins(8, 16, 8, 16);
        setTextTone(text, TextTone::muted);
        noGroupsText_ = text;
        list_->addWidget(text);
    }
    for (const PickableGroup& g : groups_) {
        QAbstractButton* button = new EntryButton(groupTypeIconName(g.type), g.name, memberCountText(g.members.size()), content);
        button->setObjectName(QStringLiteral("group_") + g.id);
        // The handler holds its own copy of the group, so a click does not depend on groups_
        // staying unchanged.
        const PickedGroup picked{g.id, g.members, g.name};
        connect(button, &QAbstractButton::clicked, dialog_,
            [dialog = dialog_, picked] { dialog->finishWith(QVariant::fromValue(picked)); });
        // Filled in the same order as groups_, so index i in one matches index i in the other.
        buttons_.push_back(button);
        list_->addWidget(button);
    }
    // The stretch takes up spare height and keeps the rows together at the top. The minimum height
    // below follows the content: 300 pixels of rows ask for 300, while 900 ask for 420 and scroll.
    list_->addStretch(1);
    // Tall enough for the whole list, up to a point; longer lists scroll.
    scroll_->setMinimumHeight(std::min(content->sizeHint().height(), 420));
    // Cleared once the rows exist, so whoever sees isLoading() turn false can already use
    // groupButtons().
    loading_ = false;
    stack_->setCurrentIndex(1);
}

QCoro::Task<std::optional<PickedGroup>> showGroupPickerDialog(QWidget* context)
{
    auto* dialog = new AppDialog(kGroupPickerTitle, context);
    dialog->setObjectName(QStringLiteral("groupPickerDialog"));
    auto* list = new GroupPickerList(dialog);
    dialog->setBody(list);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt)
        ->setObjectName(QStringLiteral("cancelButton"));
    // The template type has to match the PickedGroup that the row handlers wrap in a QVariant.
    co_return co_await showAppDialog<PickedGroup>(dialog);
}

} // namespace orvello
