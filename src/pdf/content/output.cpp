#include "pdf/content/output.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "core/atomic_file.h"
#include "core/system_error.h"
#include "pdf/objects/qpdf_save.h"

namespace quiva {

Result<void> save_document_via_temp_file(const std::string& output, QPDF& pdf) {
  QpdfSaveOptions options;
  options.keep_streams = true;
  if (auto saved = save_qpdf(pdf, output, options); !saved)
    return fail(AppError::pdf(saved.error().error.message()));
  return {};
}

Result<void> save_via_temp_file(const std::string& output, const std::string& source) {
  const auto system_failure = [](int err) { return fail(AppError::pdf(system_error_text(err))); };
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return system_failure(errno);
  auto file = AtomicFile::create(output);
  if (!file) return fail(AppError::pdf(file.error().message()));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_failure(errno);
    if (n == 0) break;
    if (auto w = file->write(std::string_view(buffer, static_cast<std::size_t>(n))); !w)
      return fail(AppError::pdf(w.error().message()));
  }
  in.reset();
  if (auto done = file->commit(); !done) return fail(AppError::pdf(done.error().message()));
  return {};
}

namespace {

std::optional<std::string> deflate_if_smaller(std::string_view data) {
  if (data.size() <= 19 || data.size() > UINT32_MAX) return std::nullopt;
  uLongf bound = compressBound(static_cast<uLong>(data.size()));
  std::string out(bound, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                9) != Z_OK)
    return std::nullopt;
  if (bound + 19 >= data.size()) return std::nullopt;
  out.resize(bound);
  return out;
}

}  // namespace

void compress_unfiltered_streams(QPDF& pdf) {
  for (QPDFObjectHandle obj : pdf.getAllObjects()) {
    (void)qpdf_call([&] {
      if (!obj.isStream() || obj.getDict().hasKey("/Filter")) return;
      const std::shared_ptr<Buffer> raw = obj.getRawStreamData();
      const std::string_view data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
      auto packed = deflate_if_smaller(data);
      if (!packed) return;
      obj.replaceStreamData(*packed, QPDFObjectHandle::newName("/FlateDecode"),
                            obj.getDict().getKey("/DecodeParms"));
    });
  }
}

void store_stream_data(QPDFObjectHandle stream, std::string data) {
  if (auto packed = deflate_if_smaller(data)) {
    stream.replaceStreamData(*packed, QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
  } else {
    stream.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  }
}

}  // namespace quiva
