/*
 * Sha256 wraps an OpenSSL digest context. The constructor creates and starts it, Update feeds
 * bytes in any number of calls, and HexDigest finishes the context, so HexDigest comes once, after
 * the last Update.
 */
#include "platform/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace platform {

struct Sha256::Impl {
  EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  impl_->context = EVP_MD_CTX_new();
  if (!impl_->context || EVP_DigestInit_ex(impl_->context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(impl_->context);
    throw std::runtime_error("SHA-256 no disponible");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(impl_->context); }

void Sha256::Update(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(impl_->context, data, size) != 1) throw std::runtime_error("SHA-256 falló");
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(impl_->context, digest, &length) != 1) throw std::runtime_error("SHA-256 falló");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte gives two characters, high half first: 0x3f gives "3" then "f", so SHA-256's 32
    // bytes give 64 characters.
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace platform
