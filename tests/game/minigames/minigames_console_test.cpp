// The mini-games through the real game binary's console: the menu's mini-games panel, a snake
// game played by pressing the direction buttons, and an investment that pays after the game
// was closed and started again past its due time (one data folder, the console's clock).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

using Step = std::pair<std::string, std::string>;  // a command and the line it must print

// Each test gets a scratch folder that holds the command script, the captured output and the data
// folder the game stores into. expectRun writes a whole script, runs the program once and compares
// its output line by line; LiveConsole keeps one program open for tests that must choose the next
// command from the last answer. Both start from command(), so every start within one test uses the
// same data folder, and what one run stored the next one finds. A run must have ended before the
// next one starts.
class MiniGamesConsole : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder;
        // remove_all clears what an earlier process with the same id may have left.
        dir = fs::path(::testing::TempDir()) / ("glom-minigames-console-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string command(const std::string& mode) const {
        // The C locale is forced so the machine's language settings do not reach the game; a test
        // that depends on a culture sets it with a command. The single quotes keep paths with
        // spaces whole in the shell.
        return std::string("env LC_ALL=C LANG=C '") + GLOM_BINARY + "' --headless --data-dir '" + (dir / "data").string() + "' " +
               mode;
    }
    // One run of the program over the steps; every line is checked.
    void expectRun(const std::vector<Step>& steps) {
        fs::path script = dir / "script.txt", out = dir / "out.txt", err = dir / "err.txt";
        {
            // The inner block closes the stream, so the script is completely on disk before the
            // program opens it.
            std::ofstream s(script);
            for (const auto& [cmd, want] : steps) s << cmd << "\n";
        }
        // The log goes to a file of its own: mixed into the output, it would shift the answers
        // against the steps.
        int raw = std::system(
            (command("--script '" + script.string() + "'") + " >'" + out.string() + "' 2>'" + err.string() + "'").c_str());
        // std::system returns a wait status, not an exit code, so a normal exit is checked before
        // the code is taken from it.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "glom failed; its log:\n" << slurp(err);
        std::istringstream in(slurp(out));
        std::vector<std::string> got;
        for (std::string l; std::getline(in, l);) got.push_back(l);
        // Each command must print exactly one line. The sizes have to agree before the loop
        // indexes got; on a mismatch ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(got.size(), steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(got[i], steps[i].second) << "line " << i + 1 << ": " << steps[i].first;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir;
};

// The console on standard input, asked one command at a time, so a test can look before it acts.
class LiveConsole {
public:
    // Two pipes are made, one for each direction, and the command runs in a forked child. If a
    // pipe cannot be made, both streams stay null and ok() tells the test.
    explicit LiveConsole(const std::string& cmd) {
        const std::string full = cmd + " 2>/dev/null";
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        pid_ = ::fork();
        // The child puts its pipe ends in place of standard input and output and becomes the
        // shell. If exec fails it leaves through _exit, so it never runs on into the test code or
        // flushes buffers copied from the parent.
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The parent has closed the child's two ends by now. If it still held the write end of the
        // answers, fgets would never see the end of the output after the program stopped.
        in_ = ::fdopen(toChild[1], "w");
        out_ = ::fdopen(fromChild[0], "r");
    }
    // The input is closed first, since that ends the input of a program still reading commands;
    // waiting before it could block forever. The wait also leaves no zombie behind.
    ~LiveConsole() {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return in_ && out_; }
    // Without the flush the command would stay in the stdio buffer while fgets waits for its
    // answer. An answer has to fit the buffer, or its rest would be read as the answer to the next
    // command.
    std::string ask(const std::string& line) {
        std::fprintf(in_, "%s\n", line.c_str());
        std::fflush(in_);
        char buf[4096];
        if (!std::fgets(buf, sizeof buf, out_)) return "<no answer>";
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

private:
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

// Turns "[3,-2,0]" into (3, -2). Any text of another form gives nullopt, which is how the test
// learns that there is no food yet.
std::optional<std::pair<int, int>> cell(const std::string& position) {
    float x = 0, y = 0, z = 0;
    if (std::sscanf(position.c_str(), "[%f,%f,%f]", &x, &y, &z) != 3) return std::nullopt;
    return std::make_pair(static_cast<int>(x), static_cast<int>(y));
}

TEST_F(MiniGamesConsole, TheMenuListsTheMiniGamesAndEachScreenLeadsBack) {
    std::vector<Step> steps = {{"load MainMenu", "ok"}, {"seconds 1.2", "ok"}};
    for (const char* game : {"Snake", "HigherOrLower", "PickOneOfThree", "EarnCoins"}) {
        // A visit starts and ends in the main menu, so the four can follow one another in a single
        // run.
        const std::vector<Step> visit = {
            {"click Canvas/MainPanel/MiniGames", "clicked"},
            {"active Canvas/MiniGamesPanel", "true"},
            {"active Canvas/MainPanel", "false"},
            {std::string("click Canvas/MiniGamesPanel/") + game, "clicked"},
            {"seconds 1.2", "ok"},
            {"scene", game},
            {"active Canvas/Back", "true"},
            {"click Canvas/Back", "clicked"},
            {"seconds 1.2", "ok"},
            {"scene", "MainMenu"},
        };
        steps.insert(steps.end(), visit.begin(), visit.end());
    }
    steps.push_back({"click Canvas/MainPanel/MiniGames", "clicked"});
    steps.push_back({"click Canvas/MiniGamesPanel/Back", "clicked"});
    steps.push_back({"active Canvas/MainPanel", "true"});
    expectRun(steps);
}

TEST_F(MiniGamesConsole, ASnakeGamePlayedWithTheButtonsStoresItsBestScoreForTheNextRun) {
    {
        // The block ends this process before expectRun starts the second one on the same data.
        LiveConsole game(command("--console --scene Snake"));
        ASSERT_TRUE(game.ok());
        ASSERT_EQ(game.ask("store get SnakeHighscore"), "absent");
        ASSERT_EQ(game.ask("frames 2"), "ok");
        EXPECT_EQ(game.ask("text Canvas/Highscore"), "Highscore: 0");

        // Steer towards the food once it lies in the field; until then walk between two spots
        // well inside the walls. Score 0 means no body yet, so no turn can bite it.
        std::pair<int, int> dir{1, 0};
        std::optional<std::pair<int, int>> food;
        std::pair<int, int> loiter{2, 2};
        // The head rests on a cell for several rounds of the loop; a turn is decided only once the
        // cell has changed.
        std::optional<std::pair<int, int>> last;
        int score = 0;
        for (int i = 0; i < 400 && score == 0; ++i) {
            ASSERT_EQ(game.ask("frames 3"), "ok");
            auto headAt = cell(game.ask("get Snake Transform position"));
            ASSERT_TRUE(headAt);
            score = std::stoi(game.ask("get Snake Snake snakeScore"));
            ASSERT_EQ(game.ask("get Snake Snake GameisOver"), "false") << "steered into something at step " << i;
            if (!food) food = cell(game.ask("get FoodTemplate Transform position"));  // one food at first
            if (last == headAt) continue;
            last = headAt;
            std::pair<int, int> target = food ? *food : loiter;
            // On reaching (2, 2) the walk turns back to (-2, -2), and so on until food appears.
            if (!food && *headAt == loiter) loiter = {-loiter.first, -loiter.second};
            const int dx = target.first - headAt->first, dy = target.second - headAt->second;
            std::pair<int, int> want = dir;
            const char* press = nullptr;
            // The longer distance is closed first, and a tie goes sideways. With the head at (0,
            // 0) and food at (5, -3) it goes Right until (3, 0), where 2 is less than 3, and then
            // Down. On the target itself the direction stays.
            if (dx != 0 && (std::abs(dx) >= std::abs(dy) || dy == 0))
                want = {dx > 0 ? 1 : -1, 0};
            else if (dy != 0)
                want = {0, dy > 0 ? 1 : -1};
            if (want != dir) {
                press = want.first > 0 ? "Right" : want.first < 0 ? "Left" : want.second > 0 ? "Up" : "Down";
                ASSERT_EQ(game.ask(std::string("click Canvas/Pad/") + press), "clicked");
                dir = want;
            }
        }
        ASSERT_EQ(score, 1) << "the snake never reached the food";
        EXPECT_EQ(game.ask("get Snake Snake tail"), "[\"Tail\"]");

        // Straight into a border: the game ends with the score shown and stored.
        const char* away = dir.second < 0 ? "Down" : "Up";
        EXPECT_EQ(game.ask(std::string("click Canvas/Pad/") + away), "clicked");
        // Six seconds are 20 steps of 0.3 s; crossing the 17 rows into the border takes 17 at
        // most.
        EXPECT_EQ(game.ask("seconds 6"), "ok");
        EXPECT_EQ(game.ask("get Snake Snake GameisOver"), "true");
        EXPECT_EQ(game.ask("active Canvas/LoseScreen"), "true");
        EXPECT_EQ(game.ask("text Canvas/LoseScreen/Score"), "Score: 1");
        EXPECT_EQ(game.ask("store get SnakeHighscore"), "1");
        EXPECT_EQ(game.ask("text Canvas/Highscore"), "Highscore: 1");
        EXPECT_EQ(game.ask("quit"), "ok");
    }
    expectRun({
        {"store get SnakeHighscore", "1"},
        {"load Snake", "ok"},
        {"frames 2", "ok"},
        {"text Canvas/Highscore", "Highscore: 1"},
    });
}

TEST_F(MiniGamesConsole, AnInvestmentPaysOnceAfterTheGameIsStartedAgainPastItsDueTime) {
    const std::string offer = "Canvas/EarnCoinsMenu/InvestA";
    // The culture is set before the click because the due time is stored as text in that culture.
    // The offer costs 1 of the 2 coins and falls due an hour after 14:00.
    expectRun({
        {"culture en-US", "ok"},
        {"clock set 2026-06-30T14:00:00", "ok"},
        {"store set Coins int 2", "ok"},
        {"load EarnCoins", "ok"},
        {"frames 2", "ok"},
        {"text Canvas/Coins", "Coins: 2"},
        {"click " + offer, "clicked"},
        {"store get Coins", "1"},
        {"store get Invest1Timer", "6/30/2026 3:00:00 PM"},
        {"text " + offer + "/Label", "Collected at 6/30/2026 3:00:00 PM"},
        {"get " + offer + " Button interactable", "false"},
        {"quit", "ok"},
    });
    // Started again at the due time itself: not yet.
    expectRun({
        {"culture en-US", "ok"},
        {"clock set 2026-06-30T15:00:00", "ok"},
        {"load EarnCoins", "ok"},
        {"seconds 1.5", "ok"},
        {"store get Coins", "1"},
        {"text " + offer + "/Label", "Collected at 6/30/2026 3:00:00 PM"},
        {"get " + offer + " Button interactable", "false"},
    });
    // One second later, another start: paid at the first check.
    expectRun({
        {"culture en-US", "ok"},
        {"clock set 2026-06-30T15:00:01", "ok"},
        {"load EarnCoins", "ok"},
        {"frames 1", "ok"},
        {"store get Coins", "6"},
        {"store has Invest1Timer", "false"},
        {"text " + offer + "/Label", "Invest 1, Gain 5 (1HR)"},
        {"get " + offer + " Button interactable", "true"},
    });
    // A day later the key is long gone, so the balance stays at 1 + 5 = 6.
    expectRun({
        {"clock set 2026-07-01T15:00:00", "ok"},
        {"load EarnCoins", "ok"},
        {"seconds 2", "ok"},
        {"store get Coins", "6"},
    });
}

}  // namespace
