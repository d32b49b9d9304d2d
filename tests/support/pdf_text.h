#pragma once

// Reads a PDF the app wrote back through QtPdf, the way a viewer would.

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

namespace testing_support {

class PdfText {
public:
    explicit PdfText(const QByteArray& bytes)
        : bytes_(bytes)
        , buffer_(&bytes_)
    {
        buffer_.open(QIODevice::ReadOnly);
        document_.load(&buffer_);
        for (int i = 0; i < document_.pageCount(); ++i)
            pages_ << document_.getAllText(i).text();
    }
    bool loaded() const { return document_.status() == QPdfDocument::Status::Ready; }
    int pageCount() const { return document_.pageCount(); }
    // A page's text without any white space. QtPdf's extraction puts a space
    // between letters of some pages whatever the layout, so tests compare
    // texts with their spaces removed (see compact()).
    QString page(int index) const { return compact(pages_.value(index)); }
    QString all() const { return compact(pages_.join(QString())); }
    // Whether `text` (its spaces ignored) is on the page / anywhere.
    bool has(int index, const QString& text) const { return page(index).contains(compact(text)); }
    bool hasAnywhere(const QString& text) const { return all().contains(compact(text)); }
    qsizetype indexOn(int index, const QString& text) const { return page(index).indexOf(compact(text)); }
    qsizetype countAll(const QString& text) const { return all().count(compact(text)); }
    static QString compact(QString text)
    {
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        return text;
    }
    QPdfDocument& document() { return document_; }
    QString metaTitle() const { return document_.metaData(QPdfDocument::MetaDataField::Title).toString(); }
    QString metaAuthor() const { return document_.metaData(QPdfDocument::MetaDataField::Author).toString(); }

private:
    QByteArray bytes_;
    QBuffer buffer_;
    QPdfDocument document_;
    QStringList pages_;
};

} // namespace testing_support
