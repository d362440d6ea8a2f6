#include "pdf/objects/qpdf_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/atomic_file.h"  // UniqueFd
#include "core/system_error.h"

namespace quiva {

namespace {

// The document and the bytes it reads from, released together (the document first).
struct MemoryDocument {
  std::string data;
  QPDF qpdf;
};

}  // namespace

AppError current_exception_error() {
  try {
    throw;
  } catch (const QPDFExc& e) {
    return AppError::pdf(e.what());
  } catch (const std::bad_alloc&) {
    return AppError::pdf("out of memory");
  } catch (const std::exception& e) {
    return AppError::pdf(e.what());
  } catch (...) {
    return AppError::pdf("unknown error");
  }
}

[[nodiscard]] Result<std::string> read_file_bytes(const std::string& path) {
  const auto failure = [&](int err) {
    return fail(AppError::pdf("Cannot read " + path + ": " + system_error_text(err)));
  };
  // O_NONBLOCK keeps a FIFO from blocking the open; reads of a regular file ignore it.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) return failure(errno);
  const int fd = file.get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure(errno);
  if (!S_ISREG(st.st_mode))
    return fail(AppError::pdf("Cannot read " + path + ": not a regular file"));
  std::string data;
  try {
    data.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::exception&) {
    return fail(AppError::pdf("Cannot read " + path + ": file too large"));
  }
  std::size_t done = 0;
  for (;;) {
    if (done == data.size()) {
      // The file may have grown since fstat: read on until the end.
      char probe[4096];
      const ssize_t n = ::read(fd, probe, sizeof probe);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failure(errno);
      if (n == 0) break;
      data.append(probe, static_cast<std::size_t>(n));
      done = data.size();
      continue;
    }
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(errno);
    if (n == 0) {
      data.resize(done);  // it shrank
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return data;
}

[[nodiscard]] Result<std::shared_ptr<QPDF>> qpdf_load_memory(std::string data,
                                                             const std::string& description,
                                                             const char* password) {
  return qpdf_call([&]() -> std::shared_ptr<QPDF> {
    auto doc = std::make_shared<MemoryDocument>();
    doc->data = std::move(data);
    doc->qpdf.setSuppressWarnings(true);
    doc->qpdf.processMemoryFile(description.c_str(), doc->data.data(), doc->data.size(), password);
    // Shares ownership of the whole block, pointing at its QPDF.
    return std::shared_ptr<QPDF>(doc, &doc->qpdf);
  });
}

[[nodiscard]] Result<std::shared_ptr<QPDF>> qpdf_load_file(const std::string& path,
                                                           const char* password) {
  auto data = read_file_bytes(path);
  if (!data) return fail(data.error());
  return qpdf_load_memory(std::move(*data), path, password);
}

}  // namespace quiva
