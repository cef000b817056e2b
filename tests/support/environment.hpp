#pragma once
// Setting and clearing environment variables in a test, on POSIX and Windows alike.
#include <cstdlib>
#include <string>

namespace morvenline::testkit {

inline void set_environment(const char* name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

inline void unset_environment(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");  // an empty value removes the variable
#else
  ::unsetenv(name);
#endif
}

// The variable that names the system temporary directory (std::filesystem::temp_directory_path
// reads TMPDIR on POSIX; GetTempPathW reads TMP first on Windows).
#ifdef _WIN32
inline constexpr const char* temp_directory_variable = "TMP";
#else
inline constexpr const char* temp_directory_variable = "TMPDIR";
#endif

}  // namespace morvenline::testkit
