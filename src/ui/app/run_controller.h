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

// What one run is asked to do, checked and clamped by the window before it starts.
struct RunInputs {
    std::string api_key;
    std::filesystem::path folder;
    int total = 1;
    int batch = 1;
    std::string base_url;
    Timings timings;
    std::string model = std::string(DEFAULT_MODEL);
    ConversionChoice conversions;
};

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
    void progress(int done, int total);
    void lines(const QStringList& lines);
    // Stop was asked for while a run was going; it ends after its current task.
    void stopping();
    // The run waits for the service to be reachable again (true), or no longer (false).
    void waiting_for_network(bool waiting);
    // The run's estimate of the time left, after a batch.
    void time_left(int minutes);
    // Songs saved of those asked for, and whether any song or version is still missing;
    // just before `finished`.
    void outcome(int saved, int total, bool songs_missing);
    // Why the run ended, and the songs sent and paid for whose files are still to come
    // (they are downloaded at the next start); just before `finished`.
    void ended(morvesk::RunEnd end, int songs_left_pending);
    // The status the run ended with: "Proceso finalizado" or "Proceso detenido".
    void finished(const QString& status);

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
