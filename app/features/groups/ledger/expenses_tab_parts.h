#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class Badge;
class CategoryPicker;

// A date bound of the filter panel: the calendar icon and "From date" (or
// the chosen day), drawn in the primary colour with a small clear button
// while it holds a date.
class DateFilterButton : public QWidget {
    Q_OBJECT
public:
    DateFilterButton(QString emptyLabel, QWidget* parent = nullptr);

    void setDate(std::optional<QDate> date);
    QString text() const;
    bool isActive() const { return active_; }
    QPushButton* button() const { return button_; }
    QToolButton* clearButton() const { return clear_; }

signals:
    void tapped();
    void cleared();

private:
    QString emptyLabel_;
    QPushButton* button_ = nullptr;
    QToolButton* clear_ = nullptr;
    bool active_ = false;
};

// A titled section that opens and closes on a tap of its title, with a
// small count badge in the title.
class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    CollapsibleSection(const QString& iconName, const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return bodyLayout_; }
    void setCount(int count);
    int count() const;
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton* header() const { return header_; }

private:
    QToolButton* header_ = nullptr;
    QToolButton* arrow_ = nullptr;
    Badge* badge_ = nullptr;
    QWidget* bodyWidget_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
};

// The bulk category sheet's content: closes its sheet with the chosen
// category id when "Apply" is pressed.
class CategoryPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit CategoryPickerSheet(int count, QWidget* parent = nullptr);

    static QString titleFor(int count);
    CategoryPicker* picker() const { return picker_; }
    QPushButton* applyButton() const { return apply_; }
    std::optional<QString> chosen() const { return chosen_; }

private:
    CategoryPicker* picker_ = nullptr;
    QPushButton* apply_ = nullptr;
    std::optional<QString> chosen_;
};

// The bar that stands in for the page header while expenses are selected.
class ExpenseSelectionBar : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseSelectionBar(QWidget* parent = nullptr);

    void setCount(int count);
    QString title() const;
    QToolButton* cancelButton() const { return cancel_; }
    QPushButton* changeCategoryButton() const { return change_; }

signals:
    void cancelled();
    void changeCategory();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* cancel_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* change_ = nullptr;
};

} // namespace orvello
