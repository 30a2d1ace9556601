#include "NetworkModule.h"

// Programs linked with the network inside (the tests) use it without opening the module.
namespace {
const bool provided = (Network::provideBuiltIn(NetworkModule::module()), true);
} // namespace
