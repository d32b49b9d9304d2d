#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace orvello {

class RotatingArrow;

// A collapsible group of the settings page: a header row with the group's
// icon, its title and an arrow; a click on it shows or hides the entries
// under it. Starts collapsed.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    SettingsGroup(const QString& iconName, const QString& title, QWidget* parent = nullptr);

    // The group takes the entry; entries stay in the order added.
    void addEntry(QWidget* entry);
    QWidget* entries() const { return entries_; }
    QString title() const;
    QWidget* header() const { return header_; }

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!expanded_); }

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    RotatingArrow* arrow_ = nullptr;
    QWidget* entries_ = nullptr;
    QVBoxLayout* entriesLayout_ = nullptr;
    bool expanded_ = false;
};

} // namespace orvello
