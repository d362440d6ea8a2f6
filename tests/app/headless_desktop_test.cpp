#include "app/headless_desktop.h"

#include <gtest/gtest.h>

#include <array>
#include <future>

#include "app/command_row.h"
#include "app/dispatcher.h"

namespace quiva {
namespace {

TEST(HeadlessDesktop, PrintingAndOpeningFailAndFocusDoesNothing) {
  HeadlessDesktop desktop;
  auto printed = desktop.print_file("/docs/a.pdf");
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error().kind(), "io");
  EXPECT_EQ(printed.error().message(),
            "Nessun desktop: impossibile stampare /docs/a.pdf senza una finestra");
  auto opened = desktop.open_with_default_app("https://example.org/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind(), "io");
  EXPECT_EQ(opened.error().message(),
            "Nessun desktop: impossibile aprire https://example.org/ senza una finestra");
  desktop.focus_main_window();
}

Result<void> open_target(AppContext& context, const std::string& target) {
  return context.desktop.open_with_default_app(target);
}

constexpr auto kTable =
    std::to_array<Command>({row<&open_target>("open_target", CommandKind::Async, "target")});

// A command body reaches the desktop of its context, on a worker thread.
TEST(HeadlessDesktop, ReachesCommandBodiesThroughTheDispatcher) {
  ManagedStates states;
  HeadlessDesktop desktop;
  std::promise<std::pair<bool, std::string>> answered;
  auto future = answered.get_future();
  {
    Dispatcher dispatcher(
        AppContext{[](const std::string&, const nlohmann::ordered_json&) {}, states, "", desktop},
        kTable, 1);
    dispatcher.invoke("open_target", {{"target", "/docs/a.pdf"}},
                      [&answered](bool resolved, const std::string& json) {
                        answered.set_value({resolved, json});
                      });
  }
  const auto [resolved, json] = future.get();
  EXPECT_FALSE(resolved);
  const auto error = nlohmann::json::parse(json);
  EXPECT_EQ(error["kind"], "io");
  EXPECT_EQ(error["message"], "Nessun desktop: impossibile aprire /docs/a.pdf senza una finestra");
}

}  // namespace
}  // namespace quiva
