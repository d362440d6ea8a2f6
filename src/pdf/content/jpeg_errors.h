// libjpeg's error handling for our decoders and encoders: an error jumps back to the caller's
// setjmp point with the library's message, and warnings are dropped.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace quiva::jpeg {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

inline void fail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

inline void quiet(j_common_ptr, int) {}

// Sets up `err` as the error manager of a libjpeg object: call before jpeg_create_*, then
// setjmp(err.jump).
inline jpeg_error_mgr* install(JpegError& err) {
  jpeg_error_mgr* mgr = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = fail;
  err.mgr.emit_message = quiet;
  return mgr;
}

}  // namespace quiva::jpeg
