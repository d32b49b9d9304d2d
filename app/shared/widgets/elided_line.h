#pragma once

#include <QLabel>
#include <QString>

namespace orvello {

// One line of text cut with an ellipsis at whatever width the layout gives
// it: a plain label asks for its whole text's width and would widen the row
// it stands in. The whole text is its tooltip.
class ElidedLine : public QLabel {
public:
    explicit ElidedLine(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString full_;
};

} // namespace orvello
