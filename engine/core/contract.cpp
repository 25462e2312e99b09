#include "engine/core/contract.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace glom {

namespace {
// Straight to standard error: the process ends here, and the in-memory log may not be echoing.
void logAndAbort(const ContractViolation& v) {
    std::fprintf(stderr, "error: contract broken at %s:%d: %s (%s)\n", v.file, v.line, v.message, v.condition);
    std::fflush(stderr);
    std::abort();
}

std::atomic<ContractHandler> gHandler{&logAndAbort};
}  // namespace

ContractHandler setContractHandler(ContractHandler handler) { return gHandler.exchange(handler ? handler : &logAndAbort); }

void contractViolated(const char* condition, const char* message, const char* file, int line) {
    gHandler.load()(ContractViolation{condition, message, file, line});
    std::abort();
}

}  // namespace glom
