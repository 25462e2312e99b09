/*
 * Appends each line to one vector and echoes it to standard error unless echo is off. A read mark
 * into that vector lets takeNew return just the unread tail.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace glom {

void Log::write(Level level, std::string_view text) {
    lines_.push_back(Line{level, std::string(text)});
    if (echo_) {
        std::string shown = render(lines_.back());
        std::fprintf(stderr, "%s\n", shown.c_str());
    }
}

std::string Log::render(const Line& line) {
    switch (line.level) {
        case Level::Warning:
            return "warning: " + line.text;
        case Level::Error:
            return "error: " + line.text;
        case Level::Info:
            break;
    }
    return line.text;
}

std::vector<Log::Line> Log::takeNew() {
    // With 5 lines stored and the mark at 3, this copies the last two.
    std::vector<Line> out(lines_.begin() + static_cast<std::ptrdiff_t>(readMark_), lines_.end());
    readMark_ = lines_.size();
    return out;
}

bool Log::contains(std::string_view text) const { return count(text) > 0; }

// Matches the whole stored text, without the level prefix render adds.
std::size_t Log::count(std::string_view text) const {
    std::size_t n = 0;
    for (const Line& l : lines_)
        if (l.text == text) ++n;
    return n;
}

void Log::clear() {
    lines_.clear();
    // A mark left beyond the emptied vector would give takeNew an invalid range.
    readMark_ = 0;
}

Log& log() {
    static Log instance;
    return instance;
}

}  // namespace glom
