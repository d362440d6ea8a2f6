// Files dropped on the window: the local paths of a `text/uri-list` drop, and which drag they
// belong to. No GTK here; the window feeds the drag's data in and emits "file-drop" with the
// paths the tracker hands out. Paths are not checked or opened here: the page opens a dropped
// PDF with open_pdf, whose path policy checks it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiva::shell {

// The local file paths of a `text/uri-list` (one URI a line, CRLF or LF, "#" comment lines;
// the data ends at the first NUL), in list order. A URI counts when its scheme is "file" (any
// case), its host is empty, "localhost" or `host_name` (any case), its path is absolute, it has
// no query or fragment, and its percent-decoded path is valid UTF-8 without NUL; every other
// line is skipped. "file:/p" (no authority) is read as "file:///p".
std::vector<std::string> local_paths_from_uri_list(std::string_view uri_list,
                                                   std::string_view host_name);

// Follows the drag now over the window, so that its drop is taken over only when its data
// named local files, and each drop is handed out at most once. `drag` is any value that tells
// drags apart for as long as the drag lasts (the window keeps a reference on its drag context).
class FileDropTracker {
 public:
  explicit FileDropTracker(std::string host_name) : host_name_(std::move(host_name)) {}

  // The pointer moves over the window during `drag`: a drag other than the current one becomes
  // current and whatever an earlier drag brought is forgotten.
  void motion(std::uintptr_t drag);
  // The `text/uri-list` data of `drag` arrived; ignored unless `drag` is current.
  void uri_list_received(std::uintptr_t drag, std::string_view uri_list);
  // `drag` is dropped: the local paths of its URI list when it named at least one local file
  // (the shell then takes the drop over), else nothing (the web view handles it as usual).
  // Either way the drag is finished: a second call returns nothing.
  std::optional<std::vector<std::string>> drop(std::uintptr_t drag);

 private:
  std::string host_name_;
  std::optional<std::uintptr_t> current_;
  std::vector<std::string> paths_;
};

}  // namespace quiva::shell
