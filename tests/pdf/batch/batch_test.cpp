// Batch processing over files built at test time: output names, progress, the operations'
// results read back with QPDF, and the refusals that come before any work.
#include "pdf/batch/batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "pdf/docs_fixtures.h"

namespace quiva {
namespace {

using namespace docs_test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(BatchStem, NamesWithoutTheLastExtension) {
  EXPECT_EQ(batch_stem("/in/a.pdf"), "a");
  EXPECT_EQ(batch_stem("/in/report.final.pdf"), "report.final");
  EXPECT_EQ(batch_stem("/in/notes"), "notes");
  EXPECT_EQ(batch_stem("/in/.pdf"), ".pdf");
  EXPECT_EQ(batch_stem("/in/"), "document");
  EXPECT_EQ(batch_stem("/in/\xff.pdf"), "document");
}

class Batch : public EngineDocsTest {
 protected:
  std::string doc(const std::string& name, int pages = 1) {
    PdfSpec spec;
    spec.pages = pages;
    fs::create_directories(fs::path(dir / name).parent_path());
    return dir.write(name, make_pdf(spec));
  }

  Result<std::vector<std::string>> run_batch(const std::vector<std::string>& files,
                                             std::string_view operation,
                                             const nlohmann::json& params = nullptr) {
    events.clear();
    const std::string out = dir / "out";
    const ProgressSink sink([this](const std::string& name, const nlohmann::ordered_json& p) {
      EXPECT_EQ(name, "batch-progress");
      events.push_back({p["current"].get<std::int64_t>(), p["total"].get<std::int64_t>(),
                        p["file"].get<std::string>()});
    });
    return batch_process(files, operation, out, &params, sink);
  }

  static std::unique_ptr<QPDF> load(const std::string& path, const char* password = nullptr) {
    auto pdf = std::make_unique<QPDF>();
    pdf->processFile(path.c_str(), password);
    return pdf;
  }

  std::vector<BatchProgress> events;
};

TEST_F(Batch, RotatesEveryFileWithProgressOneByOne) {
  const std::vector<std::string> files = {doc("in/a.pdf", 2), doc("in/b.pdf"), doc("in/c.pdf")};
  auto r = run_batch(files, "rotate", {{"degrees", 180}});
  ASSERT_TRUE(r) << r.error().message();
  const std::string out = fs::canonical(dir / "out").string();
  EXPECT_EQ(*r, (std::vector<std::string>{out + "/a_ruotato.pdf", out + "/b_ruotato.pdf",
                                          out + "/c_ruotato.pdf"}));
  ASSERT_EQ(events.size(), 4u);
  for (std::int64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].current, i);
    EXPECT_EQ(events[i].total, 3);
    EXPECT_EQ(events[i].file, files[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(events[3].current, 3);
  EXPECT_EQ(events[3].file, "");
  for (const std::string& path : *r) {
    auto pdf = load(path);
    for (QPDFObjectHandle page : pdf->getAllPages())
      EXPECT_EQ(page.getKey("/Rotate").getIntValue(), 180);
    if (testing_support::have_tool("qpdf"))
      EXPECT_EQ(run("qpdf --check " + quote(path)).status, 0) << path;
  }
  // Settings of the wrong kind take the default, 90.
  for (const nlohmann::json& params : {nlohmann::json(nullptr), nlohmann::json{{"degrees", -90}},
                                       nlohmann::json{{"degrees", 90.5}}}) {
    auto again = run_batch({files[1]}, "rotate", params);
    ASSERT_TRUE(again) << again.error().message();
    auto pdf = load((*again)[0]);
    QPDFObjectHandle page = pdf->getAllPages()[0];
    EXPECT_EQ(page.getKey("/Rotate").getIntValue(), 90);
  }
}

TEST_F(Batch, CompressPasswordWatermarkAndPageImages) {
  const std::string a = doc("in/a.pdf", 2);
  auto compressed = run_batch({a}, "compress");
  ASSERT_TRUE(compressed) << compressed.error().message();
  EXPECT_THAT((*compressed)[0], HasSubstr("/out/a_compresso.pdf"));
  EXPECT_EQ(load((*compressed)[0])->getAllPages().size(), 2u);

  auto locked = run_batch({a}, "password", {{"user_password", "u"}, {"owner_password", "o"}});
  ASSERT_TRUE(locked) << locked.error().message();
  EXPECT_THROW(load((*locked)[0]), std::exception);
  auto opened = load((*locked)[0], "u");
  int r = 0, p = 0;
  EXPECT_TRUE(opened->isEncrypted(r, p));
  EXPECT_EQ(r, 6);

  auto stamped = run_batch({a}, "watermark");
  ASSERT_TRUE(stamped) << stamped.error().message();
  {
    auto pdf = load((*stamped)[0]);
    QPDFObjectHandle page = pdf->getAllPages()[0];
    QPDFObjectHandle contents = page.getKey("/Contents");
    QPDFObjectHandle last = contents.getArrayItem(contents.getArrayNItems() - 1);
    auto data = last.getStreamData(qpdf_dl_generalized);
    const std::string ops(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    EXPECT_THAT(ops, HasSubstr("(BOZZA) Tj"));
  }
  // An empty text is passed on as it is (and refused by the watermark), not replaced.
  auto empty = run_batch({a}, "watermark", {{"text", ""}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code(), "no_text_or_image");

  auto images = run_batch({a}, "export_images", {{"scale", 0.5}});
  ASSERT_TRUE(images) << images.error().message();
  const std::string folder = (*images)[0];
  EXPECT_THAT(folder, HasSubstr("/out/a"));
  EXPECT_TRUE(fs::is_regular_file(folder + "/a_p001.png"));
  EXPECT_TRUE(fs::is_regular_file(folder + "/a_p002.png"));
  EXPECT_FALSE(fs::exists(folder + "/a_p003.png"));
}

TEST_F(Batch, CoincidingOutputsAreRefusedBeforeAnyWork) {
  const std::string one = doc("x/a.pdf");
  const std::string two = doc("y/a.pdf");
  auto same_stem = run_batch({one, two}, "compress");
  ASSERT_FALSE(same_stem);
  EXPECT_EQ(same_stem.error().code(), "batch_output_conflict");
  EXPECT_THAT(same_stem.error().message(), HasSubstr("a_compresso.pdf"));
  auto twice = run_batch({one, one}, "rotate");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().code(), "batch_output_conflict");
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(fs::exists(dir / "out"));

  // An output that is another input: b.pdf's output would replace b_compresso.pdf, still to be
  // read.
  const std::string b = doc("out/b.pdf");
  const std::string b_out = doc("out/b_compresso.pdf");
  const std::string before = read_file(b_out);
  auto over_input = run_batch({b, b_out}, "compress");
  ASSERT_FALSE(over_input);
  EXPECT_EQ(over_input.error().code(), "batch_output_conflict");
  EXPECT_THAT(over_input.error().message(), HasSubstr("coincide con il file di origine"));
  EXPECT_EQ(read_file(b_out), before);
  EXPECT_TRUE(events.empty());
}

TEST_F(Batch, RefusalsInOrder) {
  auto none = run_batch({}, "compress");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code(), "no_file_selected");
  EXPECT_EQ(none.error().message(), "Nessun file selezionato");

  const std::vector<std::string> files = {doc("in/a.pdf"), doc("in/b.pdf"), doc("in/c.pdf")};
  auto no_user = run_batch(files, "password", {{"owner_password", "o"}});
  ASSERT_FALSE(no_user);
  EXPECT_EQ(no_user.error().code(), "password_required");
  EXPECT_EQ(events.size(), 1u);

  auto unknown = run_batch(files, "Compress");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "Operazione non supportata: Compress");
  EXPECT_EQ(events.size(), 1u);

  // The second of three fails: the first output stays, no final event.
  write_file(files[1], "not a pdf any more");
  auto second = run_batch(files, "compress");
  ASSERT_FALSE(second);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(fs::exists(dir / "out/a_compresso.pdf"));
  // Even when the third file ran beside the second, its result never takes its name, and
  // nothing staged is left behind.
  EXPECT_FALSE(fs::exists(dir / "out/c_compresso.pdf"));
  for (const auto& entry : fs::directory_iterator(dir / "out"))
    EXPECT_EQ(entry.path().filename().string().rfind(".quiva-batch", 0), std::string::npos)
        << entry.path();

  EXPECT_FALSE(run_batch({dir / "missing.pdf"}, "compress"));
}

TEST_F(Batch, OutputsPassTheToolsAndShowTheOperation) {
  for (const char* tool : {"qpdf", "pdfinfo", "mutool"})
    if (!testing_support::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string a = doc("in/a.pdf", 3);
  struct Case {
    const char* operation;
    nlohmann::json params;
    std::vector<std::string> command;  // run on the output; its output must match `shows`
    std::string shows;                 // an extended regular expression
  };
  const Case cases[] = {
      {"rotate", {{"degrees", 270}}, {"pdfinfo", "-f", "1", "-l", "3"}, "Page +3 rot: +270"},
      {"compress", nlohmann::json::object(), {"pdfinfo"}, "Pages: +3"},
      {"password",
       {{"user_password", "u"}, {"owner_password", "o"}},
       {"qpdf", "--password=u", "--show-encryption"},
       "R = 6"},
      // pdftotext would cut the 45-degree word into pieces.
      {"watermark",
       {{"text", "RISERVATO"}},
       {"mutool", "draw", "-q", "-F", "txt", "-o", "-"},
       "RISERVATO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    auto r = run_batch({a}, c.operation, c.params);
    ASSERT_TRUE(r) << r.error().message();
    const std::string out = (*r)[0];
    const std::string password = std::string(c.operation) == "password" ? "--password=u " : "";
    const auto check = run("qpdf --check " + password + quote(out));
    EXPECT_EQ(check.status, 0) << check.output;
    std::vector<std::string> args(c.command.begin() + 1, c.command.end());
    args.push_back(out);
    const auto shown = testing_support::run_program(c.command[0], args);
    EXPECT_TRUE(shown.ok()) << shown.errors;
    EXPECT_THAT(shown.output, ::testing::ContainsRegex(c.shows));
  }
}

// Several engine instances (read when the engine is bound, so each test, run in a process of
// its own, gets them): the files go side by side.
class BatchSideBySide : public Batch {
 protected:
  static void SetUpTestSuite() { ::setenv("QUIVA_ENGINE_INSTANCES", "4", 0); }
};

TEST_F(BatchSideBySide, ProgressCountsUpAndOutputsAreThoseOfOneFileAtATime) {
  if (!testing_support::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  std::vector<std::string> files;
  for (int i = 0; i < 9; ++i) files.push_back(doc("in/f" + std::to_string(i) + ".pdf", 1 + i % 4));
  // The same text but for the file ids (qpdf writes both with one fixed id) and the resource
  // names a watermark makes afresh on each run (of one length).
  const auto normal = [&](const std::string& path) {
    const std::string copy = dir / "normal.pdf";
    EXPECT_EQ(run("qpdf --static-id --qdf " + quote(path) + " " + quote(copy)).status, 0);
    static const std::regex run_names("QuivaWm(Gs|F|Img)[0-9a-f]+");
    return std::regex_replace(read_file(copy), run_names, "QuivaWm$1");
  };
  fs::create_directories(dir / "alone");
  for (const char* operation : {"compress", "watermark", "rotate", "export_images"}) {
    SCOPED_TRACE(operation);
    auto r = run_batch(files, operation);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->size(), files.size());
    ASSERT_EQ(events.size(), files.size() + 1);
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(events[i].current, static_cast<std::int64_t>(i));
      EXPECT_EQ(events[i].file, files[i]);
    }
    EXPECT_EQ(events.back().current, static_cast<std::int64_t>(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i]);
      const std::string alone = dir / ("alone/" + std::to_string(i));
      auto one = batch_process({files[i]}, operation, alone, nullptr, ProgressSink());
      ASSERT_TRUE(one) << one.error().message();
      if (std::string(operation) == "export_images") {
        const int pages = 1 + static_cast<int>(i) % 4;
        for (int p = 1; p <= pages; ++p) {
          const std::string name = "/f" + std::to_string(i) + "_p00" + std::to_string(p) + ".png";
          EXPECT_EQ(read_file((*r)[i] + name), read_file((*one)[0] + name)) << name;
        }
        EXPECT_FALSE(fs::exists((*r)[i] + "/f" + std::to_string(i) + "_p00" +
                                std::to_string(pages + 1) + ".png"));
      } else {
        EXPECT_EQ(normal((*r)[i]), normal((*one)[0]));
      }
    }
  }

  // Encryption draws fresh keys, so its outputs are compared by what they hold.
  auto locked = run_batch(files, "password", {{"user_password", "u"}});
  ASSERT_TRUE(locked) << locked.error().message();
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto pdf = load((*locked)[i], "u");
    int r = 0, p = 0;
    EXPECT_TRUE(pdf->isEncrypted(r, p));
    EXPECT_EQ(r, 6);
    EXPECT_EQ(pdf->getAllPages().size(), 1 + i % 4);
  }

  // The third of nine fails: its own error is the reply, and the progress stops at it.
  write_file(files[2], "not a pdf any more");
  auto third = run_batch(files, "compress");
  ASSERT_FALSE(third);
  auto alone = batch_process({files[2]}, "compress", dir / "alone/bad", nullptr, ProgressSink());
  ASSERT_FALSE(alone);
  EXPECT_EQ(third.error().message(), alone.error().message());
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(events.back().file, files[2]);
}

}  // namespace
}  // namespace quiva
