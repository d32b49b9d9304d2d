#include "app/shared/widgets/group_picker_dialog.h"

#include "app/shared/models/document_fields.h"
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
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvello {

namespace {

std::optional<QString> textField(const docstore::Map& data, const char* key)
{
    const docstore::Value* v = fields::find(data, key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        throw std::invalid_argument(std::string(key) + " is not text");
    return v->toString();
}

QStringList membersField(const docstore::Map& data)
{
    const docstore::Value* v = fields::find(data, "members");
    if (!v)
        return {};
    if (!v->isArray())
        throw std::invalid_argument("members is not a list");
    QStringList out;
    for (const docstore::Value& e : v->toArray()) {
        if (!e.isString())
            throw std::invalid_argument("members holds a value that is not text");
        out << e.toString();
    }
    return out;
}

qint64 sortOrderField(const docstore::Map& data)
{
    const docstore::Value* v = fields::find(data, "sortOrder");
    if (!v)
        return 0;
    if (v->isInteger())
        return v->toInteger();
    // Some clients store every number as a double; a whole one still counts.
    if (v->isDouble()) {
        const double d = v->toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15)
            return static_cast<qint64>(d);
    }
    throw std::invalid_argument("sortOrder is not a whole number");
}

QPushButton* entryButton(const QString& iconName, const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(subtitle.isEmpty() ? 44 : 56);
    button->setAccessibleName(title);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 8px; padding: 0; }"
                                         "QPushButton:hover { background: %1; }")
                              .arg(cssColor(withAlpha(AppThemes::current().colors.onSurface, 0.08))));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(16);
    const QColor iconColor = iconName == QLatin1String("link_off") ? QColor(0x9e, 0x9e, 0x9e) : QColor();
    QLabel* glyph = iconLabel(iconName, 24, iconColor, button);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(glyph);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(title, button);
    name->setObjectName(QStringLiteral("entryTitle"));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextStyle(name, TextRole::bodyLarge);
    texts->addWidget(name);
    if (!subtitle.isEmpty()) {
        auto* count = new QLabel(subtitle, button);
        count->setObjectName(QStringLiteral("entrySubtitle"));
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        count->setStyleSheet(QStringLiteral("font-size: 12px;"));
        setTextTone(count, TextTone::muted);
        texts->addWidget(count);
    }
    layout->addLayout(texts, 1);
    return button;
}

} // namespace

std::vector<PickableGroup> pickableGroupsFrom(const docstore::QuerySnapshot& snapshot)
{
    std::vector<PickableGroup> out;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        const docstore::Map data = doc.data();
        if (fields::boolean(data, "archived"))
            continue;
        PickableGroup g;
        g.id = doc.id();
        g.name = textField(data, "name").value_or(QStringLiteral("Untitled"));
        g.members = membersField(data);
        g.type = textField(data, "type").value_or(QStringLiteral("other"));
        g.sortOrder = sortOrderField(data);
        out.push_back(std::move(g));
    }
    std::stable_sort(out.begin(), out.end(),
        [](const PickableGroup& a, const PickableGroup& b) { return a.sortOrder < b.sortOrder; });
    return out;
}

QCoro::Task<std::vector<PickableGroup>> loadPickableGroups()
{
    const QString uid = requireSignedInUser(u"showGroupPickerDialog");
    const docstore::Query query = ledger::myGroupsQuery(uid);
    const docstore::QuerySnapshot snapshot = co_await query.get();
    co_return pickableGroupsFrom(snapshot);
}

QString memberCountText(qsizetype count)
{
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
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(2);
    scroll->setWidget(content);
    stack_->addWidget(scroll);

    runInBackground(load(), QStringLiteral("GroupPickerList.load"));
}

bool GroupPickerList::showsNoGroupsText() const { return noGroupsText_ != nullptr; }

QCoro::Task<> GroupPickerList::load()
{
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

void GroupPickerList::showGroups()
{
    QWidget* content = list_->parentWidget();
    noGroup_ = entryButton(QStringLiteral("link_off"), kNoGroupText, QString(), content);
    noGroup_->setObjectName(QStringLiteral("noGroupButton"));
    connect(noGroup_, &QPushButton::clicked, dialog_, &AppDialog::dismiss);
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
        QPushButton* button = entryButton(groupTypeIconName(g.type), g.name, memberCountText(g.members.size()), content);
        button->setObjectName(QStringLiteral("group_") + g.id);
        const PickedGroup picked{g.id, g.members, g.name};
        connect(button, &QPushButton::clicked, dialog_,
            [dialog = dialog_, picked] { dialog->finishWith(QVariant::fromValue(picked)); });
        buttons_.push_back(button);
        list_->addWidget(button);
    }
    list_->addStretch(1);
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
    co_return co_await showAppDialog<PickedGroup>(dialog);
}

} // namespace orvello
