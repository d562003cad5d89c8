/*
 * Computes a SHA-256 digest through Windows' CNG (bcrypt) calls: the constructor opens the
 * algorithm and a hash object, Update adds bytes any number of times, and HexDigest finishes the
 * hash and returns 64 lowercase hex characters, so it comes last and once.
 */
#include "platform/digest.h"

#include <stdexcept>
#include <vector>

#include "platform/win32/native.h"

#include <bcrypt.h>

namespace platform {

struct Sha256::Impl {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {
// NTSTATUS codes below zero are errors; success and informational codes are zero or above.
bool Ok(NTSTATUS status) { return status >= 0; }
}  // namespace

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  if (!Ok(BCryptOpenAlgorithmProvider(&impl_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
    throw std::runtime_error("SHA-256 no disponible");
  // A constructor that throws runs no destructor, so the provider opened above is closed here.
  if (!Ok(BCryptCreateHash(impl_->algorithm, &impl_->hash, nullptr, 0, nullptr, 0, 0))) {
    BCryptCloseAlgorithmProvider(impl_->algorithm, 0);
    throw std::runtime_error("SHA-256 no disponible");
  }
}

Sha256::~Sha256() {
  BCryptDestroyHash(impl_->hash);
  BCryptCloseAlgorithmProvider(impl_->algorithm, 0);
}

void Sha256::Update(const void* data, std::size_t size) {
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    // BCryptHashData takes a ULONG length, so a large buffer goes in pieces of at most 2^30 bytes:
    // 3 GiB is three calls.
    const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    if (!Ok(BCryptHashData(impl_->hash, bytes, piece, 0))) throw std::runtime_error("SHA-256 falló");
    bytes += piece;
    size -= piece;
  }
}

std::string Sha256::HexDigest() {
  UCHAR digest[32];
  if (!Ok(BCryptFinishHash(impl_->hash, digest, sizeof digest, 0))) throw std::runtime_error("SHA-256 falló");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (UCHAR byte : digest) {
    // High nibble first: byte 0xa5 gives "a5".
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace platform
