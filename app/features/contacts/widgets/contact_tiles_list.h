#pragma once

#include "app/shared/widgets/bounded_view.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>

#include <functional>

namespace orvello {

// A long list of rows whose widgets are made only for the rows in view:
// the model carries nothing but a row count; each row's height comes from a
// cheap function so the list can lay out thousands of rows it never builds.
class TileList : public BoundedView<QListView> {
    Q_OBJECT
public:
    using HeightOf = std::function<int(int row)>;
    using Build = std::function<QWidget*(int row, QWidget* parent)>;

    explicit TileList(QWidget* parent = nullptr);

    // Replaces every row; the widgets of the old rows go.
    void setRows(int count, HeightOf heightOf, Build build);
    int rowCount() const;
    // The row's widget once it has been in view, else null.
    QWidget* rowWidget(int row) const;
    // Makes the widgets of the rows in view now (the list does it itself
    // after it paints or scrolls).
    void buildVisibleRows();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class Model;
    class Delegate;
    void scheduleBuild();

    Model* model_ = nullptr;
    HeightOf heightOf_;
    Build build_;
    bool buildPending_ = false;
};

} // namespace orvello
