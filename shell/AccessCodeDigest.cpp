#include "AccessCodeDigest.h"

#include <openssl/evp.h>

#include <memory>

QByteArray accessCodeDigest(const QString& code)
{
    if (code.isEmpty())
        return {};
    // Every byte counts: cutting the UTF-8 form at the UTF-16 length would let "é1" open a lock
    // set with "é2".
    const QByteArray utf8 = code.toUtf8();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx)
        return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), utf8.constData(), size_t(utf8.size())) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}
