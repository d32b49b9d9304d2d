#pragma once

#include <QString>

#include <optional>

namespace orvello {

// One constant row of the built-in category table.
class SpendingCategory {
public:
    SpendingCategory(QString id, QString parentId, QString topGroup, QString parentName, QString label,
        QString altName1, QString altName2, QString altName3, QString altName4, QString altName5, QString key)
        : id(std::move(id))
        , parentId(std::move(parentId))
        , topGroup(std::move(topGroup))
        , parentName(std::move(parentName))
        , label(std::move(label))
        , altName1(std::move(altName1))
        , altName2(std::move(altName2))
        , altName3(std::move(altName3))
        , altName4(std::move(altName4))
        , altName5(std::move(altName5))
        , key(std::move(key))
    {
    }

    QString id; // what expenses store
    QString parentId;
    QString topGroup;
    QString parentName;
    QString label;
    QString altName1;
    QString altName2;
    QString altName3;
    QString altName4; // everyday name the settings search matches
    QString altName5;
    QString key; // lower-case key

    // The category id an expense holds, from its stored field: older
    // documents hold lower-case keys, absent becomes "OTHER_MISC", anything
    // else is kept as stored.
    static QString migrate(const std::optional<QString>& stored);
};

} // namespace orvello
