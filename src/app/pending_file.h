// The PDF path named on the first start's command line, kept until the front end takes it.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace quiva {

// Holds at most one path (the canonical text of the read check) behind its own lock. The lock
// is held only while the text moves in or out, so any thread may call these.
class PendingFile {
 public:
  void set(std::string path);
  // Moves the stored path out and leaves the state empty.
  std::optional<std::string> take();
  // A copy of the stored path; the state stays as it is.
  std::optional<std::string> peek();

 private:
  std::mutex mutex_;
  std::optional<std::string> path_;
};

// Stores `path`, replacing any earlier value.
void set_pending_file(PendingFile& pending, std::string path);
// The stored path or nothing; the state is empty afterwards.
std::optional<std::string> take_pending_path(PendingFile& pending);

}  // namespace quiva
