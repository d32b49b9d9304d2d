#pragma once

#include <QByteArray>
#include <QWidget>

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QToolButton;

namespace orvello {

// A full page showing a PDF held in memory (a receipt, a trip document),
// with a back button and a title. Closing it pops it off the navigator.
class PdfPage : public QWidget {
    Q_OBJECT
public:
    PdfPage(const QString& title, QByteArray bytes, QWidget* parent = nullptr);
    ~PdfPage() override;

    QString title() const;
    QPdfDocument* document() const { return document_; }
    QPdfView* view() const { return view_; }
    QToolButton* backButton() const { return back_; }

private:
    QByteArray bytes_;
    QBuffer* buffer_ = nullptr;
    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* back_ = nullptr;
};

} // namespace orvello
