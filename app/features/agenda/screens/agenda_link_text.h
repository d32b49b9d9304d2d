#pragma once

#include <QLabel>
#include <QString>

class QToolButton;

namespace orvello {

// A selectable text whose web addresses are links in the primary colour;
// a click on one opens it in the browser (http and https only), the rest
// stays plain text.
class AgendaLinkText : public QLabel {
    Q_OBJECT
public:
    explicit AgendaLinkText(const QString& text, QWidget* parent = nullptr);

    const QString& plainText() const { return text_; }
    // The addresses shown as links, in order.
    QStringList links() const;
    // What a click on the link at `index` does.
    void openLink(int index) const;

private:
    QString text_;
};

// "Open link" for the first address in `text`; null when it holds none.
QToolButton* makeAgendaOpenLinkButton(const QString& text, QWidget* parent);
// "Copy": the whole text to the clipboard, with a short "Copied to
// clipboard".
QToolButton* makeAgendaCopyButton(const QString& text, QWidget* parent);

} // namespace orvello
