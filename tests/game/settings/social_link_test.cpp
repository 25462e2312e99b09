// The menu's link button: which links are handed to the browser, and that nothing else is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/open_link.h"
#include "engine/scene/world.h"
#include "game/settings/twitter_button.h"

namespace glom {
namespace {

// Swaps the global link opener for one that records each URL it is given and reports success, so
// no browser starts and `opened` shows exactly what got past the check. The tests compare that
// list with the results of linkProblem() and openLink() and with the lines left in the shared log.
// SetUp() and TearDown() belong together, because the opener and the log's echo setting outlive a
// single test.
class SocialLink : public ::testing::Test {
protected:
    void SetUp() override {
        log().setEcho(false);
        log().clear();
        // The lambda captures this fixture, so TearDown() has to put the old opener back before
        // the fixture is destroyed.
        previous = setLinkOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        setLinkOpener(previous);
        log().setEcho(true);
    }
    std::size_t errors() const {
        std::size_t n = 0;
        for (const Log::Line& l : log().lines()) n += l.level == Log::Level::Error;
        return n;
    }

    LinkOpener previous;
    std::vector<std::string> opened;
};

TEST_F(SocialLink, WebLinksOfPrintableCharactersAreHandedOverUnchanged) {
    const char* good[] = {"https://example.org/glom", "http://example.org/a?b=c&d=%20e#top", "HTTPS://Example.org/"};
    for (const char* url : good) {
        SCOPED_TRACE(url);
        opened.clear();
        EXPECT_EQ(linkProblem(url), "");
        EXPECT_TRUE(openLink(url));
        EXPECT_EQ(opened, std::vector<std::string>{url});
    }
    EXPECT_EQ(errors(), 0u);
}

TEST_F(SocialLink, OtherSchemesBlanksAndControlCharactersAreRefusedAndNothingRuns) {
    // The last entry is plain printable https but 3020 characters long, so its length alone gets
    // it refused.
    const std::string bad[] = {
        "javascript:alert(1)",
        "file:///etc/passwd",
        "ftp://example.org/",
        "example.org",
        "",
        " https://example.org/",
        "https://example.org/a b",
        std::string("https://example.org/\x01x"),
        "https://example.org/\nforged line",
        "https://example.org/\t",
        "https://example.org/\x7f",
        "https://ex\xc3\xa4mple.org/",
        "https://",
        "https:///etc/passwd",
        "https://example.org/" + std::string(3000, 'a'),
    };
    for (const std::string& url : bad) {
        SCOPED_TRACE(url);
        // Emptied for each link, so the single line expected below belongs to this refusal.
        log().clear();
        EXPECT_NE(linkProblem(url), "");
        EXPECT_FALSE(openLink(url));
        ASSERT_EQ(log().lines().size(), 1u);
        const Log::Line& line = log().lines()[0];
        EXPECT_EQ(line.level, Log::Level::Error);
        // rfind with start position 0 can only match at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(line.text.rfind("Link refused (", 0), 0u) << line.text;
        // The refused link is shown without its raw control bytes, so it cannot forge log lines.
        for (char c : line.text) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << line.text;
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(SocialLink, TheButtonOpensTheBuildsLinkWhichIsAnAcceptedOne) {
    EXPECT_EQ(linkProblem(TwitterButton::link()), "");
    World world;
    TwitterButton& b = world.create("Social").addComponent<TwitterButton>();
    // Runs the handler by name through the component's type instead of simulating a click.
    b.type()->invoke(b, "ButtonClicked", nullptr, nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{TwitterButton::link()});
}

TEST_F(SocialLink, TheHeadlessOpenerOnlyLogsTheLink) {
    // Replaces the recording opener for this test; `previous` still holds the one from before
    // SetUp().
    setLinkOpener(logLinkOnly);
    EXPECT_TRUE(openLink("https://example.org/glom"));
    EXPECT_TRUE(log().contains("Would open link https://example.org/glom"));
}

}  // namespace
}  // namespace glom
