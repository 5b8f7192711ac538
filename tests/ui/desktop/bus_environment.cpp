/*
 * Runs a test program against two private bus daemons, whose addresses are put in the environment
 * variables Qt reads. run_tests registers the environment, and GoogleTest then calls SetUp before
 * the first test and TearDown after the last.
 */
#include "bus_environment.h"


namespace morvesk::desktop::test {
namespace {

std::unique_ptr<PrivateBus> system_daemon;
std::unique_ptr<PrivateBus> session_daemon;

}  // namespace

void BusEnvironment::SetUp()
{
    system_daemon = std::make_unique<PrivateBus>();
    session_daemon = std::make_unique<PrivateBus>();
    ASSERT_FALSE(system_daemon->address().isEmpty());
    ASSERT_FALSE(session_daemon->address().isEmpty());
    // Before anything in the process asks Qt for either bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system_daemon->address().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", session_daemon->address().toUtf8());
}

void BusEnvironment::TearDown()
{
    system_daemon.reset();
    session_daemon.reset();
}

// Valid only between SetUp and TearDown; outside them the pointer is null.
PrivateBus& system_bus()
{
    return *system_daemon;
}

PrivateBus& session_bus()
{
    return *session_daemon;
}

int run_tests(int& argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest takes ownership and deletes the environment itself.
    testing::AddGlobalTestEnvironment(new BusEnvironment);
    return RUN_ALL_TESTS();
}

}  // namespace morvesk::desktop::test

