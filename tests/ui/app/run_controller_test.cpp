// The run controller on its own, without a window: what it signals for the worker's items.

#include <chrono>
#include <memory>
#include <utility>
#include <variant>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include "ui/app/run_controller.h"

using namespace morvesk;
using namespace morvesk::ui;

namespace {

// Every signal the controller gives, one readable line each.
struct Listener {
    explicit Listener(RunController& controller)
    {
        QObject::connect(&controller, &RunController::lines, [this](const QStringList& lines) {
            heard.append("lines: " + lines.join(" | "));
        });
        QObject::connect(&controller, &RunController::told, [this](const RunEvent& event) {
            if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
                heard.append(QStringLiteral("progress: %1/%2").arg(progress->done).arg(progress->total));
            } else if (const auto* wait = std::get_if<NetworkWaitEvent>(&event)) {
                heard.append(wait->waiting ? "waiting: true" : "waiting: false");
            } else if (const auto* left = std::get_if<TimeLeftEvent>(&event)) {
                heard.append(QStringLiteral("time left: %1").arg(left->minutes));
            } else {
                heard.append("told a line");  // lines come as `lines`, never one by one
            }
        });
        QObject::connect(&controller, &RunController::finished, [this](const DoneEvent& done) {
            heard.append(QStringLiteral("outcome: %1/%2%3")
                             .arg(done.saved)
                             .arg(done.requested)
                             .arg(done.songs_missing ? " missing" : ""));
            heard.append("finished: " + QString::fromStdString(done.status));
        });
    }
    QStringList heard;
};

}  // namespace

class RunControllerTest : public QObject {
    Q_OBJECT

private slots:
    // Lines keep their place before the item after them, and lines of one tick come as one.
    void items_in_order()
    {
        RunController controller;
        Listener listener(controller);
        EventQueue& events = *controller.events();
        events.put(LogEvent{"uno"});
        events.put(LogEvent{"dos"});
        events.put(ProgressEvent{1, 3});
        events.put(NetworkWaitEvent{true});
        events.put(LogEvent{"tres"});
        events.put(NetworkWaitEvent{false});
        events.put(TimeLeftEvent{65});
        events.put(DoneEvent{"Proceso finalizado", 2, 3, true});
        events.put(LogEvent{"cuatro"});
        controller.pump();
        const QStringList expected{"lines: uno | dos", "progress: 1/3", "waiting: true", "lines: tres",
                                   "waiting: false", "time left: 65", "outcome: 2/3 missing",
                                   "finished: Proceso finalizado", "lines: cuatro"};
        QCOMPARE(listener.heard, expected);
        controller.pump();
        QCOMPARE(listener.heard.size(), expected.size());  // nothing new, nothing signalled
    }

    // What the worker's observer is told reaches the window as the same facts, in order.
    void observer_facts_reach_the_window()
    {
        RunController controller;
        Listener listener(controller);
        const std::shared_ptr<EventQueue> events = controller.events();
        const RunObserver observer = RunObserver::telling([events](RunEvent event) { events->put(std::move(event)); });
        observer.progress(0, 4);
        observer.log("Enviada: Luz");
        observer.network_wait(true);
        observer.network_wait(false);
        observer.time_left(std::chrono::minutes(125));
        observer.log("Lote 2: enviando 2 canciones.");
        observer.progress(3, 4);
        controller.pump();
        QCOMPARE(listener.heard, (QStringList{"progress: 0/4", "lines: Enviada: Luz", "waiting: true",
                                              "waiting: false", "time left: 125",
                                              "lines: Lote 2: enviando 2 canciones.", "progress: 3/4"}));
    }

    void pending_songs_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << 0 << QStringList{};
        QTest::newRow("two") << 2
                             << QStringList{"lines: Hay 2 canciones pendientes de una ejecución "
                                            "anterior; se descargarán al pulsar «Empezar»."};
    }

    // Named with the button the layout gives; nothing said when there are none.
    void pending_songs()
    {
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        QTemporaryDir home;  // an empty journal: its own count is none
        RunController controller;
        Listener listener(controller);
        controller.open(home.filePath(QStringLiteral("pendientes.jsonl")).toStdString(),
                        QStringLiteral("Empezar"));
        controller.events()->put(PendingCountEvent{static_cast<std::size_t>(count)});
        controller.pump();
        QCOMPARE(listener.heard, expected);
    }
};

QTEST_GUILESS_MAIN(RunControllerTest)
#include "run_controller_test.moc"
