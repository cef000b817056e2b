#pragma once
// The web view's own page commands, as the desktop engine offers them on every page:
// - print: Ctrl+P, the context menu's "Print…" and a page's own window.print() open the system
//   print dialog over the page's window; the page prints as the engine lays it out for paper (its
//   print style rules, page breaks, page size);
// - history: Alt+Left and Alt+Right go back and forward (the context menu has the engine's own Back
//   and Forward).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace morvenline::framework {

void attach_page_commands(WebKitWebView* view);

// Starts a print of the page of `view` (Ctrl+P and the context menu do this).
void print_page(WebKitWebView* view);

// How a print operation is carried out once asked for: true when the print started (the operation
// then emits "finished"), false when nothing is printed. The system print dialog unless another is
// set; the end-to-end test executable sets one that prints to files without asking.
using PrintRunner = bool (*)(WebKitPrintOperation* operation, GtkWindow* parent);
void set_print_runner(PrintRunner runner);

// The print dialog's "Print to File" writes into the user's documents folder, or the home folder
// when there is none, unless `settings` already name a file or folder (left as they are). Without
// this the toolkit takes the folder the program was started from.
void default_print_to_file_folder(GtkPrintSettings* settings);

}  // namespace morvenline::framework
