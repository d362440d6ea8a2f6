#include "pdf/objects/qpdf_save.h"

#include <cerrno>
#include <optional>

#include <qpdf/Buffer.hh>

#include "core/atomic_file.h"
#include "core/system_error.h"

namespace quiva {

[[nodiscard]] tl::expected<void, QpdfSaveError> save_qpdf(QPDF& pdf,
                                                          const std::string& canonical_output,
                                                          const QpdfSaveOptions& options) {
  using Stage = QpdfSaveError::Stage;
  auto failed = [](Stage stage, AppError error) {
    return tl::unexpected<QpdfSaveError>(QpdfSaveError{stage, std::move(error)});
  };
  std::optional<QPDFWriter> writer;
  auto made = qpdf_call([&] {
    writer.emplace(pdf);
    if (options.keep_streams) {
      writer->setDecodeLevel(qpdf_dl_none);
      writer->setCompressStreams(false);
    }
    if (options.preserve_object_streams) writer->setObjectStreamMode(qpdf_o_preserve);
    if (options.preserve_unreferenced) writer->setPreserveUnreferencedObjects(true);
  });
  if (!made) return failed(Stage::Write, made.error());
  if (options.configure) {
    if (auto configured = options.configure(*writer); !configured)
      return failed(Stage::Configure, configured.error());
  }
  if (options.rewrite) {
    std::string bytes;
    if (auto written = qpdf_call([&] {
          writer->setOutputMemory();
          writer->write();
          auto buffer = writer->getBufferSharedPointer();
          bytes.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
        });
        !written)
      return failed(Stage::Write, written.error());
    writer.reset();
    if (auto rewritten = options.rewrite(bytes); !rewritten)
      return failed(Stage::Rewrite, rewritten.error());
    auto file = AtomicFile::create(canonical_output);
    if (!file) return failed(Stage::File, file.error());
    if (auto written = file->write(bytes); !written) return failed(Stage::File, written.error());
    if (auto done = file->commit(); !done) return failed(Stage::File, done.error());
    return {};
  }
  // The file is made once the writer is set up, so a refused set-up leaves nothing behind.
  auto file = AtomicFile::create(canonical_output);
  if (!file) return failed(Stage::File, file.error());
  FILE* stream = file->stream();
  if (stream == nullptr) return failed(Stage::File, AppError::io(system_error_text(errno)));
  if (auto written = qpdf_call([&] {
        writer->setOutputFile(canonical_output.c_str(), stream, false);
        writer->write();
      });
      !written)
    return failed(Stage::Write, written.error());
  writer.reset();
  // commit() flushes the stream and reports a write error with the system's text.
  if (auto done = file->commit(); !done) return failed(Stage::File, done.error());
  return {};
}

}  // namespace quiva
