#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::ota {

// "'sha256-…'": the content-security-policy source that admits an inline script whose
// text is exactly these bytes (53 characters, apostrophes included).
std::string hash_source(std::string_view bytes);

// The hash sources of every inline script of an HTML page, in document order, computed
// the way a browser hashes an inline script so that its own computation matches ours.
// Duplicates are kept. The scan never fails: malformed markup ends it early and keeps what
// was found up to there.
std::vector<std::string> page_hashes(std::string_view page);

// True for a manifest path that names a page (".html", case-sensitive).
bool is_page_path(std::string_view path);

}
