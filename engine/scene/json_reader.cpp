#include "engine/scene/json_reader.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/memory.h"

namespace glom {

namespace {

using Json = nlohmann::json;

// Pieces below this size are parsed in one go; a level's category groups are split, a menu is not.
constexpr std::size_t kPiece = 256 * 1024;
// A value is first walked this far to see whether it ends; one that does not is planned part by
// part (and taken whole again if it ends within a piece). Walking a large group a whole piece
// only to learn that it is large scanned most of a level's text twice.
constexpr std::size_t kProbe = 4 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A lexical walk that only tracks strings and nesting: enough to find where values end.
class Scanner {
public:
    explicit Scanner(std::string_view t) : t_(t) {}

    std::size_t skipBlanks(std::size_t i) const {
        while (i < t_.size() && isBlank(t_[i])) ++i;
        return i;
    }
    // The end (one past) of the string starting at i ('"'), or npos.
    std::size_t stringEnd(std::size_t i) const {
        for (++i; i < t_.size(); ++i) {
            if (t_[i] == '\\')
                ++i;
            else if (t_[i] == '"')
                return i + 1;
        }
        return std::string_view::npos;
    }
    // The end of the value starting at i, or npos when the text is not well formed here. A
    // container whose end lies beyond `limit` stops the walk there: `tooBig` is set and npos is
    // returned. `deepest` is the value's own nesting (1 for a flat container).
    std::size_t valueEnd(std::size_t i, std::size_t limit, bool& tooBig, int& deepest) const {
        tooBig = false;
        deepest = 0;
        if (i >= t_.size()) return std::string_view::npos;
        char c = t_[i];
        if (c == '"') return stringEnd(i);
        if (c != '{' && c != '[') {
            while (i < t_.size() && !isBlank(t_[i]) && t_[i] != ',' && t_[i] != ']' && t_[i] != '}') ++i;
            return i;
        }
        const std::size_t stop = std::min(limit, t_.size());
        int depth = 0;
        for (; i < stop; ++i) {
            char d = t_[i];
            if (d == '"') {
                i = stringEnd(i);
                if (i == std::string_view::npos) return i;
                --i;
            } else if (d == '{' || d == '[') {
                if (++depth > deepest) deepest = depth;
            } else if (d == '}' || d == ']') {
                if (--depth == 0) return i + 1;
            }
        }
        tooBig = stop < t_.size();
        return std::string_view::npos;
    }

private:
    std::string_view t_;
};

// The tree of a text as a plan: containers split into parts, leaves parsed later.
struct Node {
    enum Kind { Leaf, Array, Object } kind = Leaf;
    std::string_view text;           // a leaf's text
    std::vector<std::string> keys;   // an object's keys, in order
    std::vector<std::size_t> parts;  // node indices
    Json value;
};

// Walks the text once: a container larger than a piece is split into its parts, anything
// smaller is a leaf whose end the walk found (and whose nesting it counted) on the way.
class Planner {
public:
    Planner(std::string_view text, std::vector<Node>& nodes) : text_(text), scan_(text), nodes_(nodes) {}

    // Plans the value starting at b; its end goes to `end`. False when the text is not well
    // formed, or nests deeper than kMaxJsonDepth (then `tooDeep`).
    bool plan(std::size_t b, std::size_t& end, std::size_t& index, int level = 1) {
        b = scan_.skipBlanks(b);
        bool tooBig = false;
        int inner = 0;
        std::size_t e = scan_.valueEnd(b, b + kProbe, tooBig, inner);
        if (!tooBig) {
            if (e == std::string_view::npos) return false;
            if (level - 1 + inner > deepest) deepest = level - 1 + inner;
            index = nodes_.size();
            nodes_.emplace_back();
            nodes_[index].text = text_.substr(b, e - b);
            end = e;
            return true;
        }
        if (level > kMaxJsonDepth) {
            tooDeep = true;
            return false;
        }
        if (level > deepest) deepest = level;
        index = nodes_.size();
        nodes_.emplace_back();
        bool object = text_[b] == '{';
        nodes_[index].kind = object ? Node::Object : Node::Array;
        std::size_t i = scan_.skipBlanks(b + 1);
        if (i < text_.size() && text_[i] == (object ? '}' : ']')) {
            end = i + 1;
            return true;
        }
        while (true) {
            if (object) {
                if (i >= text_.size() || text_[i] != '"') return false;
                std::size_t ke = scan_.stringEnd(i);
                if (ke == std::string_view::npos) return false;
                try {
                    nodes_[index].keys.push_back(Json::parse(text_.substr(i, ke - i)).get<std::string>());
                } catch (const std::exception&) {
                    return false;
                }
                i = scan_.skipBlanks(ke);
                if (i >= text_.size() || text_[i] != ':') return false;
                i = scan_.skipBlanks(i + 1);
            }
            std::size_t child = 0, ve = 0;
            if (!plan(i, ve, child, level + 1)) return false;
            nodes_[index].parts.push_back(child);
            i = scan_.skipBlanks(ve);
            if (i >= text_.size()) return false;
            if (text_[i] == ',') {
                i = scan_.skipBlanks(i + 1);
                continue;
            }
            if (text_[i] != (object ? '}' : ']')) return false;
            end = i + 1;
            if (end - b < kPiece) {  // small after all: one piece, its parts dropped
                nodes_.resize(index + 1);
                nodes_[index] = Node{};
                nodes_[index].text = text_.substr(b, end - b);
            }
            return true;
        }
    }

    int deepest = 0;  // nesting of the whole text, counted as jsonDepth counts it
    bool tooDeep = false;

private:
    std::string_view text_;
    Scanner scan_;
    std::vector<Node>& nodes_;
};

// Lays out the frame of node i's value in `out`, where it will stay: arrays at their full size
// and objects with all their keys, before any part is parsed, so the parts' places never move.
// Of repeated keys the last holds the value, as nlohmann's parse keeps it; an earlier one is
// still parsed (a broken value there still fails the text) into a place of its own.
void frame(std::vector<Node>& nodes, std::size_t i, Json& out, std::vector<Json*>& places) {
    Node& n = nodes[i];
    places[i] = &out;
    if (n.kind == Node::Leaf) return;
    if (n.kind == Node::Array) {
        out = Json::array();
        out.get_ref<Json::array_t&>().resize(n.parts.size());
        for (std::size_t k = 0; k < n.parts.size(); ++k) frame(nodes, n.parts[k], out[k], places);
        return;
    }
    out = Json::object();
    std::map<std::string_view, std::size_t> last;
    for (std::size_t k = 0; k < n.parts.size(); ++k) last[n.keys[k]] = k;
    for (std::size_t k = 0; k < n.parts.size(); ++k)
        frame(nodes, n.parts[k], last[n.keys[k]] == k ? out[n.keys[k]] : nodes[n.parts[k]].value, places);
}

}  // namespace

int jsonDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

namespace {

// Follows the parse to name where it stops: the path of the value being read.
class PathSax {
public:
    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(Json::number_integer_t) { return value(); }
    bool number_unsigned(Json::number_unsigned_t) { return value(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return value(); }
    bool string(Json::string_t&) { return value(); }
    bool binary(Json::binary_t&) { return value(); }
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool key(Json::string_t& k) {
        stack_.back().key = k;
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        std::string m = e.what();
        // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
        if (auto close = m.find("] "); m.rfind("[json.exception", 0) == 0 && close != std::string::npos) m = m.substr(close + 2);
        fail(m);
        return false;
    }

    bool failed = false;
    std::string path, message;

private:
    struct Frame {
        bool array;
        std::size_t count = 0;
        std::string key;
    };
    bool value() {
        if (!stack_.empty()) ++stack_.back().count;
        return true;
    }
    bool open(bool array) {
        if (static_cast<int>(stack_.size()) >= kMaxJsonDepth) {
            fail(JsonTooDeep().what());
            return false;
        }
        stack_.push_back(Frame{array, 0, {}});
        return true;
    }
    bool close() {
        stack_.pop_back();
        return value();
    }
    void fail(std::string m) {
        failed = true;
        message = std::move(m);
        // A path hundreds of levels long says no more than its start and its end.
        std::vector<std::string> parts;
        for (const Frame& f : stack_) parts.push_back(f.array ? "[" + std::to_string(f.count) + "]" : "." + f.key);
        path = "$";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts.size() > 12 && i == 6) {
                path += "...";
                i = parts.size() - 4;
            }
            path += parts[i];
        }
    }
    std::vector<Frame> stack_;
};

}  // namespace

bool findJsonFault(std::string_view text, std::string& path, std::string& message) {
    PathSax sax;
    Json::sax_parse(text.begin(), text.end(), &sax);
    if (!sax.failed) return false;
    path = sax.path;
    message = sax.message;
    return true;
}

struct JsonInParts::Parts {
    enum State : int { kWaiting, kTaken, kDone, kBroken };
    std::vector<Node> nodes;
    std::vector<Json*> places;                            // where each node's value lives in the tree
    std::vector<std::size_t> leaves;                      // in the order of the text
    std::unique_ptr<std::atomic<int>[]> state;            // per leaf
    std::vector<std::size_t> leafOf;                      // node -> position in leaves
    std::unordered_map<const Json*, std::size_t> nodeAt;  // place -> node
    std::atomic<std::size_t> next{0};
    std::size_t asked = 0;  // the leaf after the last one the reader asked for
    std::atomic<bool> broken{false};
    std::optional<std::latch> reserved;
    std::vector<std::thread> pool;
    Json tree;

    // Parses leaf k unless another thread has taken it.
    void take(std::size_t k) {
        int waiting = kWaiting;
        if (!state[k].compare_exchange_strong(waiting, kTaken)) return;
        Node& n = nodes[leaves[k]];
        int done = kDone;
        if (broken) {
            done = kBroken;
        } else {
            try {
                *places[leaves[k]] = Json::parse(n.text);
            } catch (const std::exception&) {
                done = kBroken;
                broken = true;
            }
        }
        state[k].store(done, std::memory_order_release);
        state[k].notify_all();
    }
    void work() {
        for (std::size_t k; (k = next.fetch_add(1)) < leaves.size();) take(k);
    }
    // Parses leaf k here if no thread has taken it yet, else waits for it.
    void awaitLeaf(std::size_t k) {
        take(k);
        for (int s; (s = state[k].load(std::memory_order_acquire)) < kDone;) state[k].wait(s);
        if (state[k].load(std::memory_order_acquire) == kBroken) throw JsonPartBroken();
    }
    void awaitAll(std::size_t node) {
        const Node& n = nodes[node];
        if (n.kind == Node::Leaf) return awaitLeaf(leafOf[node]);
        for (std::size_t part : n.parts) awaitAll(part);
    }
    void join() {
        for (auto& t : pool) t.join();
        pool.clear();
    }
};

JsonInParts::JsonInParts(std::unique_ptr<Parts> p) : p_(std::move(p)) {}

JsonInParts::~JsonInParts() {
    p_->broken = true;  // what is left is not needed
    p_->join();
}

std::unique_ptr<JsonInParts> JsonInParts::start(std::string_view text) {
    if (text.size() < 2 * kPiece) return nullptr;
    // A large text is walked once, for its plan and its depth together.
    auto p = std::make_unique<Parts>();
    Planner planner(text, p->nodes);
    std::size_t root = 0, end = 0;
    bool planned =
        planner.plan(0, end, root) && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(end), text.end(), isBlank);
    if (planner.tooDeep || (planned && planner.deepest > kMaxJsonDepth)) throw JsonTooDeep();
    if (!planned) return nullptr;

    std::vector<Node>& nodes = p->nodes;
    p->places.resize(nodes.size());
    frame(nodes, root, p->tree, p->places);
    p->leafOf.assign(nodes.size(), 0);
    p->nodeAt.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (p->places[i]) p->nodeAt.emplace(p->places[i], i);
        if (nodes[i].kind != Node::Leaf) continue;
        p->leafOf[i] = p->leaves.size();
        p->leaves.push_back(i);
    }
    p->state = std::make_unique<std::atomic<int>[]>(p->leaves.size());
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // The tree takes about eight times its text, shared unevenly among the threads.
    const std::size_t share = text.size() / threads * 10;
    Parts* parts = p.get();
    // The reservations raise the process's mapping threshold for a moment: they are over before
    // the caller allocates again, so none of its large blocks lands in a heap by that.
    p->reserved.emplace(threads - 1);  // kept with the threads: one may still be leaving count_down
    for (unsigned t = 1; t < threads; ++t)
        p->pool.emplace_back([parts, share] {
            reserveThreadHeap(share);
            parts->reserved->count_down();
            parts->work();
        });
    p->reserved->wait();
    return std::unique_ptr<JsonInParts>(new JsonInParts(std::move(p)));
}

const Json& JsonInParts::tree() const { return p_->tree; }

bool JsonInParts::await(const Json& v) {
    // Values are mostly asked for in the order of the text: the leaf after the last one asked
    // for is tried before the lookup.
    std::size_t& next = p_->asked;
    if (next < p_->leaves.size() && p_->places[p_->leaves[next]] == &v) {
        p_->awaitLeaf(next++);
        return true;
    }
    auto at = p_->nodeAt.find(&v);
    if (at == p_->nodeAt.end()) return true;  // inside a part that is read
    const Node& n = p_->nodes[at->second];
    if (n.kind == Node::Leaf) {
        next = p_->leafOf[at->second] + 1;
        p_->awaitLeaf(next - 1);
        return true;
    }
    for (std::size_t part : n.parts)
        if (p_->nodes[part].kind == Node::Leaf) p_->awaitLeaf(p_->leafOf[part]);
    return false;
}

void JsonInParts::awaitAll(const Json& v) {
    auto at = p_->nodeAt.find(&v);
    if (at != p_->nodeAt.end()) p_->awaitAll(at->second);
}

bool JsonInParts::finish() {
    p_->work();
    p_->join();
    for (std::size_t k = 0; k < p_->leaves.size(); ++k)
        if (p_->state[k].load(std::memory_order_acquire) != Parts::kDone) return false;
    return true;
}

Json JsonInParts::take() { return std::move(p_->tree); }

Json readJson(std::string_view text) {
    auto parts = JsonInParts::start(text);
    if (!parts) {
        // Small, or not well formed: the whole text's own error, after the depth check a broken
        // text gets too.
        if (jsonDepth(text) > kMaxJsonDepth) throw JsonTooDeep();
        return Json::parse(text);
    }
    if (!parts->finish()) return Json::parse(text);
    return parts->take();
}

}  // namespace glom
