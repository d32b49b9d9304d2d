/*
 * Runs contentTypeOf over one table of samples, each a pair of leading bytes and a file name, and
 * compares the MIME type that comes back. The rows first let recognised bytes agree and disagree
 * with the extension, then use bytes that tell nothing, so that the name has to decide.
 */
#include "app/shared/utils/content_type.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace content_type_test {

using namespace orvello;

struct Case {
    QByteArray bytes;
    const char* fileName;
    const char* expected;
};

TEST(ContentTypeOf, BytesDecideBeforeTheName)
{
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946000101");
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
    // The last row has neither telling bytes nor an extension, which leaves
    // application/octet-stream as the answer.
    const Case cases[] = {
        {png, "passport.png", "image/png"},
        // The name lies: the bytes hold.
        {png, "passport.jpg", "image/png"},
        {jpeg, "passport.jpeg", "image/jpeg"},
        {pdf, "passport.PDF", "application/pdf"},
        {pdf, "passport.jpg", "application/pdf"},
        // Bytes that say nothing: the name, in any letter case.
        {QByteArrayLiteral("plain words"), "notes.PDF", "application/pdf"},
        {QByteArray(), "scan.JPG", "image/jpeg"},
        {QByteArray::fromHex("00010203"), "blob", "application/octet-stream"},
    };
    // Through std::string the comparison with the const char* is one of contents, not of
    // addresses.
    for (const Case& c : cases)
        EXPECT_EQ(contentTypeOf(c.bytes, QString::fromLatin1(c.fileName)).toStdString(), c.expected) << c.fileName;
}

} // namespace content_type_test
