// The console inside the test process: value texts, word splitting, field and operation errors,
// held joysticks, the frame driver and the command table.
#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema_json.h"
#include "engine/platform/console.h"
#include "engine/platform/headless.h"
#include "engine/scene/scene_access.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"

namespace glom {
namespace {

// A component with one field of every kind the console prints, and operations that succeed,
// take an argument, or fail on a missing reference.
struct ProbeEntry {
    std::string label;
    int count = 0;
    // The order here is label, then count, yet a printed entry has its keys sorted, so {"a", 2}
    // reads back as [{"count":2,"label":"a"}].
    static void describe(RecordFields<ProbeEntry>& f) {
        f.field("label", &ProbeEntry::label);
        f.field("count", &ProbeEntry::count);
    }
};

class ConsoleProbe : public Component {
public:
    // The probe overrides no component callback, so it asks for none; the tests drive it through
    // commands alone.
    ConsoleProbe() { setHooks(kHookNone); }
    // 0.1 has no exact float form. Widened to double and printed with nine digits it reads
    // 0.100000001, which the get test expects.
    float speed = 0.1f;
    // Being a double, this field takes 0.1 and prints it back as plain 0.1, where the float above
    // shows its rounding.
    double precise = 0;
    std::int32_t score = 0;
    std::string title = "probe";
    Vec3 offset{0, 0, 0};
    std::vector<float> weights{1, 2};
    std::vector<ProbeEntry> entries;
    Ref<SceneObject> target;

    // Neither this counter nor lastName is registered as a field, so the tests read them straight
    // from the object to see whether an operation really ran.
    int pokes = 0;
    std::string lastName;
    void Poke() { ++pokes; }
    void Rename(std::string n) { lastName = std::move(n); }
    // There is deliberately no null check: once Lamp is destroyed, this dereference is what must
    // end in a logged error that names the field 'target'.
    void UseTarget() { target->setActive(false); }
};

// The order of these calls is the order in which error texts and the schema command list fields
// and operations. Adding, renaming or moving an entry means changing those expected strings too.
const TypeRegistration<ConsoleProbe> probeReg("ConsoleProbe", [](auto& t) {
    t.field("speed", &ConsoleProbe::speed);
    t.field("precise", &ConsoleProbe::precise);
    t.field("score", &ConsoleProbe::score);
    t.field("title", &ConsoleProbe::title);
    t.field("offset", &ConsoleProbe::offset);
    t.field("weights", &ConsoleProbe::weights);
    t.field("entries", &ConsoleProbe::entries);
    t.field("target", &ConsoleProbe::target);
    t.op("Poke", &ConsoleProbe::Poke);
    t.op("Rename", &ConsoleProbe::Rename);
    t.op("UseTarget", &ConsoleProbe::UseTarget);
});

// Feeds every joystick from a "device" at rest each frame, as a real input service does when no
// finger touches the screen.
class RestingInput : public Service {
public:
    // The service keeps a reference to the world it is added to, so it must not be used after that
    // world is gone.
    explicit RestingInput(World& w) : world_(w) {}
    void processInput() override {
        // A value put on a stick just once would be wiped here on the next frame, so a held value
        // must be applied again each frame, after this service has run.
        for (Joystick* j : world_.findComponents<Joystick>()) j->release();
    }

private:
    World& world_;
};

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Many tests provoke errors on purpose, and with echo off these stay out of the test
        // output. The log is shared by the whole process, so it is also cleared here, and TearDown
        // turns echo back on.
        log().setEcho(false);
        log().clear();
        // Probe refers to Lamp before Lamp appears in the list, so references have to be resolved
        // by name after the objects exist. The three objects and the tag "Light" are relied on by
        // later tests, for instance by the object count of 3.
        const char* scene = R"({"objects": [
            {"name": "Probe", "components": [{"type": "ConsoleProbe", "target": "Lamp"}]},
            {"name": "Lamp", "tag": "Light"},
            {"name": "Pad", "components": [{"type": "Joystick"}]}
        ]})";
        StagedScene staged;
        std::string error;
        // The objects are first built into the staging area and become part of the world in the
        // loop below. The lookup of Probe therefore has to come after that loop.
        ASSERT_TRUE(buildSceneFromJson(world, Json::parse(scene), "probe.json", staged, error)) << error;
        for (SceneObject* r : staged.roots) SceneAccess::goLive(world, *r);
        probe = world.find("Probe")->getComponent<ConsoleProbe>();
        ASSERT_NE(probe, nullptr);
    }
    void TearDown() override { log().setEcho(true); }

    std::string run(std::string_view line) {
        auto r = console.execute(line);
        // An empty result means the line held no command. The marker text keeps that apart from a
        // command that printed something, even an empty string.
        return r ? r->line : std::string("<no command>");
    }

    // The declaration order matters: the loop is built from the world and the console from both,
    // and destruction runs the other way round, so the world goes last.
    World world;
    HeadlessLoop loop{world, HeadlessOptions{}};
    Console console{world, loop};
    ConsoleProbe* probe = nullptr;
};

TEST(ConsoleValue, PrintsFloatsSoThatTheyReadBackExactly) {
    struct Case {
        Json value;
        const char* text;
    };
    // 16777217 is 2^24 + 1, which a float can't hold, so it has already become 16777216 before
    // printing. Numbers get at most nine significant digits, which is why the double 1/3 is cut to
    // 0.333333333. NaN and infinity have no JSON form and appear as words, and object keys come
    // out sorted.
    const Case cases[] = {
        {Json(static_cast<double>(0.1f)), "0.100000001"},
        {Json(static_cast<double>(16777217.0f)), "16777216"},
        {Json(1.0 / 3.0), "0.333333333"},
        {Json(-0.0), "-0"},
        {Json(1e20), "1e+20"},
        {Json(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {Json(-std::numeric_limits<double>::infinity()), "-Infinity"},
        {Json(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
        {Json(true), "true"},
        {Json(nullptr), "null"},
        {Json("say \"hi\"\n"), R"("say \"hi\"\n")"},
        {Json::array({1.5, 2, Json::array({static_cast<double>(0.2f)})}), "[1.5,2,[0.200000003]]"},
        {Json{{"b", 1}, {"a", Json::array()}}, R"({"a":[],"b":1})"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatConsoleValue(c.value), c.text) << c.value.dump();
    // Nine significant digits are enough to bring back any float bit for bit. The list includes
    // the extremes: the largest float, the smallest normal one, and 1e-45f, which rounds to the
    // smallest subnormal.
    for (float f : {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1.17549435e-38f, 1e-45f}) {
        std::string text = formatConsoleValue(Json(static_cast<double>(f)));
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
    }
}

TEST(ConsoleWords, SplitsOnBlanksAndReadsQuotedNames) {
    CommandArgs a(R"(  click  "Canvas/Play Button"  rest of "it"  )");
    // The string passed to word() is not matched against the input; it names the missing piece in
    // the error, as in "missing number".
    EXPECT_EQ(a.word("command"), "click");
    EXPECT_EQ(a.word("path"), "Canvas/Play Button");
    // The rest is handed over as raw text: blanks at both ends are gone, but its quotes stay,
    // unlike in a word read by word().
    EXPECT_EQ(a.optionalRest(), R"(rest of "it")");
    EXPECT_TRUE(a.atEnd());
    EXPECT_THROW(a.word("thing"), ConsoleError);

    CommandArgs escaped(R"("a\"b\\" x)");
    EXPECT_EQ(escaped.word("w"), "a\"b\\");
    // The x is still unread, and end() throws on leftovers. Commands call it to refuse surplus
    // arguments.
    EXPECT_THROW(escaped.end(), ConsoleError);

    // A quote that is never closed is an error and does not yield the word "no end".
    CommandArgs open(R"("no end)");
    EXPECT_THROW(open.word("w"), ConsoleError);
}

TEST_F(ConsoleTest, BlankLinesAndCommentsAreNoCommand) {
    // The result is empty here, not an error line. An unknown word such as 'nonsense' does give a
    // result, with an error text, and counts as a failure.
    for (const char* line : {"", "   ", "\t", "# load Level", "   # note"}) EXPECT_FALSE(console.execute(line)) << line;
}

TEST_F(ConsoleTest, FieldValuesInTheirStableForm) {
    probe->entries = {ProbeEntry{"a", 2}};
    struct Case {
        const char* field;
        const char* text;
    };
    // The object reference prints as a path that set accepts again. The last row reads enabled,
    // which the probe did not register itself.
    const Case cases[] = {
        {"speed", "0.100000001"}, {"score", "0"},       {"title", "\"probe\""},
        {"offset", "[0,0,0]"},    {"weights", "[1,2]"}, {"entries", R"([{"count":2,"label":"a"}])"},
        {"target", "\"Lamp\""},   {"enabled", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(std::string("get Probe ConsoleProbe ") + c.field), c.text) << c.field;
}

TEST_F(ConsoleTest, SetReadsJsonThroughTheSchemaAndNamesTheFieldOnError) {
    EXPECT_EQ(run("set Probe ConsoleProbe speed 2.5"), "ok");
    // 2.5 is exact in binary, so comparing with == is sound here and again at the end of the test.
    EXPECT_EQ(probe->speed, 2.5f);
    EXPECT_EQ(run("set Probe ConsoleProbe precise 0.1"), "ok");
    EXPECT_EQ(run("get Probe ConsoleProbe precise"), "0.1");
    EXPECT_EQ(run(R"(set Probe ConsoleProbe entries [{"label": "x y", "count": 3}])"), "ok");
    ASSERT_EQ(probe->entries.size(), 1u);
    EXPECT_EQ(probe->entries[0].label, "x y");
    // null clears a reference, while a string is looked up as an object path. A path that finds
    // nothing is refused, as the table below shows.
    EXPECT_EQ(run("set Probe ConsoleProbe target null"), "ok");
    EXPECT_EQ(probe->target.get(), nullptr);
    EXPECT_EQ(run("set Probe ConsoleProbe target \"Pad\""), "ok");
    EXPECT_EQ(probe->target.get(), world.find("Pad"));

    struct Case {
        const char* line;
        const char* error;
    };
    // The error gives the full way to the bad value, down to list index and nested field, as in
    // entries[0].lable. Types are not converted: 1.5 is no integer and 1 is no boolean. The
    // component list for Probe also names Transform, although the scene data does not list it.
    const Case cases[] = {
        {"set Probe ConsoleProbe speed \"fast\"", "error: ConsoleProbe.speed: expected a number"},
        {"set Probe ConsoleProbe score 1.5", "error: ConsoleProbe.score: expected an integer"},
        {"set Probe ConsoleProbe offset [1, 2]", "error: ConsoleProbe.offset: expected [x, y, z]"},
        {"set Probe ConsoleProbe target \"Nowhere\"", "error: ConsoleProbe.target: no object at path 'Nowhere'"},
        {"set Probe ConsoleProbe entries [{\"lable\": 1}]", "error: ConsoleProbe.entries[0].lable: unknown field 'lable'"},
        {"set Probe ConsoleProbe speed", "error: missing JSON value"},
        {"set Probe ConsoleProbe nothing 1",
         "error: component ConsoleProbe has no field 'nothing' (fields: speed, precise, score, title, offset, weights, "
         "entries, target)"},
        {"set Probe Rigidbody mass 1", "error: Probe has no component Rigidbody (it has: ConsoleProbe, Transform)"},
        {"set Probe ConsoleProbe enabled 1", "error: ConsoleProbe.enabled: expected true or false"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.line), c.error) << c.line;
    // The part in parentheses is the JSON library's own message, so an update of that library may
    // change it. Column 3 is just past the two characters of "[1".
    EXPECT_EQ(run("set Probe ConsoleProbe speed [1"),
              "error: not valid JSON: [1 (parse error at line 1, column 3: "
              "syntax error while parsing array - unexpected end of input; "
              "expected ']')");
    // Several sets of speed have failed since it became 2.5, and none of them touched the value.
    EXPECT_EQ(probe->speed, 2.5f);
}

TEST_F(ConsoleTest, AFailedSetOfAListLeavesTheWholeOldList) {
    // 5 and 6 are valid and come before the bad item, so writing items straight into the live list
    // would already have spoiled it. The new list must be read completely before it replaces the
    // old one.
    EXPECT_EQ(run("set Probe ConsoleProbe weights [5, 6, \"x\"]"), "error: ConsoleProbe.weights[2]: expected a number");
    EXPECT_EQ(probe->weights, (std::vector<float>{1, 2}));
}

TEST_F(ConsoleTest, TransformPseudoComponent) {
    EXPECT_EQ(run("set Lamp Transform position [1, 2, 3]"), "ok");
    EXPECT_EQ(run("set Lamp Transform rotation [0, 90, 0]"), "ok");
    EXPECT_EQ(run("set Probe Transform localScale [2, 2, 2]"), "ok");
    world.find("Probe")->transform().setPosition(Vec3(10, 0, 0));
    world.find("Lamp")->setParent(world.find("Probe"), true);
    // The world pose stayed; the local one is now relative to the scaled parent.
    EXPECT_EQ(run("get Probe/Lamp Transform position"), "[1,2,3]");
    // Probe sits at x = 10 with scale 2, so the local position is ((1 - 10) / 2, 2 / 2, 3 / 2) =
    // (-4.5, 1, 1.5).
    EXPECT_EQ(run("get Probe/Lamp Transform localPosition"), "[-4.5,1,1.5]");
    std::string rot = run("get Probe/Lamp Transform rotation");
    Json r = Json::parse(rot);
    // The angle has been through a rotation and a change of parent, so it is compared with a
    // tolerance rather than as text.
    EXPECT_NEAR(r[1].get<double>(), 90, 1e-3) << rot;
    // Lamp is now a child, and the bare name no longer works as a path. The lookup fails before
    // the field name 'parent' is considered; the next command reaches that check.
    EXPECT_EQ(run("get Lamp Transform parent"), "error: no object at path 'Lamp'");
    EXPECT_EQ(run("get Probe Transform parent"),
              "error: Transform has no field 'parent' (fields: position, localPosition, rotation, localScale)");
    EXPECT_EQ(run("set Probe Transform position \"up\""), "error: Transform.position: expected [x, y, z]");
}

TEST_F(ConsoleTest, RotationReadsBackInTheSignedHalfTurn) {
    struct Case {
        const char* set;
        Vec3 want;
    };
    // Angles are brought into the range above -180 up to 180 by whole turns: 270 - 360 = -90, -190
    // + 360 = 170, 540 - 360 = 180 and 200 - 360 = -160. A half turn has to read 180, not -180.
    const Case cases[] = {
        {"[0, 270, 0]", {0, -90, 0}},          {"[0, -190, 0]", {0, 170, 0}},
        {"[0, 540, 0]", {0, 180, 0}},          {"[30, 0, 0]", {30, 0, 0}},
        {"[-30, 0, 0]", {-30, 0, 0}},          {"[0, 0, 350]", {0, 0, -10}},
        {"[10, -100, 200]", {10, -100, -160}}, {"[0, 0, 0]", {0, 0, 0}},
    };
    // The slack of 0.0001 lets a half turn pass when float rounding puts it a hair over 180 or at
    // -180.
    auto inRange = [](const Json& r) {
        for (int i = 0; i < 3; ++i)
            if (!(r[i].get<double>() > -180.0001 && r[i].get<double>() <= 180.0001)) return false;
        return true;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(std::string("set Lamp Transform rotation ") + c.set), "ok");
        std::string text = run("get Lamp Transform rotation");
        Json r = Json::parse(text);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i].get<double>(), c.want[i], 1e-3) << c.set << " -> " << text;
    }
    // A spin of many frames, as a power-up turns: every reading stays in range.
    SceneObject& lamp = *world.find("Lamp");
    lamp.transform().setEulerAngles(Vec3(0));
    for (int frame = 0; frame < 600; ++frame) {
        // Each frame multiplies onto the previous result, so rounding errors pile up over 600
        // steps as they would in a game.
        lamp.transform().setRotation(lamp.transform().rotation() * quatFromEuler(Vec3(0.7f, 7.3f, 3.1f)));
        // Frames 0, 37, 74 and so on to 592 are read, 17 samples that fall at unrelated points of
        // the spin.
        if (frame % 37 == 0) {
            std::string text = run("get Lamp Transform rotation");
            EXPECT_TRUE(inRange(Json::parse(text))) << "frame " << frame << ": " << text;
        }
    }
}

TEST_F(ConsoleTest, CallRunsOperationsAsAButtonWould) {
    EXPECT_EQ(run("call Probe ConsoleProbe Poke"), "ok");
    EXPECT_EQ(probe->pokes, 1);
    EXPECT_EQ(run("call Probe ConsoleProbe Rename \"Main Level\""), "ok");
    EXPECT_EQ(probe->lastName, "Main Level");
    EXPECT_EQ(run("call Probe ConsoleProbe Rename"), "ok");  // an optional argument, as on a button
    EXPECT_EQ(probe->lastName, "");

    EXPECT_EQ(run("call Probe ConsoleProbe Poke 1"), "error: ConsoleProbe.Poke takes no argument");
    EXPECT_EQ(run("call Probe ConsoleProbe Rename 7"), "error: ConsoleProbe.Rename argument: expected a string");
    EXPECT_EQ(run("call Probe ConsoleProbe Jump"),
              "error: component ConsoleProbe has no operation 'Jump' (operations: Poke, Rename, UseTarget)");
    // The call with a surplus argument was refused before Poke ran; otherwise the count would be
    // 2.
    EXPECT_EQ(probe->pokes, 1);

    // A missing reference ends the operation with a logged error; the game goes on.
    world.destroyImmediate(*world.find("Lamp"));
    // Drops whatever was logged so far, so that the log command below shows just the error of
    // UseTarget.
    log().takeNew();
    EXPECT_EQ(run("call Probe ConsoleProbe UseTarget"), "error: Probe (ConsoleProbe): UseTarget: missing reference 'target'");
    EXPECT_EQ(run("log"), "error: Probe (ConsoleProbe): UseTarget: missing reference 'target'");
    // The log command hands out new entries once; with nothing added since, it prints a dash.
    EXPECT_EQ(run("log"), "-");
    EXPECT_EQ(run("call Probe ConsoleProbe Poke"), "ok");
}

TEST_F(ConsoleTest, AHeldJoystickKeepsItsValuesAgainstOtherInput) {
    world.addService<RestingInput>(world);
    // 0.25 and -0.5 are exact in binary, so the float comparisons below need no tolerance.
    EXPECT_EQ(run("joystick Pad 0.25 -0.5"), "ok");
    Joystick* pad = world.find("Pad")->getComponent<Joystick>();
    loop.runFrames(5);
    EXPECT_EQ(pad->horizontal(), 0.25f);
    EXPECT_EQ(pad->vertical(), -0.5f);
    EXPECT_EQ(run("joystick Pad 0 0"), "ok");
    loop.runFrames(1);
    EXPECT_EQ(pad->vertical(), 0.0f);
    // A joystick destroyed while held is simply dropped.
    world.destroyImmediate(*world.find("Pad"));
    // This frame is the point of the check: the console held the stick a moment ago and must not
    // touch the destroyed component.
    loop.runFrames(1);
    EXPECT_EQ(run("joystick Pad 1 1"), "error: no object at path 'Pad'");
}

TEST_F(ConsoleTest, RunStopsAtQuitAndCountsFailures) {
    // The blank line and the comment print nothing, 'nonsense' is the one failure counted, and
    // quit answers ok before the last find is reached. find goes by tag here: Light gives Lamp.
    std::istringstream in("scene\nnonsense\n\n# comment\nfind Light\nquit\nfind Light\n");
    std::ostringstream out;
    EXPECT_EQ(console.run(in, out), 1);
    EXPECT_EQ(out.str(), "-\nerror: unknown command 'nonsense' (try 'help')\nLamp\nok\n");
}

TEST_F(ConsoleTest, OutputStaysOnOneLine) {
    world.find("Pad")->addComponent<Label>().setText("two\nlines");
    // The line break becomes a backslash and an n, so a script can rely on one output line per
    // command. Unlike get, text prints no quotes.
    EXPECT_EQ(run("text Pad"), "two\\nlines");
    log().takeNew();
    log().info("first");
    log().error("multi\nline");
    EXPECT_EQ(run("log"), "first | error: multi\\nline");
}

TEST_F(ConsoleTest, GameCodeAddsAndReplacesCommands) {
    int calls = 0;
    // The handler refers to the local variable calls, so it must not outlive this test. The second
    // registration under the same name replaces it.
    registerConsoleCommand("probe-count", "probe-count [N]", [&calls](Console& c, CommandArgs& a) {
        // Counting comes before the arguments are read, so the two calls that fail on their
        // arguments count as well, which makes three.
        ++calls;
        std::string n = a.word("number");
        a.end();
        return std::to_string(c.world().objectCount()) + " " + n;
    });
    EXPECT_EQ(run("probe-count 7"), "3 7");
    EXPECT_EQ(run("probe-count"), "error: missing number");
    EXPECT_EQ(run("probe-count 1 2"), "error: unexpected '2'");
    registerConsoleCommand("probe-count", "probe-count",
                           [](Console&, CommandArgs&) -> std::string { throw std::runtime_error("boom"); });
    // An ordinary exception from a handler becomes the error line of that command instead of
    // ending the process.
    EXPECT_EQ(run("probe-count"), "error: boom");
    EXPECT_EQ(calls, 3);
    EXPECT_NE(run("help").find("probe-count"), std::string::npos);
}

TEST_F(ConsoleTest, SchemaListsFieldsWithTheirJsonTypesAndOperations) {
    EXPECT_EQ(run("schema ConsoleProbe"),
              "fields: speed (number), precise (number), score (integer), title (string), offset ([x, y, z]), "
              "weights (array), entries (array), target (object path) | operations: Poke, Rename(string), UseTarget");
    // The blanks added at both ends let the name match as a whole word even if it is first or last
    // in the list.
    EXPECT_NE((" " + run("schema") + " ").find(" ConsoleProbe "), std::string::npos);
    EXPECT_EQ(run("schema Nope"), "error: unknown component type 'Nope'");
}

// --- the headless loop ---------------------------------------------------------------------------

struct SecondsCase {
    float dt;
    float timeScale;
    double seconds;
    std::uint64_t frames;
};

TEST(HeadlessLoop, SecondsRunsWholeFramesUntilTheTimeHasPassed) {
    // 0.7f is about 0.699999988, so three frames give 2.099999964. A strict comparison with 2.1
    // would run a fourth frame, hence the loop needs a small tolerance.
    const SecondsCase cases[] = {
        {1.0f / 60, 1, 1, 60},      // 60 float frames come to 1.00000005 s
        {0.7f, 1, 2.1, 3},          // 3 x 0.7f falls a hair short of 2.1: still 3 frames
        {0.25f, 1, 0.3, 2},         // a partial frame rounds up
        {1.0f / 60, 0.5f, 1, 120},  // half speed: twice the frames
        {1.0f / 60, 0, 0.5, 30},    // paused: frames of zero game time, by frame time
        {0.1f, 1, 0, 0},
    };
    for (const SecondsCase& c : cases) {
        World w;
        HeadlessLoop loop(w, HeadlessOptions{c.dt, 1});
        w.time().timeScale = c.timeScale;
        loop.runSeconds(c.seconds);
        EXPECT_EQ(loop.framesRun(), c.frames) << "dt " << c.dt << " scale " << c.timeScale << " s " << c.seconds;
        EXPECT_EQ(w.time().frameCount, c.frames);
        // If no frame ran, the frame time has never been set and is still 0.
        EXPECT_FLOAT_EQ(w.time().unscaledDeltaTime, c.frames ? c.dt : 0.0f);
    }
}

// Pauses the game after a number of frames, as a pause button would.
class PauseAfter : public Component {
public:
    // Set this above 0 before the first frame: it is decremented before the test, so a start at 0
    // goes to -1 and misses the pause.
    int frames = 0;
    void onUpdate() override {
        if (--frames == 0) world().time().timeScale = 0;
    }
};

TEST(HeadlessLoop, APauseOnTheWayCountsTheRestAsFrameTime) {
    World w;
    HeadlessLoop loop(w, HeadlessOptions{0.1f, 1});
    w.create("Pauser").addComponent<PauseAfter>().frames = 4;
    loop.runSeconds(1);
    // Four frames of game time, then six paused frames make up the second.
    EXPECT_EQ(loop.framesRun(), 10u);
    // The pause comes in the fourth update, when that frame's 0.1 s is already counted. The six
    // frames after it add nothing to game time.
    EXPECT_NEAR(w.time().time, 0.4, 1e-6);
}

TEST(HeadlessLoop, StopsWhenTheGameQuitsAndSeedsTheRandomGenerator) {
    World w;
    HeadlessLoop loop(w, HeadlessOptions{1.0f / 60, 42});
    std::uint32_t first = random().nextU32();
    // Built just for its side effect: constructing a loop seeds the shared random generator, so
    // the same seed gives the same first number again.
    HeadlessLoop again(w, HeadlessOptions{1.0f / 60, 42});
    EXPECT_EQ(random().nextU32(), first);

    struct Quitter : Component {
        void onUpdate() override {
            // frameCount already includes the running frame during an update, so this quits in the
            // third frame, which is still finished and counted.
            if (world().time().frameCount == 3) world().quit();
        }
    };
    w.create("Q").addComponent<Quitter>();
    loop.runFrames(100);
    EXPECT_EQ(loop.framesRun(), 3u);
    // Once the game has quit, a further run returns without a frame, so the count stays at 3.
    loop.runSeconds(10);
    EXPECT_EQ(loop.framesRun(), 3u);
}

}  // namespace
}  // namespace glom
