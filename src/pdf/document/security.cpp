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

struct UsprepCloser {
  void operator()(UStringPrepProfile* p) const { usprep_close(p); }
};

AppError already_protected() { return AppError::pdf("Il PDF è già protetto da password"); }

}  // namespace

[[nodiscard]] tl::expected<std::string, std::string> prepare_r6_password(std::string_view utf8) {
  if (utf8.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UStringPrepProfile, UsprepCloser> profile(
      usprep_openByType(USPREP_RFC4013_SASLPREP, &status));
  if (U_FAILURE(status)) return tl::unexpected(std::string(u_errorName(status)));

  if (utf8.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
    return tl::unexpected(std::string("password too long"));
  }
  std::u16string wide(utf8.size() + 1, u'\0');
  int32_t wide_len = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &wide_len,
                utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status))
    return tl::unexpected("invalid UTF-8: " + std::string(u_errorName(status)));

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
  if (U_FAILURE(status)) {
    return tl::unexpected("SASLprep: " + std::string(u_errorName(status)));
  }

  std::string out(static_cast<std::size_t>(prepared_len) * 3 + 1, '\0');
  int32_t out_len = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len,
              reinterpret_cast<const UChar*>(prepared.data()), prepared_len, &status);
  if (U_FAILURE(status)) return tl::unexpected("UTF-8: " + std::string(u_errorName(status)));
  out.resize(std::min<std::size_t>(static_cast<std::size_t>(out_len), kMaxPasswordBytes));
  return out;
}

[[nodiscard]] Result<void> apply_password_protection(QPDF& pdf, QPDFWriter& writer,
                                                     const std::string& user_password,
                                                     const std::string& owner_password) {
  if (pdf.getTrailer().hasKey("/Encrypt")) return fail(already_protected());

  auto user = prepare_r6_password(user_password);
  if (!user) return fail(AppError::pdf("Preparazione cifratura fallita: " + user.error()));
  auto owner = prepare_r6_password(owner_password.empty() ? user_password : owner_password);
  if (!owner) return fail(AppError::pdf("Preparazione cifratura fallita: " + owner.error()));

  auto applied = qpdf_call("Preparazione cifratura fallita: ", [&] {
    // Permissions: accessibility yes, extract no, assemble no, annotate and forms no, fill
    // forms no, other modifications no, printing in full quality; metadata encrypted too.
    // This yields /P -1340. The writer draws the file key and salts from the system's random
    // source and writes /V 5 /R 6 with the /StdCF crypt filter (/CFM /AESV3) for streams and
    // strings; it raises the header to at least 1.7 and keeps an existing /ID.
    writer.setR6EncryptionParameters(user->c_str(), owner->c_str(), true, false, false, false,
                                     false, false, qpdf_r3p_full, true);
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
  if (auto saved = save_qpdf(pdf, *output, options); !saved) {
    switch (saved.error().stage) {
      case QpdfSaveError::Stage::Configure:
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
