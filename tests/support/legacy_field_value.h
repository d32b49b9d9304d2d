#pragma once

// Values as the operators' one key wrote them before every owner had a key
// of its own: "enc:" Base64(IV) ":" Base64(AES-CBC with PKCS7 padding of the
// UTF-8 bytes), the key the Base64 text in _config/encryption. Made here
// with OpenSSL on its own, so the tests read them back independently of the
// code that reads them.

#include <openssl/evp.h>

#include <QByteArray>
#include <QString>

#include <memory>

namespace testing_support {

inline QString legacyFieldValue(const QByteArray& key, const QByteArray& iv, const QString& plain)
{
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : key.size() == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const QByteArray in = plain.toUtf8();
    QByteArray out(in.size() + 32, '\0');
    int n = 0;
    int tail = 0;
    EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
        reinterpret_cast<const unsigned char*>(in.constData()), static_cast<int>(in.size()));
    EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    out.truncate(n + tail);
    return QStringLiteral("enc:") + QString::fromLatin1(iv.toBase64()) + u':' + QString::fromLatin1(out.toBase64());
}

} // namespace testing_support
