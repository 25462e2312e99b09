/*
 * Registers EventLog under a string name and defines its static sink.
 */
#include "engine/core/schema_json.h"
#include "tests/engine/physics/physics_fixture.h"

namespace glom::test {
// Shared by all instances, unlike out, which is set per component.
std::vector<std::string>* EventLog::sink = nullptr;
static const TypeRegistration<EventLog> eventLogReg("TestEventLog", [](auto&) {});
}  // namespace glom::test
