#pragma once

// What the ingredient and step tab tests share: the lists a tab hands over,
// and the texts a person sees in it.

#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace recipe_editor_test_support {

// Every list the tab hands over, the last one kept.
template <class Item>
struct Handed {
    int calls = 0;
    std::vector<Item> last {};
    std::function<void(const std::vector<Item>&)> callback()
    {
        return [this](const std::vector<Item>& items) {
            ++calls;
            last = items;
        };
    }
};

// The texts of the labels named `objectName` that show in `tab`.
inline QStringList visibleTexts(QWidget* tab, const char* objectName)
{
    QStringList out;
    for (const QLabel* label : tab->findChildren<QLabel*>(QString::fromUtf8(objectName))) {
        if (label->isVisibleTo(tab))
            out << label->text();
    }
    return out;
}

} // namespace recipe_editor_test_support
