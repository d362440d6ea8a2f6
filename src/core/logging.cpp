#include "core/logging.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/spdlog.h>

namespace quiva {

namespace {

// Every logger writes into this one sink; it forwards to the console once logging is
// installed and drops records before that.
class ForwardingSink final : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& msg) override {
    std::lock_guard lock(mutex_);
    if (target_) target_->log(msg);
  }
  void flush() override {
    std::lock_guard lock(mutex_);
    if (target_) target_->flush();
  }
  void set_pattern(const std::string& pattern) override {
    std::lock_guard lock(mutex_);
    if (target_) target_->set_pattern(pattern);
  }
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
    std::lock_guard lock(mutex_);
    if (target_) target_->set_formatter(std::move(formatter));
  }
  // Sets the console once; false when one is already set.
  bool install(std::shared_ptr<spdlog::sinks::sink> target) {
    std::lock_guard lock(mutex_);
    if (target_) return false;
    target_ = std::move(target);
    return true;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<spdlog::sinks::sink> target_;
};

struct Registry {
  std::mutex mutex;
  std::shared_ptr<ForwardingSink> sink = std::make_shared<ForwardingSink>();
  // std::map keeps its nodes in place: the references handed out stay valid.
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

Registry& registry() {
  // Never destroyed: loggers may be used by threads still running at exit.
  static Registry* r = new Registry();
  return *r;
}

}  // namespace

bool log_record_passes(std::string_view target, spdlog::level::level_enum level) {
  if (target.substr(0, 5) != "quiva") return false;
  return level == spdlog::level::info || level == spdlog::level::warn ||
         level == spdlog::level::err || level == spdlog::level::critical;
}

spdlog::logger& log_target(std::string_view target) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return *it->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(target), r.sink);
  // The filter is a level per target: info for the application's targets, nothing otherwise.
  // Debug and trace fall below info; critical is above error and passes.
  logger->set_level(log_record_passes(target, spdlog::level::info) ? spdlog::level::info
                                                                   : spdlog::level::off);
  logger->flush_on(spdlog::level::trace);
  spdlog::logger& ref = *logger;
  r.loggers.emplace(std::string(target), std::move(logger));
  return ref;
}

bool no_color_requested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

std::shared_ptr<spdlog::sinks::sink> make_console_sink(bool colour) {
  using Console = spdlog::sinks::ansicolor_stdout_sink_mt;
  return std::make_shared<Console>(colour ? spdlog::color_mode::always : spdlog::color_mode::never);
}

void install_logging() {
  if (!registry().sink->install(make_console_sink(!no_color_requested()))) {
    std::fputs("Unable to install global subscriber\n", stderr);
    std::fflush(stderr);
    std::exit(101);
  }
  // Records sent through spdlog's own default logger belong to no application target.
  spdlog::default_logger_raw()->set_level(spdlog::level::off);
}

}  // namespace quiva
