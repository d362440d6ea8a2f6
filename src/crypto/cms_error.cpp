#include "crypto/cms_error.h"

#include <openssl/err.h>

namespace quiva {

std::string CmsError::message() const {
  switch (kind) {
    case Kind::WrongPassword:
      return "Password del certificato errata o file PKCS#12 non leggibile";
    case Kind::NoKeyWithCertificate:
      return "Il file PKCS#12 non contiene una chiave privata abbinata a un certificato";
    case Kind::UnsupportedKeyType:
      return "Tipo di chiave non supportato: " + payload;
    case Kind::UnsupportedAlgorithm:
      return "Algoritmo non supportato: " + payload;
    case Kind::InvalidStructure:
      return "Struttura CMS non valida: " + payload;
    case Kind::SignerCertificateMissing:
      return "Il CMS non contiene il certificato del firmatario";
    case Kind::SigningFailed:
      return "Firma fallita: " + payload;
  }
  return {};
}

AppError map_cms_error(const CmsError& error) {
  if (error.kind == CmsError::Kind::WrongPassword) {
    return pdf_error("cert_wrong_password", error.message());
  }
  return AppError::pdf(error.message());
}

std::string openssl_error_text(const char* fallback) {
  unsigned long last = 0;
  for (unsigned long e; (e = ERR_get_error()) != 0;) last = e;
  if (last == 0) return fallback;
  char buf[256];
  ERR_error_string_n(last, buf, sizeof buf);
  return buf;
}

}  // namespace quiva
