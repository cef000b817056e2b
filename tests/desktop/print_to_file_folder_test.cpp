// Where the print dialog's "Print to File" writes by default: the user's documents folder, or the
// home folder when there is none; never the folder the program was started from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gtk/page_commands.hpp"

namespace morvenline::framework {
namespace {

namespace fs = std::filesystem;

std::string output_dir(GtkPrintSettings* settings) {
  const char* dir = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR);
  return dir ? dir : "";
}

class PrintToFileFolder : public ::testing::Test {
 protected:
  // A home of its own, set before GLib first reads it; the user's folder list lives in
  // XDG_CONFIG_HOME/user-dirs.dirs.
  static void SetUpTestSuite() {
    home_ = new fs::path(fs::temp_directory_path() /
                         ("morvenline-print-folder-" + std::to_string(getpid())));
    fs::create_directories(*home_ / "config");
    setenv("HOME", home_->c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*home_ / "config").c_str(), 1);
    // The tests start from a folder that is neither.
    fs::create_directories(*home_ / "started-here");
    fs::current_path(*home_ / "started-here");
  }
  static void TearDownTestSuite() {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(*home_);
    delete home_;
  }
  static void user_dirs(const std::string& text) {
    std::ofstream(*home_ / "config" / "user-dirs.dirs") << text;
    g_reload_user_special_dirs_cache();
  }
  static fs::path* home_;
};

fs::path* PrintToFileFolder::home_ = nullptr;

TEST_F(PrintToFileFolder, IsTheDocumentsFolderOrElseTheHomeFolder) {
  struct Case {
    const char* user_dirs;
    std::string expected;
  } cases[] = {
      // In this order: GLib keeps a folder it once knew when a reload finds none.
      {"", home_->string()},
      {"XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", home_->string()},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", (*home_ / "Papers").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_dirs);
    user_dirs(c.user_dirs);
    GtkPrintSettings* settings = gtk_print_settings_new();
    default_print_to_file_folder(settings);
    EXPECT_EQ(output_dir(settings), c.expected);
    EXPECT_EQ(gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI), nullptr);
    g_object_unref(settings);
  }
}

TEST_F(PrintToFileFolder, AFileOrFolderAlreadyChosenIsKept) {
  user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  GtkPrintSettings* with_uri = gtk_print_settings_new();
  gtk_print_settings_set(with_uri, GTK_PRINT_SETTINGS_OUTPUT_URI, "file:///tmp/bill.pdf");
  default_print_to_file_folder(with_uri);
  EXPECT_EQ(output_dir(with_uri), "");
  EXPECT_STREQ(gtk_print_settings_get(with_uri, GTK_PRINT_SETTINGS_OUTPUT_URI),
               "file:///tmp/bill.pdf");
  g_object_unref(with_uri);

  GtkPrintSettings* with_dir = gtk_print_settings_new();
  gtk_print_settings_set(with_dir, GTK_PRINT_SETTINGS_OUTPUT_DIR, "/srv/prints");
  default_print_to_file_folder(with_dir);
  EXPECT_EQ(output_dir(with_dir), "/srv/prints");
  g_object_unref(with_dir);
}

}  // namespace
}  // namespace morvenline::framework
