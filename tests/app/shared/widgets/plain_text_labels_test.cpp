#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/count_chip.h"
#include "app/shared/widgets/empty_state_guide.h"
#include "app/shared/widgets/hub_card.h"
#include "app/shared/widgets/placeholder_page.h"
#include "app/shared/widgets/tile_layout_editor.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace plain_text_labels_test {

using namespace orvello;

namespace {

// What another member can put in their name or a list title: markup that
// would turn bold, and an image that would be read from this machine's disk.
const QString kMarkedUpName = QStringLiteral("<b>Eve</b><img src=\"/etc/hostname\">");

struct LabelCase {
    const char* widget;
    // Builds the widget with the marked-up name in each text it takes from
    // its caller; `keep` holds whatever must outlive the check.
    std::function<QWidget*(std::vector<std::unique_ptr<QObject>>& keep)> build;
    // How many of its labels carry the name.
    int labels;
};

template <typename W>
W* kept(std::vector<std::unique_ptr<QObject>>& keep, W* widget)
{
    keep.emplace_back(widget);
    return widget;
}

TEST(SharedLabels, ShowACallersTextAsTextNotMarkup)
{
    const QString& name = kMarkedUpName;
    const std::vector<LabelCase> cases = {
        {"dialog",
         [&](auto& keep) {
             auto* d = kept(keep, new AppDialog(name + QStringLiteral(" wants to join")));
             d->setMessage(QStringLiteral("Decline contact request from %1?").arg(name));
             return d;
         },
         2},
        {"banner",
         [&](auto& keep) {
             BannerRequest request;
             request.text = name + QStringLiteral(" left");
             return kept(keep, new Banner(request));
         },
         1},
        {"hub card",
         [&](auto& keep) {
             auto* card = kept(keep, new HubCard(QStringLiteral("kitchen"), name));
             card->setSubtitle(name);
             return card;
         },
         2},
        {"count chip",
         [&](auto& keep) { return kept(keep, new CountChip(name, 3, Qt::red)); }, 1},
        {"empty state guide",
         [&](auto& keep) {
             EmptyStateGuideOptions o;
             o.icon = QStringLiteral("list");
             o.title = name;
             o.description = name;
             o.hint = name;
             return kept(keep, new EmptyStateGuide(std::move(o)));
         },
         3},
        {"placeholder page",
         [&](auto& keep) { return kept(keep, new PlaceholderPage(name, name)); }, 2},
        {"tile layout editor",
         [&](auto& keep) {
             return kept(keep,
                 new TileLayoutEditor(name, {QStringLiteral("a")}, {}, [](const QString&, QWidget*) -> QWidget* { return nullptr; },
                     [&](const QString&) { return name; }));
         },
         2},
        {"two-line menu row",
         [&](auto& keep) {
             auto* menu = kept(keep, new QMenu);
             TwoLineMenuEntry entry;
             entry.objectName = QStringLiteral("row");
             entry.iconName = QStringLiteral("person");
             entry.title = name;
             entry.secondLine = name;
             return addTwoLineMenuRow(menu, entry)->defaultWidget();
         },
         2},
        {"coloured menu row",
         [&](auto& keep) {
             auto* menu = kept(keep, new QMenu);
             return addColouredMenuRow(menu, QStringLiteral("row"), QStringLiteral("delete"), name, Qt::red)
                 ->defaultWidget();
         },
         1},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.widget);
        std::vector<std::unique_ptr<QObject>> keep;
        QWidget* widget = c.build(keep);
        ASSERT_NE(widget, nullptr);
        int carrying = 0;
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            if (!label->text().contains(name))
                continue;
            ++carrying;
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            // Laid out as markup the label would be as wide as "Eve" and a
            // picture; as text it needs room for every character typed (on
            // one line, so that wrapping does not hide the difference).
            label->setWordWrap(false);
            label->ensurePolished();
            EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
        EXPECT_EQ(carrying, c.labels);
    }
}

} // namespace

} // namespace plain_text_labels_test
