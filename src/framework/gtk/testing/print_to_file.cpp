// Test seam, linked into the end-to-end test executable only: when MORVENLINE_PRINT_TO_FILE_DIR
// names a folder, a page's print goes to PDF files there without the print dialog, one per print in
// the order asked: print-1.pdf, print-2.pdf, ... Each file appears under its name only once the
// engine has finished writing it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "gtk/page_commands.hpp"

namespace morvenline::framework {

namespace {

struct PrintFile {
  std::filesystem::path writing, done;
};

void on_finished(WebKitPrintOperation*, gpointer data) {
  auto* file = static_cast<PrintFile*>(data);
  std::error_code error;
  std::filesystem::rename(file->writing, file->done, error);
  if (error) {
    std::fprintf(stderr, "print to file: cannot rename %s: %s\n", file->writing.c_str(),
                 error.message().c_str());
  }
  delete file;
}

bool print_to_file(WebKitPrintOperation* operation, GtkWindow*) {
  static int printed = 0;
  const std::filesystem::path folder = std::getenv("MORVENLINE_PRINT_TO_FILE_DIR");
  const std::string name = "print-" + std::to_string(++printed) + ".pdf";
  auto* file = new PrintFile{folder / ("." + name + ".part"), folder / name};
  gchar* uri = g_filename_to_uri(file->writing.c_str(), nullptr, nullptr);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  g_free(uri);
  g_signal_connect(operation, "finished", G_CALLBACK(on_finished), file);
  webkit_print_operation_print(operation);
  return true;
}

const bool installed = [] {
  const char* folder = std::getenv("MORVENLINE_PRINT_TO_FILE_DIR");
  if (folder != nullptr && folder[0] != '\0') set_print_runner(print_to_file);
  return true;
}();

}  // namespace

}  // namespace morvenline::framework
