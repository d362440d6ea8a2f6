// The layers of src/ as rules over #include lines, so that a wrong-way include fails a test
// before it becomes a knot:
//   core <- system, crypto <- services <- pdf <- app <- shell
// crypto/ (DER, digests, certificates, CMS) uses core/ only; services/ (network and credentials)
// uses system/ and crypto/.
// The helper programs of tools/ stand beside app/: they use pdf/, services/ and the lower layers,
// never app/ or shell/.
// Inside pdf/, objects/ (QPDF) and engine/ (PDFium) are the base, and content/ (content streams,
// resources, fonts, images, PDF strings, page geometry: what every area that draws on a page
// shares) sits on objects/; every other area (document/, pages/, render/, text/, annotations/,
// watermark/, ...) builds on those three and never on another area, except batch/, which may
// use them all. Library headers follow the same lines:
// GTK and WebKit in shell/ only, QPDF in pdf/ only, the engine's C declarations in pdf/engine/,
// OpenSSL in crypto/ only, libsecret and libcurl in services/ only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string target;  // as written between the quotes or angle brackets
  bool angled = false;
  int line = 0;
};

std::vector<Include> includes_of(const fs::path& file) {
  static const std::regex pattern(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    std::smatch m;
    if (std::regex_search(text, m, pattern)) found.push_back({m[2], m[1] == "<", number});
  }
  return found;
}

// The layer a file of src/ belongs to: "core", "system", "services", "app", "shell", or
// "pdf/<area>".
std::string layer_of(const fs::path& relative) {
  auto it = relative.begin();
  std::string top = it->string();
  if (top != "pdf") return top;
  ++it;
  return it == relative.end() ? top : "pdf/" + it->string();
}

// The layer a quoted include names (same scheme), or nullopt for a header outside src/ layers.
std::optional<std::string> layer_named(const std::string& target) {
  fs::path p(target);
  if (std::distance(p.begin(), p.end()) < 2) return std::nullopt;
  return layer_of(p);
}

bool is_pdf_base(const std::string& layer) {
  return layer == "pdf/objects" || layer == "pdf/engine" || layer == "pdf/content";
}

// Whether a file of layer `from` may include a header of layer `to`.
bool may_include(const std::string& from, const std::string& to) {
  if (from == to || to == "core") return true;
  const bool to_pdf = to.rfind("pdf/", 0) == 0;
  const bool to_lower = to == "system" || to == "crypto";
  if (from == "core") return false;
  if (from == "system") return false;
  if (from == "crypto") return false;
  if (from == "services") return to_lower;
  if (from == "app") return to_lower || to == "services" || to_pdf;
  if (from == "shell") return to_lower || to == "services" || to == "app" || to_pdf;
  if (from == "tools") return to_lower || to == "services" || to_pdf;
  if (from == "pdf/objects") return false;
  if (from == "pdf/engine") return to == "pdf/objects";
  if (from == "pdf/content") return to == "pdf/objects";
  if (from == "pdf/batch") return to_lower || to_pdf;
  if (from.rfind("pdf/", 0) == 0) return to_lower || is_pdf_base(to);
  return false;
}

// Library headers that belong to one part of the tree only.
std::optional<std::string> library_rule_broken(const std::string& layer, const Include& inc) {
  const auto starts = [&](const char* prefix) { return inc.target.rfind(prefix, 0) == 0; };
  if ((starts("gtk/") || starts("gdk/") || starts("webkit2/") || starts("webkit/") ||
       starts("glib") || starts("gio/") || starts("jsc/")) &&
      layer != "shell")
    return "GTK, GLib and WebKit headers belong to shell/";
  if (starts("qpdf/") && layer.rfind("pdf", 0) != 0) return "QPDF headers belong to pdf/";
  if (starts("pdfium/") && layer != "pdf/engine")
    return "the engine's C declarations belong to pdf/engine/";
  if (starts("openssl/") && layer != "crypto") return "OpenSSL headers belong to crypto/";
  if (starts("libsecret/") && layer != "services")
    return "the Secret Service (libsecret) belongs to services/";
  if (starts("curl/") && layer != "services") return "libcurl belongs to services/";
  return std::nullopt;
}

struct Violation {
  std::string where;
  std::string what;
};

std::vector<Violation> check_tree(const fs::path& src) {
  std::vector<Violation> violations;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h" && ext != ".c") continue;
    const fs::path relative = fs::relative(entry.path(), src);
    if (relative.begin()->string() == relative.string()) continue;  // a file directly in src/
    // The window program's entry point starts the shell: it sits above every layer.
    if (relative == fs::path("app/main.cpp")) continue;
    const std::string layer = layer_of(relative);
    for (const auto& inc : includes_of(entry.path())) {
      const std::string where = relative.string() + ":" + std::to_string(inc.line);
      if (auto broken = library_rule_broken(layer, inc)) {
        violations.push_back({where, "<" + inc.target + ">: " + *broken});
        continue;
      }
      if (inc.angled) continue;
      const auto to = layer_named(inc.target);
      if (!to || *to == "pdfium") continue;
      if (!may_include(layer, *to))
        violations.push_back({where, layer + " includes \"" + inc.target + "\""});
    }
  }
  return violations;
}

TEST(Layering, RulesMatchTheIntendedShape) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"core", "core", true},
      {"core", "pdf/engine", false},
      {"system", "core", true},
      {"system", "app", false},
      {"pdf/text", "pdf/engine", true},
      {"pdf/text", "pdf/render", false},
      {"pdf/pages", "system", true},
      {"pdf/engine", "pdf/objects", true},
      {"pdf/objects", "pdf/engine", false},
      {"pdf/batch", "pdf/pages", true},
      {"pdf/annotations", "pdf/content", true},
      {"pdf/watermark", "pdf/content", true},
      {"pdf/text", "pdf/content", true},
      {"pdf/content", "pdf/objects", true},
      {"pdf/content", "pdf/engine", false},
      {"pdf/content", "pdf/annotations", false},
      {"pdf/content", "system", false},
      {"pdf/watermark", "pdf/annotations", false},
      {"pdf/engine", "pdf/text", false},
      {"app", "pdf/text", true},
      {"app", "shell", false},
      {"shell", "app", true},
      {"tools", "pdf/ocr", true},
      {"tools", "app", false},
      {"tools", "shell", false},
      {"services", "system", true},
      {"system", "services", false},
      {"crypto", "core", true},
      {"crypto", "system", false},
      {"crypto", "pdf/objects", false},
      {"system", "crypto", false},
      {"services", "crypto", true},
      {"crypto", "services", false},
      {"pdf/signatures", "crypto", true},
      {"pdf/objects", "crypto", false},
      {"app", "crypto", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(may_include(c.from, c.to), c.allowed);
  }
}

TEST(Layering, CheckerFindsWrongWayIncludesInATree) {
  const quiva::testing_support::ScratchDir scratch;
  const fs::path& tree = scratch.path();
  const auto write = [&](const char* name, const char* text) { scratch.write(name, text); };
  write("core/a.h", "#include \"core/b.h\"\n#include <string>\n");
  write("pdf/text/t.cpp", "#include \"pdf/engine/pdfium.h\"\n  #  include \"pdf/render/r.h\"\n");
  write("system/s.cpp", "#include <gtk/gtk.h>\n");
  write("pdf/objects/o.cpp", "#include <qpdf/QPDF.hh>\n#include \"app/command.h\"\n");
  write("pdf/signatures/s.cpp", "#include <openssl/evp.h>\n#include \"crypto/der.h\"\n");
  write("crypto/c.cpp", "#include <openssl/evp.h>\n#include \"pdf/objects/o.h\"\n");
  auto found = check_tree(tree);
  std::vector<std::string> wheres;
  for (const auto& v : found) wheres.push_back(v.where);
  std::sort(wheres.begin(), wheres.end());
  EXPECT_EQ(wheres, (std::vector<std::string>{"crypto/c.cpp:2", "pdf/objects/o.cpp:2",
                                              "pdf/signatures/s.cpp:1", "pdf/text/t.cpp:2",
                                              "system/s.cpp:1"}));
}

TEST(Layering, NoIncludeInSrcCrossesTheLayersTheWrongWay) {
  const fs::path src = fs::path(QUIVA_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src / "core")) << src;
  std::string report;
  for (const auto& v : check_tree(src)) report += "  " + v.where + ": " + v.what + "\n";
  EXPECT_TRUE(report.empty()) << "includes against the layers:\n" << report;
}

TEST(Layering, TestFoldersMirrorTheSourceTree) {
  // Every folder of tests/pdf/ names an area of src/pdf/ (support/ holds helper programs).
  const fs::path root(QUIVA_SOURCE_DIR);
  std::string report;
  for (const auto& entry : fs::directory_iterator(root / "tests" / "pdf")) {
    if (!entry.is_directory()) continue;
    const auto name = entry.path().filename().string();
    if (name == "support") continue;
    if (!fs::is_directory(root / "src" / "pdf" / name)) report += "  tests/pdf/" + name + "\n";
  }
  EXPECT_TRUE(report.empty()) << "test folders without a source area:\n" << report;
}

}  // namespace
