#include "ui/app/run_controller.h"

#include <utility>
#include <variant>

#include "ui/app/worker.h"

namespace morvesk::ui {

namespace {

constexpr int PUMP_INTERVAL_MS = 100;

}  // namespace

RunController::RunController(QObject* parent) : QObject(parent)
{
    connect(&pump_, &QTimer::timeout, this, &RunController::pump);
}

RunController::~RunController()
{
    pump_.stop();
    if (!worker_.joinable()) {
        return;
    }
    if (running()) {
        // The window only goes away when the program ends, and the program ends the
        // process right after its event loop; waiting here would hold the closing window
        // for up to a whole download. The thread owns copies and shared handles only,
        // so it may outlive this object. The flag lets it stop at its next look.
        stop_->set();
        worker_.detach();
    } else {
        worker_.join();
    }
}

void RunController::open(std::filesystem::path journal_file, QString start_button)
{
    journal_file_ = std::move(journal_file);
    start_button_ = std::move(start_button);
    // Counted off the UI thread: a large journal takes seconds to read.
    pending_counter_ = std::make_unique<PendingCounter>(journal_file_, events_);
    pump_.start(PUMP_INTERVAL_MS);
}

bool RunController::running() const
{
    return worker_.joinable() && worker_alive_ && worker_alive_->load();
}

void RunController::start(RunInputs inputs)
{
    if (running()) {
        return;
    }
    stop_->clear();
    emit started(inputs.total);

    if (worker_.joinable()) {
        worker_.join();  // finished: its "done" item has been handled
    }
    worker_alive_ = std::make_shared<std::atomic<bool>>(true);
    WorkerJob job{std::move(inputs), events_, stop_, worker_alive_, journal_file_};
    worker_ = std::thread([job = std::move(job)] { run_job(job); });
}

void RunController::stop()
{
    stop_->set();
    if (running()) emit stopping();
}

void RunController::announce_pending_songs(std::size_t pending)
{
    // A run started meanwhile has taken these songs already.
    if (pending > 0 && !worker_.joinable()) {
        emit lines({QStringLiteral("Hay %1 canciones pendientes de una ejecución anterior; se "
                                   "descargarán al pulsar «%2».")
                        .arg(pending)
                        .arg(start_button_)});
    }
}

void RunController::pump()
{
    QStringList pending_lines;
    const auto flush = [this, &pending_lines] {
        if (!pending_lines.isEmpty())
            emit lines(std::exchange(pending_lines, {}));
    };
    for (const Event& event : events_->take_all()) {
        const auto* fact = std::get_if<RunEvent>(&event);
        if (const auto* log = fact ? std::get_if<LogEvent>(fact) : nullptr) {
            pending_lines.append(QString::fromStdString(log->line));
            continue;
        }
        // Lines keep their place before the item that follows them.
        flush();
        if (fact) {
            emit told(*fact);
        } else if (const auto* done = std::get_if<DoneEvent>(&event)) {
            emit finished(*done);
        } else if (const auto* pending = std::get_if<PendingCountEvent>(&event)) {
            announce_pending_songs(pending->count);
        }
    }
    flush();
}

}  // namespace morvesk::ui
