// Password protection of a document with the standard security handler, revision 6 (AES-256).
//
// Passwords are arguments of the call only: they are never logged, kept or returned.
#pragma once

#include <string>
#include <string_view>

#include "core/app_error.h"

class QPDF;
class QPDFWriter;

namespace quiva {

// The /P value of protected documents: print (also in high quality) and extraction for
// accessibility; modify, copy, annotate, fill forms and assemble are denied.
inline constexpr int kProtectedPermissions = -1340;

// A password as revision 6 wants it: SASLprep (RFC 4013; unassigned code points pass, as a
// reader prepares what the user types), then UTF-8 cut to at most 127 bytes. Fails with an
// Italian description that completes "la password ..." ("contiene caratteri non ammessi ...")
// for prohibited characters, text against the bidirectional rules or malformed text; the
// description never quotes the password.
[[nodiscard]] tl::expected<std::string, std::string> prepare_r6_password(std::string_view utf8);

// Checks that `pdf` is not protected yet and sets `writer` (made on `pdf`) to write it with
// AES-256 under the two prepared passwords; an empty owner password means the user password.
// The header version becomes at least 1.7 and the file keeps or gains an /ID.
// Errors (AppError::pdf): "Il PDF è già protetto da password" when the trailer has /Encrypt;
// "Preparazione cifratura fallita: " + cause when a password cannot be prepared, or when a
// password that was given is made only of characters the preparation deletes (it would be
// written as the empty password, which anyone has).
[[nodiscard]] Result<void> apply_password_protection(QPDF& pdf, QPDFWriter& writer,
                                                     const std::string& user_password,
                                                     const std::string& owner_password);

// encrypt_pdf: read check of `path`, write check of `output_path`, loads the input whole,
// protects it and writes it to the output (through a temporary file beside it, so an output
// equal to the input is replaced only by a complete protected file). The encryption dictionary
// is written as << /Filter /Standard /V 5 /R 6 /EncryptMetadata true /O /U /P
// /CF << /StdCF << /Type /CryptFilter /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF
// /OE /UE /Perms >>, in that order, with no /Length of its own (the crypt filter's is there
// for poppler, which needs one to take a 32-byte key).
// Errors (AppError::pdf): the path checks' refusals; "Caricamento PDF fallito: " + cause;
// "Il PDF è già protetto da password" (also for an input that needs a password to open);
// "Preparazione cifratura fallita: " + cause; "Cifratura fallita: " + cause;
// "Salvataggio fallito: " + cause.
[[nodiscard]] Result<void> encrypt_document(std::string_view path, const std::string& user_password,
                                            const std::string& owner_password,
                                            std::string_view output_path);

}  // namespace quiva
