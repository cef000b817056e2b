#pragma once
// Which URLs the HTTP plugin may fetch: the scope values granted with the command, each
// {"url": pattern}. A pattern is scheme://host[:port][/path]; "*" in the host or path matches any
// run of characters, a pattern without a path (or with "/") matches every path, and a missing
// port means the scheme's default. Deny values win over allow values.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.hpp"

namespace morvenline::framework::http {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 in brackets
  int port = 0;        // the scheme's default when the URL names none
  std::string path;    // starts with "/"
};

// Parses an absolute http or https URL the way the transfer itself will read it.
Outcome<UrlParts> parse_url(std::string_view url);

// Whether one scope value ({"url": pattern} or a bare pattern text) covers the URL.
bool scope_value_matches(const nlohmann::json& value, const UrlParts& url);

// Success when an allow value covers the URL and no deny value does; else the refusal text.
Outcome<Done> check_url_scope(std::string_view url, const std::vector<nlohmann::json>& allow,
                              const std::vector<nlohmann::json>& deny);

}  // namespace morvenline::framework::http
