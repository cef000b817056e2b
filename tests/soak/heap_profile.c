/* Loaded into a running sanitizer build by tests/soak/heap_profile (through gdb's dlopen call):
 * a moment after gdb has let go, one thread writes AddressSanitizer's profile of the heap in use
 * (the allocation stacks holding the most bytes) to the path named in
 * /tmp/morvenline-heap-profile-<pid>.request, then points the sanitizer's reports back where they
 * went (the request's second line).
 * The profile stops the process's threads itself, which it cannot do while gdb holds them. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void __sanitizer_print_memory_profile(unsigned long top_percent, unsigned long max_contexts);
void __sanitizer_set_report_path(const char* path);

static void read_line(FILE* f, char* line, size_t size) {
  line[0] = 0;
  if (fgets(line, (int)size, f) == NULL) return;
  line[strcspn(line, "\n")] = 0;
}

static void* profile(void* request_path) {
  char out[1024], back[1024], contexts[32];
  FILE* f = fopen((const char*)request_path, "r");
  if (f == NULL) return NULL;
  read_line(f, out, sizeof out);
  read_line(f, back, sizeof back);
  read_line(f, contexts, sizeof contexts);
  fclose(f);
  sleep(3);
  __sanitizer_set_report_path(out);
  __sanitizer_print_memory_profile(100, contexts[0] ? strtoul(contexts, NULL, 10) : 200);
  __sanitizer_set_report_path(back[0] ? back : "stderr");
  return NULL;
}

__attribute__((constructor)) static void start(void) {
  static char request[1024];
  snprintf(request, sizeof request, "/tmp/morvenline-heap-profile-%d.request", (int)getpid());
  pthread_t thread;
  if (pthread_create(&thread, NULL, profile, request) == 0) pthread_detach(thread);
}
