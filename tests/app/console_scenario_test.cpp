/*
 * Starts the game as a separate process through the shell, catches both output streams in files
 * and compares text and exit status. script() writes a console script, adds the usual flags and
 * hands over to run(), which quotes, redirects and reads back. Each test has its own scratch
 * folder with the data folder inside, so runs within one test share a store and different tests
 * don't. In these tests status 0 means success, 1 that a command failed and 2 that the start was
 * refused.
 */
#include "engine/core/schema_json.h"
// The real game binary driven through its console: a scripted scenario checked line by line, the
// command line's errors, and the store kept in the data folder between runs.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const fs::path kData = GLOM_TEST_DATA;

// The status starts at -1, which no test expects, so a result that was never filled in can't pass
// for a success.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class GlomBinary : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder, which keeps tests of one process apart.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Per process: other checkouts on the machine run the same tests at the same time.
        dir = fs::path(::testing::TempDir()) / (std::string("glom-console-") + info->name() + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the binary with a fixed culture, so that number and date texts do not depend on the
    // machine's locale; `input` is its standard input.
    RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
        // Each run overwrites these three files, so a result holds copies of the texts. The data
        // folder is left alone, which lets a later run in the same test find the earlier one's
        // store.
        fs::path in = dir / "stdin.txt", out = dir / "stdout.txt", err = dir / "stderr.txt";
        // Written even when input is empty: the game then meets the end of its input at once
        // instead of waiting on the terminal of the test run.
        std::ofstream(in) << input;
        std::string cmd = "env LC_ALL=C LANG=C " + quote(GLOM_BINARY);
        for (const auto& a : args) cmd += " " + quote(a);
        cmd += " <" + quote(in.string()) + " >" + quote(out.string()) + " 2>" + quote(err.string());
        int raw = std::system(cmd.c_str());
        RunResult r;
        // system() returns a wait status, not the exit code, so it has to be unpacked; an abnormal
        // end becomes -1.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(out);
        r.err = readFile(err);
        return r;
    }
    // The text needs a newline after each command, as it goes into the file unchanged. Flags in
    // extra follow the usual ones.
    RunResult script(const std::string& text, std::vector<std::string> extra = {}) {
        fs::path file = dir / "script.txt";
        std::ofstream(file) << text;
        std::vector<std::string> args = {
            "--headless", "--scenes",   (kData / "scenes").string(), "--data-dir", (dir / "data").string(),
            "--script",   file.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    fs::path dir;
};

// A newline at the end adds no empty last line, and empty text gives no lines at all.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST_F(GlomBinary, ScenarioPrintsOneExactLinePerCommand) {
    RunResult r = run({"--headless", "--scenes", (kData / "scenes").string(), "--data-dir", (dir / "data").string(), "--seed",
                       "7", "--script", (kData / "scripts" / "console_scenario.txt").string()});
    // Folders differ between machines; the expected text names them $DATA and $ASSETS.
    std::string out = r.out;
    // Each replacement is followed by a new search from the start. The loop ends because neither
    // $DATA nor $ASSETS contains the path it stands for.
    for (auto [from, to] :
         {std::pair<std::string, std::string>{kData.string(), "$DATA"}, {std::string(GLOM_ASSETS_DIR), "$ASSETS"}})
        for (std::size_t at; (at = out.find(from)) != std::string::npos;) out.replace(at, from.size(), to);
    std::vector<std::string> got = lines(out);
    std::vector<std::string> want = lines(readFile(kData / "scripts" / "console_scenario.expected"));
    // A missing expected file reads as empty text; stopping here reports that instead of a list of
    // extra lines.
    ASSERT_FALSE(want.empty());
    // Runs to the longer of the two lists, so a line too few or too many is reported with its
    // number.
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i)
        EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < want.size() ? want[i] : "<extra>") << "output line " << i + 1;
    // The script has failing commands on purpose.
    EXPECT_EQ(r.status, 1) << r.err;
}

TEST_F(GlomBinary, AScriptWithoutFailuresExitsZero) {
    // No frame has run yet when time is asked for, so all clocks stand at 0 in spite of the --dt
    // given.
    RunResult r = script("load ConsoleHall\nfind Crate\ntime\n", {"--dt", "0.25"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\nHall\n{\"deltaTime\":0,\"frameCount\":0,\"time\":0,\"timeScale\":1,\"unscaledTime\":0}\n");
    // A new process starts its clocks again at 0: 4 frames of 0.25 seconds make a time of 1.
    r = script("frames 4\ntime\n", {"--dt", "0.25"});
    EXPECT_EQ(r.out, "ok\n{\"deltaTime\":0.25,\"frameCount\":4,\"time\":1,\"timeScale\":1,\"unscaledTime\":1}\n");
}

// Each case must end with status 2, name the fault on standard error and print nothing on standard
// output, which shows that no command of the script ran.
TEST_F(GlomBinary, BadFlagsAreNamedAndNothingRuns) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::string s = (kData / "scripts" / "console_scenario.txt").string();
    const Case cases[] = {
        {{"--headless", "--script", s, "--speed", "2"}, "unknown flag '--speed'"},
        {{"--headless", "--script", s, "--dt", "0"}, "--dt expects a frame time in seconds"},
        {{"--headless", "--script", s, "--dt", "fast"}, "got 'fast'"},
        {{"--headless", "--script", s, "--seed", "-3"}, "--seed expects a whole number >= 0, got '-3'"},
        {{"--headless", "--script", s, "--seed"}, "--seed needs a value"},
        {{"--headless", "--script", s, "--scenes", "/no/such/folder"}, "--scenes: '/no/such/folder' is not a folder"},
        {{"--headless"}, "--headless needs --script FILE, --console or --frames N"},
        {{"--headless", "--script", s, "--console"}, "--script and --console exclude each other"},
        {{"--headless", "--script", "/no/such/script.txt"}, "--script: cannot read '/no/such/script.txt'"},
        {{"--headless", "--console", "--screenshot", "a.png"}, "--screenshot needs a window"},
        {{"--headless", "--console", "--gles"}, "--gles needs a window; it cannot be used with --headless"},
        {{"--console"}, "--console works only with --headless"},
        {{"--headless", "--console", "--size", "720x1280"}, "--size needs a window"},
        {{"--size", "720"}, "--size expects WIDTHxHEIGHT in pixels, each 64 to 16384 (720x1280), got '720'"},
        {{"--size", "0x1280"}, "got '0x1280'"},
        {{"--size=720x99999"}, "got '720x99999'"},
        {{"--headless", "--console", "--autoplay=yes"}, "--autoplay takes no value"},
        {{"--headless", "--console", "stray"}, "unexpected argument 'stray'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Added last, so the case with a bare --seed is followed by --data-dir. The expected
        // message shows that a following flag isn't taken as the missing value.
        args.insert(args.end(), {"--data-dir", (dir / "data").string()});
        RunResult r = run(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
        EXPECT_EQ(r.out, "") << c.message;
    }
}

// The scene file has a misspelt field. The message must lead to it by file name and JSON path, and
// the scene command must not have printed anything.
TEST_F(GlomBinary, ABrokenStartSceneIsRefusedWithFileAndJsonPath) {
    RunResult r = script("scene\n", {"--scene", "ConsoleBroken"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ConsoleBroken.json: $.objects[0].components[0].txet: component Label has no field 'txet'"),
              std::string::npos)
        << r.err;
}

// Three processes share one data folder: the first writes and quits, the second reads the values
// back, clears and saves, and the third finds the key gone.
TEST_F(GlomBinary, TheStoreLivesInTheDataFolderAndPendingWritesSurviveQuit) {
    // Written without `store save`: quitting cleanly commits it.
    RunResult first = script("store set Coins int 12\nstore set Name string Ada\nquit\n");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(fs::exists(dir / "data" / "glom-store.sqlite3"));
    RunResult second = script("store get Coins\nstore get Name\nstore clear\nstore save\n");
    EXPECT_EQ(second.out, "12\nAda\nok\nok\n");
    RunResult third = script("store has Coins\n");
    EXPECT_EQ(third.out, "false\n");
}

// The input has no quit command; its end alone must finish the run with status 0.
TEST_F(GlomBinary, ConsoleReadsStandardInputUntilItEnds) {
    RunResult r = run({"--headless", "--console", "--scenes", (kData / "scenes").string(), "--data-dir", (dir / "data").string(),
                       "--scene", "ConsoleHall"},
                      "scene\ntree\nactive Hall/Lamp\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ConsoleHall\nHall(Lamp)\ntrue\n");
}

// Reads back one value of each kind from the example scene. References print as quoted object
// paths, and 0.200000003 is the float nearest to 0.2 written with nine digits.
TEST_F(GlomBinary, TheDocumentedExampleSceneLoadsWithItsReferencesCurvesAndTemplates) {
    RunResult r = script(
        "load FormatExample\n"
        "get Fader SceneFader curve\n"
        "get Fader SceneFader Loading\n"
        "get Canvas/Survival Label enabled\n"
        "active \"Canvas/Hidden Panel\"\n"
        "get @Crate/Marker Billboard camera\n"
        "get Ground MeshRenderer material\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "ok\n[[0,1,0,-2],[0.5,0.200000003,0,0],[1,0,0,0]]\n\"Canvas/Loading\"\nfalse\nfalse\n\"Main Camera\"\n\"Grass\"\n");
}

}  // namespace
