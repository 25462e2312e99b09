#pragma once
// Opening a web link in the device's browser. Only http:// and https:// links of printable
// characters are handed over, and never through a shell: SDL starts the desktop's opener with the
// link as a single argument (on a phone, the system browser). Anything else is refused with a log
// line and nothing runs.
#include <functional>
#include <string>
#include <string_view>

namespace glom {

// Why `url` may not be opened, or empty when it may.
std::string linkProblem(std::string_view url);

// Checks the link, then opens it through the current opener. Returns whether the link was
// handed over; a refused link and an opener that fails each leave an error in the log.
bool openLink(std::string_view url);

// What an accepted link is handed to. The default opens it for real (SDL_OpenURL); a headless run
// installs one that only logs the link; tests install their own.
using LinkOpener = std::function<bool(const std::string& url)>;
// Replaces the opener and returns the previous one; an empty function restores the default.
LinkOpener setLinkOpener(LinkOpener opener);

// The opener of headless runs: logs "Would open link <url>" and reports success.
bool logLinkOnly(const std::string& url);

}  // namespace glom
