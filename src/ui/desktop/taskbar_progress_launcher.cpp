// The launcher progress docks read (Unity's LauncherEntry), a signal on the session bus.
#include "ui/desktop/taskbar_progress.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <utility>

#include "ui/desktop/desktop_entry.h"
#include "ui/desktop/session_bus_courier.h"

namespace morvesk::desktop {
namespace {

class LauncherEntry final : public TaskbarProgress {
public:
    void show(TaskbarState state, double ratio) override
    {
        const bool visible = state == TaskbarState::running || state == TaskbarState::paused;
        QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/io/github/morvesk/MusicGenerator/launcher"),
                                                         QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                         QStringLiteral("Update"));
        // The entry keeps its last value: every property is sent each time.
        update << QStringLiteral("application://%1.desktop").arg(DESKTOP_ENTRY)
               << QVariantMap{{QStringLiteral("progress"), visible ? qBound(0.0, ratio, 1.0) : 0.0},
                              {QStringLiteral("progress-visible"), visible},
                              {QStringLiteral("urgent"), state == TaskbarState::failed}};
        send_on_session_bus(std::move(update));
    }
};

}  // namespace

std::unique_ptr<TaskbarProgress> make_taskbar_progress(WId)
{
    return std::make_unique<LauncherEntry>();
}

}  // namespace morvesk::desktop
