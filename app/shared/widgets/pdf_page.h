#pragma once

#include <QByteArray>
#include <QWidget>

class QBuffer;
class QLabel;
class QPdfDocument;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace orvello {

// A full page showing a PDF held in memory (a receipt, a trip document),
// with a back button and a title: its pages one under another, as wide as
// the page allows. Closing it pops it off the navigator.
class PdfPage : public QWidget {
    Q_OBJECT
public:
    // Longer documents show their first pages and say how many are left out.
    static constexpr int kMaxPages = 50;

    PdfPage(const QString& title, QByteArray bytes, QWidget* parent = nullptr);
    ~PdfPage() override;

    QString title() const;
    QPdfDocument* document() const { return document_; }
    QToolButton* backButton() const { return back_; }
    // Pages drawn at the current width.
    int renderedPageCount() const { return rendered_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();

    QByteArray bytes_;
    QBuffer* buffer_ = nullptr;
    QPdfDocument* document_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* pages_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* back_ = nullptr;
    int rendered_ = 0;
    int renderedWidth_ = -1;
};

} // namespace orvello
