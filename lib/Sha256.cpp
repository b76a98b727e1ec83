#include "lib/Sha256.h"

#ifdef RUVEX_WITH_OPENSSL
#include <openssl/evp.h>
#else
#include <QCryptographicHash>
#endif

#include <new>

#ifdef RUVEX_WITH_OPENSSL
namespace {

// Fetched once as the program starts: OpenSSL sets itself up on its first use, and when memory
// runs short then, it stays unusable, which would refuse every file after.
EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);

} // namespace

struct Sha256::Impl
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Impl() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : impl(new Impl)
{
    if (!sha256 || !impl->context || EVP_DigestInit_ex2(impl->context, sha256, nullptr) != 1)
        throw std::bad_alloc();
}

void Sha256::add(const char* bytes, qint64 count)
{
    if (count > 0 && EVP_DigestUpdate(impl->context, bytes, size_t(count)) != 1)
        throw std::bad_alloc();
}

QByteArray Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(impl->context, digest, &size) != 1)
        throw std::bad_alloc();
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}
#else
struct Sha256::Impl
{
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

Sha256::Sha256() : impl(new Impl) {}

void Sha256::add(const char* bytes, qint64 count)
{
    impl->hash.addData(bytes, int(count));
}

QByteArray Sha256::hex()
{
    return impl->hash.result().toHex();
}
#endif

Sha256::~Sha256() = default;

QByteArray Sha256::hexOf(const QByteArray& bytes)
{
    Sha256 hash;
    hash.add(bytes.constData(), bytes.size());
    return hash.hex();
}
