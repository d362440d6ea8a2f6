#include "pdf/document/security.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "pdf/objects/qpdf_save.h"
#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <unicode/usprep.h>
#include <unicode/ustring.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/atomic_file.h"
#include "core/path_policy.h"

namespace quiva {
namespace {

constexpr std::size_t kMaxPasswordBytes = 127;
constexpr const char* kPreparationFailed = "Preparazione cifratura fallita: ";
constexpr const char* kEncryptionFailed = "Cifratura fallita: ";

struct UsprepCloser {
  void operator()(UStringPrepProfile* p) const { usprep_close(p); }
};

AppError already_protected() { return AppError::pdf("Il PDF è già protetto da password"); }

// ICU failures other than the password's own faults (no profile, out of memory).
std::string internal_fault(UErrorCode status) {
  return std::string("non può essere preparata (") + u_errorName(status) + ")";
}

// Prepares one of the two passwords; `name` is how the message calls it ("la password
// utente"). A password that was typed but that the preparation deletes entirely is refused: it
// would be written as the empty password, which opens the file (user) or lifts its restrictions
// (owner) for anyone.
Result<std::string> prepare_password(const std::string& typed, const char* name,
                                     const char* emptied_consequence) {
  auto prepared = prepare_r6_password(typed);
  if (!prepared) {
    return fail(AppError::pdf(std::string(kPreparationFailed) + name + " " + prepared.error()));
  }
  if (prepared->empty() && !typed.empty()) {
    return fail(AppError::pdf(std::string(kPreparationFailed) + name +
                              " è fatta solo di caratteri che non contano in una password (come "
                              "il trattino facoltativo o gli spazi di larghezza zero): " +
                              emptied_consequence));
  }
  return std::move(*prepared);
}

struct PreparedPasswords {
  std::string user;
  std::string owner;
};

// Both passwords as the file is written with them. An empty owner password means the user
// password; the fallback looks at the prepared passwords, so an owner password the preparation
// would empty is refused above instead of leaving the restrictions to anyone.
Result<PreparedPasswords> prepare_passwords(const std::string& user_password,
                                            const std::string& owner_password) {
  auto user =
      prepare_password(user_password, "la password utente", "il PDF si aprirebbe senza password");
  if (!user) return fail(user.error());
  auto owner = prepare_password(owner_password, "la password proprietario",
                                "chiunque potrebbe togliere le restrizioni");
  if (!owner) return fail(owner.error());
  if (owner->empty()) *owner = *user;
  return PreparedPasswords{std::move(*user), std::move(*owner)};
}

std::string hex_string(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "<";
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out + ">";
}

Result<void> encryption_fault(std::string_view what) {
  return fail(AppError::pdf(std::string(kEncryptionFailed) + std::string(what)));
}

// Opens the protected file as a reader would, with no repair: a cross-reference offset that
// does not hold fails here.
void open_protected(QPDF& pdf, const std::string& bytes, const std::string& password) {
  pdf.setSuppressWarnings(true);
  pdf.setAttemptRecovery(false);
  pdf.processMemoryFile("protected", bytes.data(), bytes.size(), password.c_str());
}

// The encryption dictionary in the form this system writes: the revision-6 entries in the
// order ISO 32000-2 lists them, /EncryptMetadata written out, no /Length (it is for /V 2 and 3
// only), and the crypt filter << /Type /CryptFilter /CFM /AESV3 /Length 32 >> with no
// /AuthEvent (DocOpen is the default). The crypt filter keeps /Length 32, the key length in
// bytes, because poppler (Evince, Okular, pdftotext) takes a 5-byte key when neither
// dictionary has a /Length, accepts the password and then decrypts every string and stream
// wrongly. QPDF's writer has no setting for any of this (it sorts the keys and always writes
// /Length 256 and /AuthEvent /DocOpen), so the dictionary it wrote is replaced in the written
// file. The new text is shorter and is padded with spaces to the old length, so every byte
// offset of the file (the cross-reference table or stream, startxref) stays valid. `password`
// opens the file.
[[nodiscard]] Result<void> write_encryption_dictionary(std::string& bytes,
                                                       const std::string& password) {
  struct Written {
    qpdf_offset_t offset = 0;
    std::string head;  // "12 0 obj\n"
    std::string text;  // the dictionary
  };
  auto written = qpdf_call(kEncryptionFailed, [&]() -> Result<Written> {
    QPDF pdf;
    open_protected(pdf, bytes, password);
    auto dict = pdf.getTrailer().getKey("/Encrypt");
    if (!dict.isDictionary() || !dict.isIndirect()) {
      return fail(encryption_fault("dizionario di cifratura non trovato").error());
    }
    const QPDFObjGen og = dict.getObjGen();
    auto xref = pdf.getXRefTable();
    auto entry = xref.find(og);
    if (entry == xref.end() || entry->second.getType() != 1) {
      return fail(encryption_fault("dizionario di cifratura dentro uno stream di oggetti").error());
    }
    auto string_of = [&](const char* key) { return hex_string(dict.getKey(key).getStringValue()); };
    Written w;
    w.offset = entry->second.getOffset();
    w.head = std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n";
    // Written without the optional blanks around delimiters, so that it fits in the space of
    // QPDF's text.
    w.text = "<</Filter/Standard/V 5/R 6/EncryptMetadata true/O" + string_of("/O") + "/U" +
             string_of("/U") + "/P " + std::to_string(dict.getKey("/P").getIntValue()) +
             "/CF<</StdCF<</Type/CryptFilter/CFM/AESV3/Length 32>>>>/StmF/StdCF/StrF/StdCF/OE" +
             string_of("/OE") + "/UE" + string_of("/UE") + "/Perms" + string_of("/Perms") + ">>";
    return w;
  });
  if (!written) return fail(written.error());

  if (written->offset < 0 || static_cast<std::size_t>(written->offset) >= bytes.size() ||
      bytes.compare(static_cast<std::size_t>(written->offset), written->head.size(),
                    written->head) != 0) {
    return encryption_fault("posizione del dizionario di cifratura non valida");
  }
  const std::size_t start = static_cast<std::size_t>(written->offset) + written->head.size();
  const std::size_t end = bytes.find("\nendobj", start);
  if (end == std::string::npos || bytes.compare(start, 2, "<<") != 0 ||
      bytes.compare(end - 2, 2, ">>") != 0) {
    return encryption_fault("dizionario di cifratura illeggibile");
  }
  std::string text = std::move(written->text);
  if (text.size() > end - start) return encryption_fault("dizionario di cifratura troppo lungo");
  text.append(end - start - text.size(), ' ');
  bytes.replace(start, text.size(), text);

  // The file as it will be saved: it opens with the password, without repair, under the
  // handler written.
  return qpdf_call(kEncryptionFailed, [&]() -> Result<void> {
    QPDF pdf;
    open_protected(pdf, bytes, password);
    int r = 0, p = 0, v = 0;
    QPDF::encryption_method_e streams{}, strings{}, files{};
    if (!pdf.isEncrypted(r, p, v, streams, strings, files) || r != 6 || v != 5 ||
        p != kProtectedPermissions || streams != QPDF::e_aesv3 || strings != QPDF::e_aesv3) {
      return encryption_fault("il dizionario di cifratura scritto non corrisponde");
    }
    return {};
  });
}

}  // namespace

[[nodiscard]] tl::expected<std::string, std::string> prepare_r6_password(std::string_view utf8) {
  if (utf8.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UStringPrepProfile, UsprepCloser> profile(
      usprep_openByType(USPREP_RFC4013_SASLPREP, &status));
  if (U_FAILURE(status)) return tl::unexpected(internal_fault(status));

  if (utf8.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
    return tl::unexpected(std::string("è troppo lunga"));
  }
  std::u16string wide(utf8.size() + 1, u'\0');
  int32_t wide_len = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &wide_len,
                utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return tl::unexpected(std::string("non è testo Unicode valido"));

  // Mapping can grow the text (e.g. full-width forms under NFKC): allow room, retry once.
  std::u16string prepared(static_cast<std::size_t>(wide_len) * 4 + 16, u'\0');
  UParseError parse{};
  int32_t prepared_len = usprep_prepare(profile.get(), reinterpret_cast<const UChar*>(wide.data()),
                                        wide_len, reinterpret_cast<UChar*>(prepared.data()),
                                        static_cast<int32_t>(prepared.size()),
                                        USPREP_ALLOW_UNASSIGNED, &parse, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    prepared.assign(static_cast<std::size_t>(prepared_len) + 1, u'\0');
    prepared_len = usprep_prepare(profile.get(), reinterpret_cast<const UChar*>(wide.data()),
                                  wide_len, reinterpret_cast<UChar*>(prepared.data()),
                                  static_cast<int32_t>(prepared.size()), USPREP_ALLOW_UNASSIGNED,
                                  &parse, &status);
  }
  if (status == U_STRINGPREP_PROHIBITED_ERROR) {
    return tl::unexpected(std::string(
        "contiene caratteri non ammessi (caratteri di controllo, caratteri riservati o spazi "
        "speciali)"));
  }
  if (status == U_STRINGPREP_CHECK_BIDI_ERROR) {
    return tl::unexpected(std::string(
        "mescola in modo non ammesso caratteri da destra a sinistra (come l'arabo o l'ebraico) "
        "e da sinistra a destra"));
  }
  if (U_FAILURE(status)) return tl::unexpected(internal_fault(status));

  std::string out(static_cast<std::size_t>(prepared_len) * 3 + 1, '\0');
  int32_t out_len = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len,
              reinterpret_cast<const UChar*>(prepared.data()), prepared_len, &status);
  if (U_FAILURE(status)) return tl::unexpected(internal_fault(status));
  out.resize(std::min<std::size_t>(static_cast<std::size_t>(out_len), kMaxPasswordBytes));
  return out;
}

[[nodiscard]] Result<void> apply_password_protection(QPDF& pdf, QPDFWriter& writer,
                                                     const std::string& user_password,
                                                     const std::string& owner_password) {
  if (pdf.getTrailer().hasKey("/Encrypt")) return fail(already_protected());

  auto passwords = prepare_passwords(user_password, owner_password);
  if (!passwords) return fail(passwords.error());
  auto applied = qpdf_call(kPreparationFailed, [&] {
    // Permissions: accessibility yes, extract no, assemble no, annotate and forms no, fill
    // forms no, other modifications no, printing in full quality; metadata encrypted too.
    // This yields /P -1340. The writer draws the file key and salts from the system's random
    // source and writes /V 5 /R 6 with the /StdCF crypt filter (/CFM /AESV3) for streams and
    // strings; it raises the header to at least 1.7 and keeps an existing /ID. The encryption
    // dictionary it writes is replaced afterwards (write_encryption_dictionary).
    writer.setR6EncryptionParameters(passwords->user.c_str(), passwords->owner.c_str(), true, false,
                                     false, false, false, false, qpdf_r3p_full, true);
  });
  if (!applied) return fail(applied.error());
  return {};
}

[[nodiscard]] Result<void> encrypt_document(std::string_view path, const std::string& user_password,
                                            const std::string& owner_password,
                                            std::string_view output_path) {
  auto input = check_read_path(path);
  if (!input) return fail(input.error());
  auto output = check_write_path(output_path);
  if (!output) return fail(output.error());
  if (auto writable = check_output_writable(*output); !writable) return fail(writable.error());

  auto bytes = read_file_bytes(*input);
  if (!bytes) return fail(AppError::pdf("Caricamento PDF fallito: " + bytes.error().message()));

  QPDF pdf;
  pdf.setSuppressWarnings(true);
  try {
    pdf.processMemoryFile(input->c_str(), bytes->data(), bytes->size());
  } catch (const QPDFExc& e) {
    // Only a document with /Encrypt can ask for a password: it is protected already.
    if (e.getErrorCode() == qpdf_e_password) return fail(already_protected());
    return fail(AppError::pdf(std::string("Caricamento PDF fallito: ") + e.what()));
  } catch (const std::exception& e) {
    return fail(AppError::pdf(std::string("Caricamento PDF fallito: ") + e.what()));
  }

  // Nothing else of the document changes: no stream is decoded or recompressed.
  QpdfSaveOptions options;
  options.preserve_unreferenced = true;
  options.configure = [&](QPDFWriter& writer) {
    return apply_password_protection(pdf, writer, user_password, owner_password);
  };
  options.rewrite = [&](std::string& written) -> Result<void> {
    // Any password that opens the file will do; the owner password always does.
    auto passwords = prepare_passwords(user_password, owner_password);
    if (!passwords) return fail(passwords.error());
    return write_encryption_dictionary(written, passwords->owner);
  };
  if (auto saved = save_qpdf(pdf, *output, options); !saved) {
    switch (saved.error().stage) {
      case QpdfSaveError::Stage::Configure:
      case QpdfSaveError::Stage::Rewrite:
        return fail(saved.error().error);
      case QpdfSaveError::Stage::Write:
        return fail(AppError::pdf("Cifratura fallita: " + saved.error().error.message()));
      case QpdfSaveError::Stage::File:
        break;
    }
    return fail(AppError::pdf("Salvataggio fallito: " + saved.error().error.message()));
  }
  return {};
}

}  // namespace quiva
