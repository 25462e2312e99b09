// Preconditions that only a programming error breaks: the default handler names the broken
// condition and its place and ends the program; a handler of the program's own sees it first.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/core/contract.h"
#include "engine/core/object.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

// Joins the violation's message, condition and place into one string that the exception owns, in
// the form "message | condition | file:line", so a test can search what() for each part after the
// handler's argument is gone.
struct Violated : std::runtime_error {
    explicit Violated(const ContractViolation& v)
        : std::runtime_error(std::string(v.message) + " | " + v.condition + " | " + v.file + ":" + std::to_string(v.line)) {}
};

// Installs a throwing handler for the scope of one test, and puts the previous one back.
struct ThrowingHandler {
    // Installing happens in this initializer, because setContractHandler returns the handler it
    // replaces; the destructor needs that one to undo the change even when a test leaves early.
    ContractHandler previous = setContractHandler([](const ContractViolation& v) { throw Violated(v); });
    ~ThrowingHandler() { setContractHandler(previous); }
};

struct Plain : Component {};

TEST(ContractDeathTest, TheDefaultHandlerNamesTheConditionAndEnds) {
    // The threadsafe style runs the test binary again for each death statement instead of only
    // forking, so threads already running in the parent cannot upset the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        // A plain function pointer is enough since the lambdas capture nothing; each one runs only
        // in the child process, so what it breaks never reaches the parent.
        void (*breakIt)();
        const char* expected;
    } cases[] = {
        {"a component off any object",
         [] {
             Plain p;
             p.object();
         },
         "the component is not on an object \\(object_\\)"},
        {"parenting across worlds",
         [] {
             World a, b;
             a.create("Child").setParent(&b.create("Parent"));
         },
         "parented into another world"},
        {"creating under a parent of another world",
         [] {
             World a, b;
             a.create("Child", &b.create("Parent"));
         },
         "created under a parent in another world"},
        {"destroying through another world",
         [] {
             World a, b;
             b.destroy(a.create("Object"));
         },
         "destroyed by the world it belongs to"},
        {"a type name registered twice",
         [] {
             // Static locals are initialised when the lambda runs, so the name is taken in the
             // child only; the second line then meets it already registered.
             static const TypeRegistration<Plain> first("ContractTwice", [](auto&) {});
             static const TypeRegistration<Plain> second("ContractTwice", [](auto&) {});
         },
         "two component types registered under one name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected text is part of a regular expression, which is why the parentheses in the
        // first case are escaped. The place is matched as a path without blanks, then a line
        // number.
        EXPECT_DEATH(c.breakIt(), std::string("error: contract broken at [^ ]+:[0-9]+: .*") + c.expected);
    }
}

TEST(Contract, AHandlerSeesTheViolationAndTheCallerDoesNotGoOn) {
    ThrowingHandler handler;
    World a, b;
    SceneObject& child = a.create("Child");
    SceneObject& other = b.create("Parent");
    try {
        child.setParent(&other);
        FAIL() << "setParent went on after a broken precondition";
    } catch (const Violated& v) {
        std::string what = v.what();
        EXPECT_NE(what.find("parented into another world"), std::string::npos) << what;
        // The condition is compared as it is spelled in the checked code, so rewording that check
        // means changing this text too.
        EXPECT_NE(what.find("&parent->world_ == &world_"), std::string::npos) << what;
        EXPECT_NE(what.find("object.cpp:"), std::string::npos) << what;
    }
    // The check has to come before any link is changed: throwing out of setParent must leave both
    // hierarchies as they were.
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_TRUE(other.children().empty()) << "neither world's hierarchy changed";
}

TEST(ContractDeathTest, AHandlerThatReturnsStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler is installed inside the death statement, hence in the child, and needs no
    // putting back.
    EXPECT_DEATH(
        {
            setContractHandler([](const ContractViolation&) {});
            Plain p;
            p.object();
        },
        "");
}

TEST(Contract, BadDataKeepsItsClearErrorInsteadOfAContract) {
    // A broken scene file is data, not a programming error: refused with an error, no contract.
    ThrowingHandler handler;
    World w;
    w.addSceneFolder(GLOM_TEST_DATA "/scenes");
    std::string error;
    // Had loading broken a contract, the installed handler would throw Violated out of this call
    // and fail the test.
    EXPECT_FALSE(w.loadScene("ConsoleBroken", &error));
    EXPECT_NE(error.find("ConsoleBroken.json"), std::string::npos) << error;
}

}  // namespace
}  // namespace glom
