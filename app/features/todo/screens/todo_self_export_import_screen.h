#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace orvello {

// The user's own lists to and from one JSON file.
class TodoSelfExportImportScreen : public QWidget {
    Q_OBJECT
public:
    explicit TodoSelfExportImportScreen(QWidget* parent = nullptr);
};

} // namespace orvello
