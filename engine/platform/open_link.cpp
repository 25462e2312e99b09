#include "engine/platform/open_link.h"

#include <SDL2/SDL.h>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/platform/launch.h"

namespace glom {
namespace {

constexpr std::size_t kMaxLinkLength = 2048;

bool openWithSdl(const std::string& url) {
    log().infof("Opening link {}", url);
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    log().errorf("Link could not be opened: {}", SDL_GetError());
    return false;
}

LinkOpener& currentOpener() {
    static LinkOpener opener = openWithSdl;
    return opener;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A refused link may hold anything: it is shown with its unprintable bytes escaped, so it cannot
// forge or split log lines.
std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out += static_cast<char>(c);
        else
            out += fmt::format("\\x{:02x}", c);
    }
    if (s.size() > 200) out += "...";
    return out;
}

}  // namespace

std::string linkProblem(std::string_view url) {
    std::size_t schemeLength = 0;
    if (startsWithNoCase(url, "https://"))
        schemeLength = 8;
    else if (startsWithNoCase(url, "http://"))
        schemeLength = 7;
    else
        return "only http:// and https:// links are opened";
    if (url.size() > kMaxLinkLength) return fmt::format("longer than {} characters", kMaxLinkLength);
    for (std::size_t i = 0; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c >= 0x7f) return fmt::format("character {} is not a printable one", i + 1);
    }
    if (url.size() == schemeLength || url[schemeLength] == '/') return "no host after the scheme";
    return {};
}

bool openLink(std::string_view url) {
    if (std::string problem = linkProblem(url); !problem.empty()) {
        log().errorf("Link refused ({}): {}", problem, printable(url));
        return false;
    }
    return currentOpener()(std::string(url));
}

LinkOpener setLinkOpener(LinkOpener opener) {
    LinkOpener previous = std::move(currentOpener());
    currentOpener() = opener ? std::move(opener) : LinkOpener(openWithSdl);
    return previous;
}

bool logLinkOnly(const std::string& url) {
    log().infof("Would open link {}", url);
    return true;
}

// A headless run has no browser to show anything in (and tests must not start one): the link is
// only logged, so a console script can check what a click would open.
static const StartupHookRegistration headlessLinks([](World&, const LaunchOptions& options) {
    if (options.headless) setLinkOpener(logLinkOnly);
});

}  // namespace glom
