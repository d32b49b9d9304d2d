#include "app/features/ideas/ideas_detail_routes.h"

#include "app/features/ideas/screens/idea_list_detail_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The group list hands only the id, the name and the colour; the ideas home
// hands the whole record. What is missing is read when the members screen
// needs it.
QWidget* buildIdeaListDetail(const QVariantMap& params)
{
    IdeaList list;
    list.id = params.value(u"listId"_s).toString();
    const QString name = params.value(u"listName"_s, params.value(u"name"_s)).toString();
    if (!name.isEmpty())
        list.name = name;
    bool ok = false;
    const qint64 colour = params.value(u"colorValue"_s).toLongLong(&ok);
    if (ok)
        list.colorValue = colour;
    list.createdBy = params.value(u"createdBy"_s).toString();
    list.members = params.value(u"members"_s).toStringList();
    const QString group = params.value(u"linkedGroupId"_s).toString();
    if (!group.isEmpty())
        list.linkedGroupId = group;
    const QString description = params.value(u"description"_s).toString();
    if (!description.isEmpty())
        list.description = description;
    const bool complete = params.contains(u"members"_s);
    return new IdeaListDetailScreen(std::move(list), complete, makeIdeaListDetailBackend());
}

} // namespace

void registerIdeasDetailRoutes()
{
    ScreenRegistry::instance().setBuilder(screens::kIdeaListDetail, buildIdeaListDetail);
}

} // namespace orvello
