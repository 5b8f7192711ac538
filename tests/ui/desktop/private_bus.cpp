/*
 * Writes the configuration to a temporary file, starts dbus-daemon on it and keeps the first line
 * it prints as the bus address. Each step that fails ends the constructor early with the address
 * still empty.
 */
#include "private_bus.h"


namespace morvesk::desktop::test {

namespace {

// No service folders: a name is there only when a test owns it.
constexpr char CONFIG[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateBus::PrivateBus()
{
    if (!config_.open() || config_.write(CONFIG) < 0 || !config_.flush()) return;
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config_.fileName(),
                                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10'000)) return;
    // Waits for a whole line, as one read may bring part of the address. A daemon that exits or
    // stays silent for ten seconds ends the loop.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10'000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    daemon_.kill();
    daemon_.waitForFinished(10'000);
}

}  // namespace morvesk::desktop::test
