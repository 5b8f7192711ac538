#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "private_bus.h"

namespace morvesk::desktop::test {

// Private daemons stand in for the system's and the session's buses for the whole
// process: Qt connects to each once and keeps the connection.
class BusEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

PrivateBus& system_bus();
PrivateBus& session_bus();

// The body of a test program's main, once its Qt application exists.
int run_tests(int& argc, char** argv);

}  // namespace morvesk::desktop::test
