#include "shell/desktop.h"

#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "shell/window.h"

namespace quiva::shell {

namespace {

AppError no_window(const std::string& what) {
  return AppError::io("Nessuna finestra aperta: impossibile " + what);
}

std::string error_text(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "errore sconosciuto";
}

// Queues `run` on the default main context (never runs it on the calling thread).
void queue_on_main(std::function<void()> run) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(run)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

using PrintDone = GtkDesktop::Done<Desktop::PrintOutcome>;

struct PrintRequest {
  std::string path;
  PrintDone done;
};

void send_print_job(GtkPrintUnixDialog* dialog, PrintRequest& request) {
  const std::string& path = request.path;
  GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
  if (printer == nullptr)
    return request.done(fail(AppError::io("Nessuna stampante scelta per " + path)));
  if (!gtk_printer_accepts_pdf(printer)) {
    return request.done(fail(AppError::io(
        std::string("La stampante ") + gtk_printer_get_name(printer) + " non accetta file PDF")));
  }
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
  GtkPrintJob* job = gtk_print_job_new(std::filesystem::path(path).filename().c_str(), printer,
                                       settings, gtk_print_unix_dialog_get_page_setup(dialog));
  g_object_unref(settings);
  GError* error = nullptr;
  if (!gtk_print_job_set_source_file(job, path.c_str(), &error)) {
    request.done(fail(AppError::io("Impossibile stampare " + path + ": " + error_text(error))));
    g_clear_error(&error);
    g_object_unref(job);
    return;
  }
  // Our reference keeps the job alive until its callback has returned.
  struct Sending {
    GtkPrintJob* job;
    std::string path;
    PrintDone done;
  };
  auto* sending = new Sending{job, path, std::move(request.done)};
  gtk_print_job_send(
      job,
      [](GtkPrintJob*, gpointer data, const GError* failure) {
        auto* s = static_cast<Sending*>(data);
        if (failure != nullptr) {
          s->done(
              fail(AppError::io("Impossibile stampare " + s->path + ": " + error_text(failure))));
        } else {
          s->done(Desktop::PrintOutcome::Printed);
        }
        GtkPrintJob* sent = s->job;
        queue_on_main([sent] { g_object_unref(sent); });
      },
      sending, [](gpointer data) { delete static_cast<Sending*>(data); });
}

void show_print_dialog(Shell& shell, const std::string& path, PrintDone done) {
  if (shell.window == nullptr) return done(fail(no_window("stampare " + path)));
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, shell.window);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* request = static_cast<PrintRequest*>(data);
        if (request->done) {
          if (response == GTK_RESPONSE_OK)
            send_print_job(GTK_PRINT_UNIX_DIALOG(d), *request);
          else
            request->done(Desktop::PrintOutcome::Cancelled);
          request->done = nullptr;
        }
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new PrintRequest{path, std::move(done)},
      [](gpointer data, GClosure*) { delete static_cast<PrintRequest*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

using ChoiceDone = GtkDesktop::Done<std::optional<PrintChoice>>;

// The user's answer in the dialog, read from its settings.
Result<std::optional<PrintChoice>> read_choice(GtkPrintUnixDialog* dialog,
                                               std::uint32_t page_count) {
  GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
  if (printer == nullptr) return fail(AppError::io("Nessuna stampante scelta"));
  if (gtk_printer_is_virtual(printer)) {
    return fail(AppError::io(std::string("La stampante ") + gtk_printer_get_name(printer) +
                             " non è una stampante CUPS"));
  }
  PrintChoice choice;
  choice.printer = gtk_printer_get_name(printer);
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
  const int copies = gtk_print_settings_get_n_copies(settings);
  choice.copies = copies > 0 ? static_cast<std::uint32_t>(copies) : 1;
  switch (gtk_print_settings_get_print_pages(settings)) {
    case GTK_PRINT_PAGES_RANGES: {
      gint count = 0;
      GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
      std::vector<std::uint32_t> pages;
      for (gint i = 0; i < count; ++i) {
        // 0-based and inclusive; an open end ("3-") comes as -1 or beyond the last page.
        const int start = std::max(ranges[i].start, 0);
        int end = ranges[i].end < 0 ? static_cast<int>(page_count) - 1 : ranges[i].end;
        end = std::min(end, static_cast<int>(page_count) - 1);
        for (int p = start; p <= end; ++p) pages.push_back(static_cast<std::uint32_t>(p));
      }
      g_free(ranges);
      choice.pages = std::move(pages);
      break;
    }
    default:
      break;
  }
  g_object_unref(settings);
  return std::optional<PrintChoice>(std::move(choice));
}

void show_choice_dialog(Shell& shell, std::uint32_t page_count, ChoiceDone done) {
  if (shell.window == nullptr) return done(fail(no_window("mostrare la finestra di stampa")));
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, shell.window);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_manual_capabilities(
      unix_dialog,
      GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                           GTK_PRINT_CAPABILITY_COLLATE));
  // The command does not know the page on screen: the dialog offers no "current page".
  gtk_print_unix_dialog_set_current_page(unix_dialog, -1);
  gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, FALSE);
  struct ChoiceRequest {
    std::uint32_t page_count;
    ChoiceDone done;
  };
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* request = static_cast<ChoiceRequest*>(data);
        if (request->done) {
          if (response == GTK_RESPONSE_OK)
            request->done(read_choice(GTK_PRINT_UNIX_DIALOG(d), request->page_count));
          else
            request->done(std::optional<PrintChoice>());
          request->done = nullptr;
        }
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new ChoiceRequest{page_count, std::move(done)},
      [](gpointer data, GClosure*) { delete static_cast<ChoiceRequest*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

}  // namespace

template <typename T>
Result<T> GtkDesktop::on_main_loop(std::function<void(Done<T>)> work, const std::string& what) {
  struct Call {
    std::optional<Result<T>> result;
  };
  auto call = std::make_shared<Call>();
  Done<T> done = [this, call](Result<T> result) {
    std::lock_guard lock(mutex_);
    if (!call->result) call->result = std::move(result);
    changed_.notify_all();
  };
  auto finished = [&] {
    std::lock_guard lock(mutex_);
    return call->result.has_value();
  };
  if (g_main_context_is_owner(g_main_context_default())) {
    work(done);
    while (!finished()) g_main_context_iteration(nullptr, TRUE);
    return std::move(*call->result);
  }
  {
    std::lock_guard lock(mutex_);
    if (closed_) return fail(no_window(what));
  }
  queue_on_main([work = std::move(work), done] { work(done); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return call->result.has_value() || closed_; });
  if (!call->result) return fail(no_window(what));
  return std::move(*call->result);
}

Result<Desktop::PrintOutcome> GtkDesktop::print_file(const std::string& path) {
  return on_main_loop<PrintOutcome>(
      [this, path](Done<PrintOutcome> done) { show_print_dialog(shell_, path, std::move(done)); },
      "stampare " + path);
}

Result<std::optional<PrintChoice>> GtkDesktop::choose_print(std::uint32_t page_count) {
  return on_main_loop<std::optional<PrintChoice>>(
      [this, page_count](ChoiceDone done) {
        show_choice_dialog(shell_, page_count, std::move(done));
      },
      "mostrare la finestra di stampa");
}

Result<void> GtkDesktop::open_with_default_app(const std::string& target) {
  return on_main_loop<void>(
      [this, target](Done<void> done) {
        std::string uri = target;
        if (!target.empty() && target[0] == '/') {
          gchar* file_uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
          uri = file_uri != nullptr ? file_uri : "";
          g_free(file_uri);
        }
        gchar* scheme = g_uri_parse_scheme(uri.c_str());
        const bool has_scheme = scheme != nullptr;
        g_free(scheme);
        if (!has_scheme) {
          return done(fail(AppError::io("Impossibile aprire " + target +
                                        ": non è un percorso assoluto né un URL")));
        }
        // GIO's default handler for the URI's scheme or the file's content type; with a window,
        // the launch context of its display carries the startup notification.
        GAppLaunchContext* context = nullptr;
        if (shell_.window != nullptr) {
          context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(
              gtk_widget_get_display(GTK_WIDGET(shell_.window))));
        }
        GError* error = nullptr;
        const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
        if (context != nullptr) g_object_unref(context);
        if (!launched) {
          done(fail(AppError::io("Impossibile aprire " + target + ": " + error_text(error))));
          g_clear_error(&error);
          return;
        }
        done({});
      },
      "aprire " + target);
}

void GtkDesktop::focus_main_window() {
  Shell* s = &shell_;
  queue_on_main([s] { focus_main(s); });
}

void GtkDesktop::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

}  // namespace quiva::shell
