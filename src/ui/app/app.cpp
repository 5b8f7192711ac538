#include "ui/app/app.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTime>

#include "engine/service/api_config.h"
#include "engine/service/api_key.h"
#include "engine/run/counts.h"
#include "engine/storage/output_probe.h"
#include "engine/storage/path_text.h"
#include "engine/storage/system_error_text.h"
#include "state/assets.h"
#include "state/credentials.h"
#include "state/settings.h"
#include "ui/app/log_follow.h"
#include "ui/app/progress_canvas.h"
#include "ui/app/screen_fit.h"
#include "ui/app/widget_style.h"
#include "ui/app/window_icon.h"
#include "ui/app/worker.h"

namespace morvesk::ui {

namespace {

constexpr int PUMP_INTERVAL_MS = 100;
constexpr char STARTED_BG[] = "#4b2874";

QString text_from_path(const std::filesystem::path& path)
{
    return QString::fromStdString(utf8_from_path(path));
}

QString qt_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<long long> count_in(const TextVar& variable)
{
    // Qt also trims Unicode spaces (no-break space) that a paste may bring.
    return parse_count(variable.get().trimmed().toStdString());
}

long long shown_count(const TextVar& variable)
{
    return std::max(count_in(variable).value_or(0), 0LL);
}

// The form the settings keep: native separators, no trailing separator, "." for
// the working folder.
QString normalised_folder(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    return QDir::toNativeSeparators(clean.isEmpty() ? QStringLiteral(".") : clean);
}

QString initial_output()
{
    const nlohmann::json settings = state::load_settings();
    if (const auto it = settings.find("output"); it != settings.end() && it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return text_from_path(state::default_output_folder());
}

}  // namespace

App::App(QWidget* root, AppConfig config)
    : root(root), output(initial_output()), config_(std::move(config))
{
    root->setWindowTitle(QStringLiteral("Morvesk Music Generator v%1").arg(APP_VERSION));
    root->resize(1280, 820);
    root->setMinimumSize(1040, 700);
    set_background(root, QColor(PALETTE.bg));

    // The window shows at once; the key fills in when the store answers, unless the user
    // has typed one meanwhile.
    state::load_api_key_async(
        this,
        [this](const std::string& key) {
            if (api_key.get().isEmpty() && !key.empty())
                api_key.set(QString::fromStdString(key));
        },
        config_.store_wait);

    const std::filesystem::path icon_file = config_.icon_file.empty()
                                                ? state::asset_path("morvesk-logo-ui.png")
                                                : config_.icon_file;
    if (logo_image.load(text_from_path(icon_file)))
        set_window_icon(*root, logo_image);
}

App::~App()
{
    pump_.stop();
    if (!worker_.joinable()) {
        return;
    }
    if (worker_running()) {
        // The window only goes away when the program ends, and the program ends the
        // process right after its event loop; waiting here would hold the closing window
        // for up to a whole download. The thread owns copies and shared handles only,
        // so it may outlive this object. The flag lets it stop at its next look.
        stop_event->set();
        worker_.detach();
    } else {
        worker_.join();
    }
}

void App::setup()
{
    build_ui();
    // After build_ui: the layout sets the size it wants.
    fit_to_screen(*root);
    keep_newest_line_in_view(*log_widget);
    connect(&total, &TextVar::changed, this, [this] { refresh_requested_stats(); });
    connect(&batch, &TextVar::changed, this, [this] { refresh_requested_stats(); });
    refresh_requested_stats();
    if (const auto line = state::ignored_appdata_line())
        write_log(QString::fromStdString(*line));
    // Counted off the UI thread: a large journal takes seconds to read.
    pending_counter_ = std::make_unique<PendingCounter>(state::journal_file(), events);
    connect(&pump_, &QTimer::timeout, this, &App::process_events);
    pump_.start(PUMP_INTERVAL_MS);
}

void App::announce_pending_songs(std::size_t pending)
{
    // A run started meanwhile has taken these songs already.
    if (pending > 0 && !worker_.joinable()) {
        // The button as it reads in this layout, without its symbol.
        const QString button = start->text().section(QChar(' '), 1).trimmed();
        write_log(QStringLiteral("Hay %1 canciones pendientes de una ejecución anterior; se "
                                 "descargarán al pulsar %2.")
                      .arg(pending)
                      .arg(button));
    }
}

bool App::worker_running() const
{
    return worker_.joinable() && worker_alive_ && worker_alive_->load();
}

void App::refresh_requested_stats()
{
    const QString requested = QString::number(shown_count(total));
    stat_total.set(requested);
    stat_pending.set(requested);
    stat_batch.set(QString::number(shown_count(batch)));
    sidebar_count.set(QStringLiteral("0 / %1").arg(requested));
}

void App::draw_progress(int done, int total_songs)
{
    const int divisor = std::max(total_songs, 1);
    // More songs reported than asked still read 100 % and fill the bar, no more.
    const double ratio = std::clamp(static_cast<double>(done) / divisor, 0.0, 1.0);
    // Integer arithmetic: 29 of 100 is 29 %, where the floating product gives 28.99….
    const long long percent = std::clamp(static_cast<long long>(done) * 100 / divisor, 0LL, 100LL);
    live_percent.set(QStringLiteral("%1%").arg(percent));
    sidebar_percent.set(QStringLiteral("%1%").arg(percent));
    sidebar_count.set(QStringLiteral("%1 / %2").arg(done).arg(total_songs));
    stat_total.set(QString::number(total_songs));
    stat_completed.set(QString::number(done));
    stat_pending.set(QString::number(std::max(total_songs - done, 0)));
    for (QWidget* widget : {bar, sidebar_bar}) {
        if (auto* canvas = qobject_cast<ProgressCanvas*>(widget)) {
            canvas->set_ratio(ratio);
        }
    }
}

void App::select_folder()
{
    const QString chosen = config_.dialogs->choose_folder(root, output.get());
    if (!chosen.isEmpty()) {
        output.set(QDir::toNativeSeparators(chosen));  // Qt answers with '/' on Windows too
    }
}

void App::write_log(const QString& text)
{
    write_log_lines({text});
}

void App::write_log_lines(const QStringList& lines)
{
    if (lines.isEmpty()) {
        return;
    }
    const QString stamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                          QStringLiteral("  ");
    // One append for the whole backlog: the view lays out a single edit, not one per line.
    log_widget->appendPlainText(stamp + lines.join(QChar('\n') + stamp));
    QScrollBar* scroll = log_widget->verticalScrollBar();
    scroll->setValue(scroll->maximum());
}

void App::process_events()
{
    QStringList pending_lines;
    for (Event& event : events->take_all()) {
        std::visit(
            [this, &pending_lines](auto& item) {
                using Item = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<Item, LogEvent>) {
                    pending_lines.append(QString::fromStdString(item.line));
                    return;
                }
                write_log_lines(std::exchange(pending_lines, {}));
                if constexpr (std::is_same_v<Item, ProgressEvent>) {
                    status.set(QStringLiteral("%1 de %2 canciones completadas")
                                   .arg(item.done)
                                   .arg(item.total));
                    draw_progress(item.done, item.total);
                } else if constexpr (std::is_same_v<Item, DoneEvent>) {
                    start->config(true, PALETTE.accent);
                    stop->config(false, PALETTE.danger_soft);
                    status.set(QString::fromStdString(item.status));
                } else if constexpr (std::is_same_v<Item, PendingCountEvent>) {
                    announce_pending_songs(item.count);
                }
            },
            event);
    }
    write_log_lines(pending_lines);
}

void App::start_generation()
{
    if (worker_running()) {
        return;
    }
    const QString key = api_key.get().trimmed();
    if (key.isEmpty()) {
        config_.dialogs->show_error(root, QStringLiteral("Falta la API Key"),
                                    QStringLiteral("Introduce tu API Key de Suno."));
        return;
    }
    if (!api_key_is_valid(key.toStdString())) {
        config_.dialogs->show_error(root, qt_text(INVALID_KEY_TITLE), qt_text(INVALID_KEY_MESSAGE));
        return;
    }
    const std::optional<long long> requested = count_in(total);
    const std::optional<long long> per_batch = count_in(batch);
    if (!requested || !per_batch) {
        config_.dialogs->show_error(root, QStringLiteral("Cantidad inválida"),
                                    QStringLiteral("Total y lote deben ser números."));
        return;
    }
    const int songs = clamp_count(*requested, MAX_TOTAL);
    const int batch_size = clamp_count(*per_batch, MAX_BATCH);

    // A refused address stops here, before anything is created or sent.
    BaseUrlChoice service{config_.base_url, {}};
    if (service.url.empty())
        service = choose_api_base_url();
    if (!service.error.empty()) {
        config_.dialogs->show_error(root, QStringLiteral("Dirección del servicio no válida"),
                                    QString::fromStdString(service.error));
        return;
    }

    const QString folder_text = normalised_folder(output.get().trimmed());
    const std::filesystem::path folder = path_from_utf8(folder_text.toStdString());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        write_log(QStringLiteral("No se pudo crear la carpeta de destino: %1")
                      .arg(QString::fromStdString(system_error_text(error))));
        return;
    }
    // Found out now, before any song is paid for that could never be saved.
    if (const auto failure = probe_output_folder(folder)) {
        config_.dialogs->show_error(root, QStringLiteral("Carpeta de destino"),
                                    QStringLiteral("No se puede escribir en la carpeta de destino: %1")
                                        .arg(QString::fromStdString(*failure)));
        return;
    }

    // In the background: the run does not wait for the store, and a failure is told when
    // it happens.
    state::save_api_key_async(
        key.toStdString(), this,
        [this](bool saved) {
            if (!saved && !std::exchange(key_store_warned_, true)) {
                write_log(QStringLiteral("No se pudo guardar la API Key en el almacén de "
                                         "credenciales; se usará solo en esta sesión."));
            }
        },
        config_.store_wait);
    if (const auto failure = state::save_settings({{"output", folder_text.toStdString()}})) {
        write_log(QStringLiteral("No se pudo guardar la configuración: %1")
                      .arg(QString::fromStdString(*failure)));
        return;
    }

    stop_event->clear();
    start->config(false, STARTED_BG);
    stop->config(true, PALETTE.danger_soft);
    draw_progress(0, songs);

    if (worker_.joinable()) {
        worker_.join();  // finished: its "done" item has been handled
    }
    worker_alive_ = std::make_shared<std::atomic<bool>>(true);
    WorkerJob job{key.toStdString(), folder,        songs,           batch_size,
                  events,            stop_event,    config_.timings, service.url,
                  worker_alive_,     state::journal_file()};
    worker_ = std::thread([job = std::move(job)] { run_job(job); });
}

void App::stop_generation()
{
    stop_event->set();
    status.set(QStringLiteral("Deteniendo después de la tarea actual…"));
    stop->config(false, PALETTE.danger_soft);
}

}  // namespace morvesk::ui
