#include "shell/plugins/files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "core/atomic_file.h"
#include "core/system_error.h"

namespace quiva::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

tl::unexpected<std::string> refuse(std::string text) {
  return tl::unexpected<std::string>(std::move(text));
}

tl::expected<std::string, std::string> string_arg(const json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    return refuse(std::string("invalid args: `") + key + "` must be a string");
  }
  return args[key].get<std::string>();
}

// options.mode: permission bits for what the command creates (Unix), or nothing.
std::optional<fs::perms> mode_option(const json& args) {
  if (!args.is_object() || !args.contains("options") || !args["options"].is_object())
    return std::nullopt;
  const json& o = args["options"];
  if (!o.contains("mode") || !o["mode"].is_number_integer() || o["mode"].get<std::int64_t>() < 0)
    return std::nullopt;
  return static_cast<fs::perms>(o["mode"].get<std::int64_t>() & 0777);
}

// Sets the permission bits of what a command just made; the failure text, or nothing.
std::optional<std::string> apply_mode(const fs::path& path, std::optional<fs::perms> mode) {
  if (!mode) return std::nullopt;
  std::error_code ec;
  fs::permissions(path, *mode, fs::perm_options::replace | fs::perm_options::nofollow, ec);
  if (ec) return "failed to set the mode of " + path.string() + ": " + system_error_text(ec);
  return std::nullopt;
}

bool option(const json& args, const char* key) {
  if (!args.is_object() || !args.contains("options") || !args["options"].is_object()) return false;
  const json& o = args["options"];
  return o.contains(key) && o[key].is_boolean() && o[key].get<bool>();
}

tl::expected<fs::path, std::string> scoped(const FsScope& scope, const json& args,
                                           const char* key) {
  auto text = string_arg(args, key);
  if (!text) return refuse(text.error());
  auto checked = scope.check(*text);
  if (!checked) return refuse(checked.error().message());
  return *checked;
}

std::string io_failure(const std::error_code& ec) { return system_error_text(ec); }

tl::expected<std::string, std::string> read_whole(const fs::path& path) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec)))
    return refuse("forbidden path: " + path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) return refuse("failed to open file at path: " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

tl::expected<std::string, std::string> bytes_arg(const json& args) {
  if (!args.is_object() || !args.contains("data")) return refuse("invalid args: `data` is missing");
  const json& data = args["data"];
  if (data.is_string()) return data.get<std::string>();
  if (!data.is_array()) return refuse("invalid args: `data` must be a list of bytes");
  std::string out;
  out.reserve(data.size());
  for (const json& b : data) {
    if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
      return refuse("invalid args: `data` must be a list of bytes");
    }
    out += static_cast<char>(b.get<std::int64_t>());
  }
  return out;
}

PluginResult write_bytes(const fs::path& path, const std::string& bytes, bool append) {
  std::string content = bytes;
  if (append) {
    auto old = read_whole(path);
    if (old) content = *old + bytes;
  }
  auto written = quiva::write_file_atomically(path.string(), content);
  if (!written)
    return refuse("failed to write file at path: " + path.string() + ": " +
                  written.error().message());
  return json(nullptr);
}

}  // namespace

std::string not_supported(std::string_view name) {
  return std::string(name) + " is not supported by this shell";
}

PluginResult run_fs_command(const FsScope& scope, std::string_view command, const json& args) {
  std::error_code ec;
  if (command == "exists") {
    auto p = scoped(scope, args, "path");
    if (!p) return refuse(p.error());
    return json(fs::exists(fs::symlink_status(*p, ec)));
  }
  if (command == "read_file" || command == "read_text_file") {
    auto p = scoped(scope, args, "path");
    if (!p) return refuse(p.error());
    auto bytes = read_whole(*p);
    if (!bytes) return refuse(bytes.error());
    if (command == "read_text_file") return json(*bytes);
    json out = json::array();
    for (unsigned char c : *bytes) out.push_back(c);
    return out;
  }
  if (command == "read_dir") {
    auto p = scoped(scope, args, "path");
    if (!p) return refuse(p.error());
    json out = json::array();
    for (auto it = fs::directory_iterator(*p, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      auto status = it->symlink_status();
      out.push_back({{"name", it->path().filename().string()},
                     {"isDirectory", fs::is_directory(status)},
                     {"isFile", fs::is_regular_file(status)},
                     {"isSymlink", fs::is_symlink(status)}});
    }
    if (ec)
      return refuse("failed to read directory at path: " + p->string() + ": " + io_failure(ec));
    return out;
  }
  if (command == "mkdir") {
    auto p = scoped(scope, args, "path");
    if (!p) return refuse(p.error());
    if (option(args, "recursive"))
      fs::create_directories(*p, ec);
    else
      fs::create_directory(*p, ec);
    if (ec)
      return refuse("failed to create directory at path: " + p->string() + ": " + io_failure(ec));
    if (auto failed = apply_mode(*p, mode_option(args))) return refuse(*failed);
    return json(nullptr);
  }
  if (command == "create") {
    auto p = scoped(scope, args, "path");
    if (!p) return refuse(p.error());
    return write_bytes(*p, {}, false);
  }
  if (command == "write_file" || command == "write_text_file") {
    auto p = scoped(scope, args, "path");
    if (!p) return refuse(p.error());
    auto bytes = bytes_arg(args);
    if (!bytes) return refuse(bytes.error());
    auto written = write_bytes(*p, *bytes, option(args, "append"));
    if (!written) return written;
    if (auto failed = apply_mode(*p, mode_option(args))) return refuse(*failed);
    return written;
  }
  if (command == "copy_file" || command == "rename") {
    auto from = scoped(scope, args, command == "rename" ? "oldPath" : "fromPath");
    if (!from) return refuse(from.error());
    auto to = scoped(scope, args, command == "rename" ? "newPath" : "toPath");
    if (!to) return refuse(to.error());
    if (command == "rename")
      fs::rename(*from, *to, ec);
    else
      fs::copy_file(*from, *to, fs::copy_options::overwrite_existing, ec);
    if (ec)
      return refuse("failed to " + std::string(command) + " " + from->string() + ": " +
                    io_failure(ec));
    return json(nullptr);
  }
  if (command == "remove") {
    auto p = scoped(scope, args, "path");
    if (!p) return refuse(p.error());
    if (option(args, "recursive"))
      fs::remove_all(*p, ec);
    else if (!fs::remove(*p, ec) && !ec)
      ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) return refuse("failed to remove path: " + p->string() + ": " + io_failure(ec));
    return json(nullptr);
  }
  if (command == "truncate") {
    auto p = scoped(scope, args, "path");
    if (!p) return refuse(p.error());
    std::uintmax_t length = 0;
    if (args.contains("len") && args["len"].is_number_integer() &&
        args["len"].get<std::int64_t>() >= 0) {
      length = static_cast<std::uintmax_t>(args["len"].get<std::int64_t>());
    }
    fs::resize_file(*p, length, ec);
    if (ec)
      return refuse("failed to truncate file at path: " + p->string() + ": " + io_failure(ec));
    return json(nullptr);
  }
  // Resource-handle commands (write, ftruncate, the line readers) have no use in this shell.
  return refuse(not_supported("fs|" + std::string(command)));
}

PluginResult run_path_command(const system::AppFolders& folders, std::string_view command,
                              const json& args) {
  if (command == "resolve_directory") {
    auto name = string_arg(args, "directory");
    if (!name) return refuse(name.error());
    fs::path base;
    const char* home = std::getenv("HOME");
    const char* tmp = std::getenv("TMPDIR");
    if (*name == "AppConfig")
      base = folders.config;
    else if (*name == "AppData" || *name == "AppLocalData")
      base = folders.data;
    else if (*name == "AppCache")
      base = folders.cache;
    else if (*name == "AppLog")
      base = folders.log;
    else if (*name == "Temp")
      base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    else if (*name == "Home" && home != nullptr && home[0] == '/')
      base = home;
    else
      return refuse("unknown path: " + *name);
    if (args.contains("path") && args["path"].is_string() &&
        !args["path"].get<std::string>().empty()) {
      base /= args["path"].get<std::string>();
    }
    return json(base.lexically_normal().string());
  }
  if (command == "join" || command == "resolve") {
    if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array()) {
      return refuse("invalid args: `paths` must be a list of strings");
    }
    fs::path out;
    for (const json& part : args["paths"]) {
      if (!part.is_string()) return refuse("invalid args: `paths` must be a list of strings");
      out /= part.get<std::string>();
    }
    if (command == "resolve" && !out.is_absolute()) out = fs::current_path() / out;
    return json(out.lexically_normal().string());
  }
  auto text = string_arg(args, "path");
  if (!text) return refuse(text.error());
  const fs::path p = *text;
  if (command == "normalize") return json(p.lexically_normal().string());
  if (command == "dirname") return json(p.parent_path().string());
  if (command == "is_absolute") return json(p.is_absolute());
  if (command == "extname") {
    std::string ext = p.extension().string();
    if (ext.empty()) return refuse("path has no extension: " + *text);
    return json(ext.substr(1));
  }
  if (command == "basename") {
    std::string name = p.filename().string();
    if (args.contains("ext") && args["ext"].is_string()) {
      const std::string ext = args["ext"].get<std::string>();
      if (!ext.empty() && name.size() > ext.size() &&
          name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
        name.resize(name.size() - ext.size());
      }
    }
    return json(name);
  }
  return refuse(not_supported("path|" + std::string(command)));
}

}  // namespace quiva::shell
