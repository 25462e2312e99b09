#pragma once
// Preconditions that only a programming error can break (a component used before it is on an
// object, an object parented into another world, a type registered twice). They are not for
// bad data: a broken scene file or a damaged store keeps its clear error and the game goes on.
//
//   GLOM_EXPECTS(parent == nullptr || &parent->world() == &world(), "parent in another world");
//
// A broken one calls the contract handler; the default one logs the condition and where it is
// and aborts. A handler that returns does not resume the caller: the program aborts then too.
// Tests install a handler that throws to see the violation without dying.

namespace glom {

struct ContractViolation {
    const char* condition;
    const char* message;
    const char* file;
    int line;
};

using ContractHandler = void (*)(const ContractViolation&);

// Installs `handler` (nullptr: the default) and returns the one it replaces.
ContractHandler setContractHandler(ContractHandler handler);

[[noreturn]] void contractViolated(const char* condition, const char* message, const char* file, int line);

}  // namespace glom

#define GLOM_EXPECTS(condition, message) \
    ((condition) ? static_cast<void>(0) : ::glom::contractViolated(#condition, message, __FILE__, __LINE__))
