#pragma once
// Runs the real game binary headless on a console script, with a data folder of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glom::test {

inline std::string slurpFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct GlomRun {
    std::vector<std::string> lines;  // one per command
    std::string log;                 // standard error
    int exitCode = -1;
};

// `flags` go after --headless (a scene, --dt); the data folder is fresh unless `dataDir` is given.
inline GlomRun runGlom(const std::string& flags, const std::vector<std::string>& commands,
                       const std::filesystem::path& dataDir = {}) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) / ("glom-run-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path script = dir / "script.txt", out = dir / "out.txt", err = dir / "err.txt";
    {
        std::ofstream s(script);
        for (const std::string& c : commands) s << c << "\n";
    }
    fs::path data = dataDir.empty() ? dir / "data" : dataDir;
    std::string cmd = std::string("env LC_ALL=C '") + GLOM_BINARY + "' --headless " + flags + " --data-dir '" + data.string() +
                      "' --script '" + script.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(cmd.c_str());
    GlomRun r;
    r.exitCode = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.log = slurpFile(err);
    std::istringstream in(slurpFile(out));
    for (std::string l; std::getline(in, l);) r.lines.push_back(l);
    fs::remove_all(dir);
    return r;
}

// Runs the commands and checks each printed line against its expectation.
inline void expectLines(const std::string& flags, const std::vector<std::pair<std::string, std::string>>& steps) {
    std::vector<std::string> commands;
    for (auto& s : steps) commands.push_back(s.first);
    GlomRun r = runGlom(flags, commands);
    ASSERT_EQ(r.lines.size(), steps.size()) << "log:\n" << r.log;
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(r.lines[i], steps[i].second) << "line " << i + 1 << ": " << steps[i].first;
}

}  // namespace glom::test
