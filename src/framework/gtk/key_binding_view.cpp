#include "key_binding_view.hpp"

namespace morvenline::framework {

// Every web view the engine (WebKitGTK for GTK 3) makes holds a GtkTextView as an internal child,
// on which it runs the toolkit's key bindings to learn which editing command a key press means.
// When the web view goes, the engine forgets that child without unparenting or destroying it: the
// toolkit destroys only a container's ordinary children with it, so the text view, its buffer,
// layout, adjustments and style objects stay for the life of the process (11 to 20 KB each time a
// page's window closes). The child is reachable through the container's walk over its internal
// children; destroying it takes it out of the web view through the engine's own remove handler,
// which also clears the engine's pointer to it.
std::vector<GtkWidget*> key_binding_views(WebKitWebView* view) {
  std::vector<GtkWidget*> found;
  gtk_container_forall(
      GTK_CONTAINER(view),
      [](GtkWidget* child, gpointer data) {
        if (GTK_IS_TEXT_VIEW(child)) static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
      },
      &found);
  return found;
}

void release_key_binding_view(WebKitWebView* view) {
  for (GtkWidget* text_view : key_binding_views(view)) gtk_widget_destroy(text_view);
}

}  // namespace morvenline::framework
