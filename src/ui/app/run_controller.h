#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "engine/run/event_queue.h"
#include "engine/run/run_summary.h"
#include "engine/run/stop_flag.h"
#include "engine/service/api_config.h"
#include "engine/service/timings.h"
#include "ui/app/worker.h"
#include "ui/app/pending_count.h"

namespace morvesk::ui {

// The run without its window: the worker thread, the stop flag and the queue the worker
// hands its items over through. Whatever shows a run (either layout, the desktop services)
// listens to its signals, which all come on the UI thread.
class RunController : public QObject {
    Q_OBJECT
public:
    explicit RunController(QObject* parent = nullptr);
    // A run still going is left to finish on its own (see the definition).
    ~RunController() override;
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // Counts the songs earlier runs left in the journal and starts handing over items.
    // `start_button` is the name of the layout's Start button, for the message about them.
    void open(std::filesystem::path journal_file, QString start_button);

    // Does nothing while a run is going.
    void start(RunInputs inputs);
    // The run ends after its current task.
    void stop();
    bool running() const;

    // Hands over what the worker has put since the last call; a timer calls it.
    void pump();
    const std::shared_ptr<EventQueue>& events() const { return events_; }

signals:
    void started(int total);
    // Stop was asked for while a run was going; it ends after its current task.
    void stopping();
    // The log's lines, those of one tick together.
    void lines(const QStringList& lines);
    // Each of the run's other facts (progress, the wait for the service, the time left),
    // in its place among the lines.
    void told(const morvesk::RunEvent& event);
    // The end of the job: its status ("Proceso finalizado" or "Proceso detenido"), the
    // songs saved of those asked for, whether any song or version is still missing, why
    // it ended and the songs sent and paid for whose files are still to come (they are
    // downloaded at the next start).
    void finished(const morvesk::DoneEvent& done);

private:
    void announce_pending_songs(std::size_t pending);

    std::shared_ptr<EventQueue> events_ = std::make_shared<EventQueue>();
    std::shared_ptr<StopFlag> stop_ = std::make_shared<StopFlag>();
    std::filesystem::path journal_file_;
    QString start_button_;
    std::unique_ptr<PendingCounter> pending_counter_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> worker_alive_;
    QTimer pump_;
};

}  // namespace morvesk::ui
