/*
 * Returns the system ROOT store's certificates as one PEM text, each as base64 with header lines,
 * in enumeration order; a store that fails to open gives empty text.
 */
#include "platform/trust.h"

#include <vector>

#include "platform/win32/native.h"

#include <wincrypt.h>

namespace platform {

std::string MachineTrustedCertificates() {
  std::string pem;
  HCERTSTORE store = CertOpenSystemStoreA(0, "ROOT");
  if (!store) return pem;
  for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert;
       cert = CertEnumCertificatesInStore(store, cert)) {
    DWORD size = 0;
    // A null buffer asks only for the size; a certificate whose encoding fails is skipped.
    if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr, &size))
      continue;
    std::vector<char> text(size);
    if (CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, text.data(), &size))
      pem.append(text.data(), size);
  }
  CertCloseStore(store, 0);
  return pem;
}

}  // namespace platform
