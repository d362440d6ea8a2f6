#include "pdf/signatures/signature_field.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <set>
#include <utility>

#include "pdf/objects/qpdf_util.h"  // first: it sets QPDF's PointerHolder mode

#include <qpdf/QPDFWriter.hh>

#include "core/system_error.h"
#include "pdf/content/content_stream.h"
#include "pdf/content/page_geometry.h"
#include "pdf/content/pdf_text.h"
#include "pdf/engine/loader.h"
#include "pdf/objects/incremental_update.h"
#include "pdf/signatures/placeholder.h"

namespace quiva {

namespace {

constexpr const char* kEncryptedMessage =
    "Il PDF è protetto da password: rimuovi la protezione prima di firmarlo";
constexpr const char* kDamagedSignedMessage =
    "Il PDF contiene già firme digitali ma la sua struttura è danneggiata: firmarlo lo "
    "riscriverebbe per intero e invaliderebbe le firme esistenti";

// A parsed document together with the bytes it reads from.
struct Parsed {
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<QPDF> pdf;
};

enum class ParseOutcome { Ok, Encrypted, Failed };

ParseOutcome parse(std::shared_ptr<const std::string> bytes, const std::string& description,
                   Parsed& out) {
  auto pdf = std::make_shared<QPDF>();
  try {
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(description.c_str(), bytes->data(), bytes->size());
  } catch (const QPDFExc& e) {
    return e.getErrorCode() == qpdf_e_password ? ParseOutcome::Encrypted : ParseOutcome::Failed;
  } catch (...) {
    return ParseOutcome::Failed;
  }
  if (pdf->isEncrypted()) return ParseOutcome::Encrypted;
  out = Parsed{std::move(bytes), std::move(pdf)};
  return ParseOutcome::Ok;
}

// Whether every entry of the cross-reference data that QPDF read points at the header of its
// object. QPDF reads the entries lazily, so a table whose offsets are off shows only here.
bool xref_entries_hold_objects(const std::string& bytes, QPDF& pdf) {
  return qpdf_call([&] {
           for (const auto& [og, entry] : pdf.getXRefTable()) {
             if (entry.getType() != 1) continue;
             const auto offset = static_cast<std::size_t>(entry.getOffset());
             if (offset >= bytes.size()) return false;
             const std::string head =
                 std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj";
             std::size_t at = offset;
             while (at < bytes.size() &&
                    (bytes[at] == ' ' || bytes[at] == '\r' || bytes[at] == '\n')) {
               ++at;
             }
             if (bytes.compare(at, head.size(), head) != 0) return false;
           }
           return true;
         })
      .value_or(false);
}

// The whole document written again by QPDF, into memory.
Result<std::string> rewrite_whole(QPDF& pdf) {
  return qpdf_call("Salvataggio PDF firmato fallito: ", [&] {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setObjectStreamMode(qpdf_o_preserve);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  });
}

std::string real(float v) { return format_real(std::isfinite(v) ? v : 0.0f).value_or("0"); }

std::string utc_pdf_date() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
  return buf;
}

std::string ref(QPDFObjGen og) {
  return std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R";
}

// The widget's place: its /Rect in the page's user space and the appearance's size and matrix
// (the rotation that keeps the box upright on the displayed page).
struct WidgetPlace {
  std::array<float, 4> rect{};
  float width = 0, height = 0;
  std::optional<std::array<float, 4>> matrix;  // a b c d, when the page is turned
};

WidgetPlace place_widget(QPDFObjectHandle page, const SignatureFieldRequest& r) {
  PageGeometry g{595, 842, {1, 0, 0, 1, 0, 0}};
  if (auto shown = page_display_geometry(page)) g = *shown;
  const float fx = static_cast<float>(r.x), fy = static_cast<float>(r.y);
  const float fw = static_cast<float>(r.width), fh = static_cast<float>(r.height);
  WidgetPlace out;
  out.width = fw * g.width;
  out.height = fh * g.height;
  const float u0 = fx * g.width;
  const float v0 = g.height - (fy + fh) * g.height;
  const auto& m = g.matrix;
  float minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  for (auto [u, v] : {std::pair{u0, v0}, std::pair{u0 + out.width, v0},
                      std::pair{u0, v0 + out.height}, std::pair{u0 + out.width, v0 + out.height}}) {
    const float px = m[0] * u + m[2] * v + m[4];
    const float py = m[1] * u + m[3] * v + m[5];
    minx = std::min(minx, px);
    maxx = std::max(maxx, px);
    miny = std::min(miny, py);
    maxy = std::max(maxy, py);
  }
  out.rect = {minx, miny, maxx, maxy};
  if (!(m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1)) out.matrix = {m[0], m[1], m[2], m[3]};
  return out;
}

Result<std::string> appearance_content(const std::vector<std::string>& lines, float w, float h) {
  const float s = std::min(10.0f, std::max(5.0f, 0.15f * h));
  std::vector<ContentOp> ops = {
      op_plain("q"),
      op_reals("rg", {0.95f, 0.97f, 1.0f}),
      op_reals("re", {0, 0, w, h}),
      op_plain("f"),
      op_reals("RG", {0.2f, 0.4f, 0.8f}),
      op_reals("w", {0.75f}),
      op_reals("re", {0, 0, w, h}),
      op_plain("S"),
      op_reals("rg", {0.1f, 0.2f, 0.5f}),
      op_plain("BT"),
      ContentOp{"Tf", {name_operand("/QuivaSigF1"), real_operand(s)}},
      op_reals("TL", {1.4f * s}),
      op_reals("Td", {4, h - s - 2}),
  };
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    ops.push_back(ContentOp{"Tj", {string_operand(encode_winansi_bytes(line))}});
    ops.push_back(op_plain("T*"));
  }
  ops.push_back(op_plain("ET"));
  ops.push_back(op_plain("Q"));
  auto encoded = encode_content_ops(ops);
  if (!encoded)
    return fail(AppError::pdf("Errore codifica contenuto firma: " + encoded.error().message()));
  return *encoded;
}

// The top-level field names of an /AcroForm's /Fields.
std::set<std::string> field_names(QPDFObjectHandle fields) {
  std::set<std::string> names;
  if (!fields.isArray()) return names;
  for (int i = 0; i < fields.getArrayNItems(); ++i) {
    QPDFObjectHandle f = fields.getArrayItem(i);
    if (f.isDictionary() && f.getKey("/T").isString()) names.insert(f.getKey("/T").getUTF8Value());
  }
  return names;
}

// Objects written again in the update, each once, in the order first changed.
class ChangedObjects {
 public:
  void add(QPDFObjectHandle obj) {
    const QPDFObjGen og = obj.getObjGen();
    if (std::find(ids_.begin(), ids_.end(), og) != ids_.end()) return;
    ids_.push_back(og);
    objects_.push_back(obj);
  }
  const std::vector<QPDFObjectHandle>& objects() const { return objects_; }

 private:
  std::vector<QPDFObjGen> ids_;
  std::vector<QPDFObjectHandle> objects_;
};

struct NewIds {
  QPDFObjGen font, appearance, signature, widget;
};

// Puts the widget into /Fields of `acroform` (changed in place) and sets /SigFlags 3. A /Fields
// given by reference is changed where it lives.
void add_to_acroform(QPDFObjectHandle acroform, QPDFObjectHandle widget, ChangedObjects& changed) {
  QPDFObjectHandle fields = acroform.getKey("/Fields");
  if (fields.isArray()) {
    fields.appendItem(widget);
    if (fields.isIndirect()) changed.add(fields);
  } else {
    acroform.replaceKey("/Fields", QPDFObjectHandle::newArray({widget}));
  }
  acroform.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
}

// The signature dictionary's body, with the offsets of its placeholders in it.
struct SignatureBody {
  std::string text;
  std::size_t byte_range = 0;
  std::size_t contents = 0;
};

SignatureBody signature_dictionary(const SignatureFieldRequest& r) {
  SignatureBody out;
  std::string& t = out.text;
  t = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached";
  t += " /Name " + pdf_text_string(r.signer);
  t += " /M " + pdf_text_string(utc_pdf_date());
  t += " /Reason " + pdf_text_string(r.reason.value_or(kDefaultReason));
  t += " /Location " + pdf_text_string(r.location.value_or(""));
  t += " /ContactInfo " + pdf_text_string(kContactInfo);
  t += " ";
  out.byte_range = t.size();
  t += "/ByteRange [0 2000000000 2000000000 2000000000] /Contents ";
  out.contents = t.size();
  t += "<";
  t.append(2 * r.reserve, '0');
  t += "> >>";
  return out;
}

// Builds the update on `base` (the bytes it was parsed from) and returns the prepared file.
Result<PreparedSignature> append_signature(const std::string& base_bytes, QPDF& pdf,
                                           const SignatureFieldRequest& r) {
  auto previous = find_last_xref_section(base_bytes);
  if (!previous) return fail(AppError::pdf("Salvataggio PDF firmato fallito: xref non leggibile"));
  auto listed =
      qpdf_call("Lettura delle pagine del PDF fallita: ", [&] { return pdf.getAllPages(); });
  if (!listed) return fail(listed.error());
  if (listed->empty()) {
    return fail(
        AppError::coded("invalid_page", "invalid_page",
                        "Il PDF non ha pagine: non c'è una pagina su cui mettere la firma"));
  }
  if (r.page >= listed->size()) {
    return fail(AppError::coded("invalid_page", "invalid_page",
                                "Pagina della firma inesistente: sigPage " +
                                    std::to_string(r.page) + ", il PDF ha " +
                                    std::to_string(listed->size()) + " pagine (da 0 a " +
                                    std::to_string(listed->size() - 1) + ")"));
  }
  QPDFObjectHandle page = (*listed)[r.page];
  return qpdf_call("Preparazione della firma fallita: ", [&]() -> Result<PreparedSignature> {
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (!root.isIndirect()) return fail(AppError::pdf("Il PDF non dichiara un catalogo"));
    if (!page.isDictionary() || page.isStream()) {
      return fail(AppError::pdf("Pagina della firma non leggibile: non è un dizionario"));
    }
    if (!root.isDictionary() || root.isStream()) {
      return fail(AppError::pdf("Catalogo del documento: non è un dizionario"));
    }
    const WidgetPlace place = place_widget(page, r);

    NewIds ids;
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::newNull());
    QPDFObjectHandle appearance = pdf.makeIndirectObject(QPDFObjectHandle::newNull());
    QPDFObjectHandle signature = pdf.makeIndirectObject(QPDFObjectHandle::newNull());
    QPDFObjectHandle widget = pdf.makeIndirectObject(QPDFObjectHandle::newNull());
    ids = {font.getObjGen(), appearance.getObjGen(), signature.getObjGen(), widget.getObjGen()};

    ChangedObjects changed;
    changed.add(page);
    changed.add(root);
    // The page's /Annots: an array kept apart is changed where it lives.
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (annots.isIndirect() && annots.isArray()) {
      annots.appendItem(widget);
      changed.add(annots);
    } else if (annots.isArray()) {
      annots.appendItem(widget);
    } else {
      page.replaceKey("/Annots", QPDFObjectHandle::newArray({widget}));
    }
    // The form.
    QPDFObjectHandle acroform = root.getKey("/AcroForm");
    std::set<std::string> taken;
    if (acroform.isIndirect()) {
      if (!acroform.isDictionary() || acroform.isStream()) {
        return fail(AppError::pdf("AcroForm del documento: non è un dizionario"));
      }
      taken = field_names(acroform.getKey("/Fields"));
      add_to_acroform(acroform, widget, changed);
      changed.add(acroform);
    } else if (acroform.isDictionary()) {
      taken = field_names(acroform.getKey("/Fields"));
      add_to_acroform(acroform, widget, changed);
    } else {
      QPDFObjectHandle fresh = QPDFObjectHandle::newDictionary();
      add_to_acroform(fresh, widget, changed);
      root.replaceKey("/AcroForm", fresh);
    }
    std::size_t number = r.existing_signatures + 1;
    std::string field_name = kSignatureFieldPrefix + std::to_string(number);
    while (taken.count(field_name)) field_name = kSignatureFieldPrefix + std::to_string(++number);

    auto content = appearance_content(r.lines, place.width, place.height);
    if (!content) return fail(content.error());

    std::vector<UpdateObject> objects;
    for (QPDFObjectHandle obj : changed.objects()) {
      const QPDFObjGen og = obj.getObjGen();
      objects.push_back({og.getObj(), og.getGen(), obj.unparseResolved()});
    }
    const auto body_of = [](QPDFObjGen og, std::string body) {
      return UpdateObject{og.getObj(), og.getGen(), std::move(body)};
    };
    objects.push_back(body_of(
        ids.font,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    std::string form = "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 " +
                       real(place.width) + " " + real(place.height) + "]";
    if (place.matrix) {
      const auto& m = *place.matrix;
      form += " /Matrix [" + real(m[0]) + " " + real(m[1]) + " " + real(m[2]) + " " + real(m[3]) +
              " 0 0]";
    }
    form += " /Resources << /Font << /QuivaSigF1 " + ref(ids.font) + " >> >> /Length " +
            std::to_string(content->size()) + " >>\nstream\n" + *content + "\nendstream";
    objects.push_back(body_of(ids.appearance, std::move(form)));
    SignatureBody sig = signature_dictionary(r);
    const std::size_t sig_index = objects.size();
    objects.push_back(body_of(ids.signature, sig.text));
    const QPDFObjGen page_id = page.getObjGen();
    std::string annot = "<< /Type /Annot /Subtype /Widget /FT /Sig /T " +
                        pdf_text_string(field_name) + " /V " + ref(ids.signature) + " /P " +
                        ref(page_id) + " /F 4 /Rect [" + real(place.rect[0]) + " " +
                        real(place.rect[1]) + " " + real(place.rect[2]) + " " +
                        real(place.rect[3]) + "] /AP << /N " + ref(ids.appearance) + " >> >>";
    objects.push_back(body_of(ids.widget, std::move(annot)));

    std::string entries = "/Root " + root.unparse();
    for (const char* key : {"/Info", "/ID"}) {
      if (trailer.hasKey(key) && !trailer.getKey(key).isNull()) {
        entries += std::string(" ") + key + " " + trailer.getKey(key).unparse();
      }
    }
    int size = 0;
    if (trailer.getKey("/Size").isInteger()) {
      size = static_cast<int>(
          std::clamp<long long>(trailer.getKey("/Size").getIntValue(), 0, 1 << 30));
    }
    IncrementalUpdate update =
        write_incremental_update(base_bytes, *previous, objects, size, entries);
    PreparedSignature out;
    out.contents_offset = update.body_offsets[sig_index] + sig.contents;
    out.byte_range_offset = update.body_offsets[sig_index] + sig.byte_range;
    out.bytes = std::move(update.bytes);
    out.field_name = field_name;
    return out;
  });
}

}  // namespace

std::string pdf_text_string(const std::string& utf8) {
  return QPDFObjectHandle::newUnicodeString(utf8).unparse();
}

Result<PreparedSignature> prepare_signature_field(const std::string& checked_path,
                                                  const SignatureFieldRequest& request) {
  auto read = read_file_bytes(checked_path);
  if (!read) return fail(AppError::io("Lettura PDF fallita: " + read.error().message()));
  auto bytes = std::make_shared<const std::string>(std::move(*read));

  Parsed parsed;
  const ParseOutcome outcome = parse(bytes, checked_path, parsed);
  if (outcome == ParseOutcome::Encrypted)
    return fail(pdf_error("pdf_encrypted", kEncryptedMessage));
  // A document whose last cross-reference section and entries hold gets the update as it is.
  // One that QPDF read with warnings is written again whole first, unless it holds signatures,
  // which only an update keeps.
  const bool sound = outcome == ParseOutcome::Ok && find_last_xref_section(*bytes) &&
                     xref_entries_hold_objects(*bytes, *parsed.pdf);
  if (sound && (!parsed.pdf->anyWarnings() || request.existing_signatures > 0)) {
    return append_signature(*bytes, *parsed.pdf, request);
  }
  // Otherwise the file is written again whole first, which earlier signatures would not survive.
  if (request.existing_signatures > 0)
    return fail(pdf_error("signed_pdf_needs_rewrite", kDamagedSignedMessage));
  std::shared_ptr<QPDF> source = parsed.pdf;
  if (!source) {
    auto loaded = load_pdf_with_repair(checked_path);
    if (!loaded) return fail(loaded.error());
    source = *loaded;
    if (source->isEncrypted()) return fail(pdf_error("pdf_encrypted", kEncryptedMessage));
  }
  auto rewritten = rewrite_whole(*source);
  if (!rewritten) return fail(rewritten.error());
  auto clean = std::make_shared<const std::string>(std::move(*rewritten));
  Parsed again;
  if (parse(clean, checked_path, again) != ParseOutcome::Ok) {
    return fail(AppError::pdf("Salvataggio PDF firmato fallito: copia riscritta non leggibile"));
  }
  auto prepared = append_signature(*clean, *again.pdf, request);
  if (prepared) prepared->rewritten = true;
  return prepared;
}

}  // namespace quiva
