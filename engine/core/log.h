#pragma once
// The engine's log: every line is kept in memory (tests and the console read it back) and
// written to standard error. Game diagnostic lines are plain; errors carry the "error: " mark.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace glom {

class Log {
public:
    enum class Level { Info, Warning, Error };

    struct Line {
        Level level;
        std::string text;
    };

    void info(std::string_view text) { write(Level::Info, text); }
    void warning(std::string_view text) { write(Level::Warning, text); }
    void error(std::string_view text) { write(Level::Error, text); }
    void write(Level level, std::string_view text);

    template <typename... Args>
    void errorf(fmt::format_string<Args...> f, Args&&... args) {
        error(fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void infof(fmt::format_string<Args...> f, Args&&... args) {
        info(fmt::format(f, std::forward<Args>(args)...));
    }

    // The line as shown: plain text for info, "warning: ..." / "error: ..." otherwise.
    static std::string render(const Line& line);

    const std::vector<Line>& lines() const { return lines_; }
    // Lines written since the previous call (the console's `log` command).
    std::vector<Line> takeNew();
    bool contains(std::string_view text) const;
    std::size_t count(std::string_view text) const;
    void clear();

    void setEcho(bool echo) { echo_ = echo; }

private:
    std::vector<Line> lines_;
    std::size_t readMark_ = 0;
    bool echo_ = true;
};

// The process-wide log. The engine has one main thread and one log; components reach it
// through this accessor rather than a global variable so tests can clear it between cases.
Log& log();

}  // namespace glom
