#include "ui/app/app.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>
#include <variant>

#include <QDesktopServices>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTime>
#include <QUrl>

#include "engine/run/counts.h"
#include "engine/run/run_setup.h"
#include "engine/run/time_left.h"
#include "engine/storage/path_text.h"
#include "state/assets.h"
#include "state/credentials.h"
#include "state/settings.h"
#include "ui/app/accessible_progress.h"
#include "ui/app/after_first_frame.h"
#include "ui/app/desktop_feedback.h"
#include "ui/app/end_notice.h"
#include "ui/app/log_follow.h"
#include "ui/app/progress_canvas.h"
#include "ui/app/progress_texts.h"
#include "ui/app/screen_fit.h"
#include "ui/app/widget_style.h"
#include "ui/app/window_icon.h"

namespace morvesk::ui {

namespace {

constexpr char STARTED_BG[] = "#4b2874";
const QString STOPPING_STATUS = QStringLiteral("Deteniendo después de la tarea actual…");
const QString WAITING_STATUS = QStringLiteral("Esperando conexión con el servicio…");

QString text_from_path(const std::filesystem::path& path)
{
    return QString::fromStdString(utf8_from_path(path));
}

QString qt_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Passes on the empty result when the text holds no count, so the caller picks the fallback.
std::optional<long long> count_in(const TextVar& variable)
{
    // Qt also trims Unicode spaces (no-break space) that a paste may bring.
    return parse_count(variable.get().trimmed().toStdString());
}

long long shown_count(const TextVar& variable)
{
    // A missing count and a negative one both show as 0, so half-typed text never puts a negative
    // figure on screen.
    return std::max(count_in(variable).value_or(0), 0LL);
}

// The form the settings keep: native separators, no trailing separator, "." for
// the working folder.
QString normalised_folder(const QString& folder)
{
    // cleanPath also resolves doubled separators and "..": "music//old/../new/" becomes
    // "music/new". It leaves an empty text empty, hence the "." below.
    const QString clean = QDir::cleanPath(folder);
    return QDir::toNativeSeparators(clean.isEmpty() ? QStringLiteral(".") : clean);
}

QString initial_output(const nlohmann::json& settings)
{
    if (const std::optional<std::string> chosen = state::output_setting(settings)) {
        return QString::fromStdString(*chosen);
    }
    return text_from_path(state::default_output_folder());
}

}  // namespace

App::App(QWidget* root, AppConfig config)
    : root(root), config_(std::move(config))
{
    install_progress_accessibility();
    const nlohmann::json settings = state::load_settings();
    output.set(initial_output(settings));
    wav_wanted = state::flag_setting(settings, state::WAV_SETTING);
    stems_wanted = state::flag_setting(settings, state::STEMS_SETTING);
    root->setWindowTitle(QStringLiteral("Morvesk Music Generator v%1").arg(APP_VERSION));
    root->resize(1280, 820);
    root->setMinimumSize(1040, 700);
    set_background(root, QColor(PALETTE.bg));

    // The window shows at once and the key is asked for after its first frame (the store's
    // libraries load then); it fills in when the store answers, unless the user has typed
    // one meanwhile.
    after_first_frame(root, this, [this] {
        state::load_api_key_async(
            this,
            [this](const std::string& key) {
                if (api_key.get().isEmpty() && !key.empty())
                    api_key.set(QString::fromStdString(key));
            },
            config_.store_wait);
    });

    const std::filesystem::path icon_file = config_.icon_file.empty()
                                                ? state::asset_path("morvesk-logo-ui.png")
                                                : config_.icon_file;
    if (logo_image.load(text_from_path(icon_file)))
        set_window_icon(*root, logo_image);

    connect(&controller_, &RunController::started, this, [this](int total_songs) {
        stopping_ = waiting_ = false;
        last_done_ = 0;
        last_total_ = total_songs;
        time_left.set({});
        show_running(true);
        draw_progress(0, total_songs);
    });
    connect(&controller_, &RunController::lines, this, &App::write_log_lines);
    connect(&controller_, &RunController::told, this, [this](const RunEvent& event) {
        if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
            last_done_ = progress->done;
            last_total_ = progress->total;
            if (!waiting_)
                status.set(progress_texts(progress->done, progress->total).status);
            draw_progress(progress->done, progress->total);
        } else if (const auto* wait = std::get_if<NetworkWaitEvent>(&event)) {
            show_waiting(wait->waiting);
        } else if (const auto* left = std::get_if<TimeLeftEvent>(&event)) {
            time_left.set(QString::fromStdString(time_left_line(std::chrono::minutes(left->minutes))));
        }
    });
    connect(&controller_, &RunController::finished, this, [this](const DoneEvent& done) {
        const std::optional<EndNotice> notice = end_notice(done.end, start_name());
        if (done.songs_left_pending > 0)
            write_log(songs_left_pending_line(done.songs_left_pending, start_name()));
        waiting_ = false;
        time_left.set({});
        show_running(false);
        const QString ended = QString::fromStdString(done.status);
        status.set(notice ? ended + QStringLiteral(": ") + notice->reason : ended);
        // Last: the dialog waits for the user, and the window already shows the end behind it.
        if (notice)
            config_.dialogs->show_error(this->root, notice->title, notice->message);
    });
    // After the icon: a notification shows it.
    new DesktopFeedback(controller_, *root, [this] {
        if (!run_folder_.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(run_folder_).absolutePath()));
    });
}

void App::setup()
{
    // First, because the calls below use the log widget that it creates.
    build_ui();
    // After build_ui: the layout sets the size it wants.
    fit_to_screen(*root);
    keep_newest_line_in_view(*log_widget);
    connect(&total, &TextVar::changed, this, [this] { refresh_requested_stats(); });
    connect(&batch, &TextVar::changed, this, [this] { refresh_requested_stats(); });
    refresh_requested_stats();
    if (const auto line = state::ignored_appdata_line())
        write_log(QString::fromStdString(*line));
    // start_name() is virtual: called here, after construction, it gives the derived layout's
    // word. The log widget already exists for lines the controller may signal.
    controller_.open(state::journal_file(), start_name());
}

// Used twice: build_ui puts a symbol before it on the button, and the controller gets the bare
// word. An override changes both.
QString App::start_name() const
{
    return QStringLiteral("Iniciar");
}

void App::refresh_requested_stats()
{
    // The counters belong to the run while it lasts.
    if (controller_.running())
        return;
    // Nothing is done yet, so with 30 and 10 typed the texts are those for 0 of 30 in batches of
    // 10.
    const ProgressTexts texts = progress_texts(0, shown_count(total), shown_count(batch));
    stat_total.set(texts.total);
    stat_pending.set(texts.pending);
    stat_batch.set(texts.batch);
    sidebar_count.set(texts.count);
}

void App::draw_progress(int done, int total_songs)
{
    // No batch size is passed, so stat_batch is left alone and keeps the figure it had when the
    // run started.
    const ProgressTexts texts = progress_texts(done, total_songs);
    live_percent.set(texts.percent);
    sidebar_percent.set(texts.percent);
    sidebar_count.set(texts.count);
    stat_total.set(texts.total);
    stat_completed.set(texts.completed);
    stat_pending.set(texts.pending);
    draw_bars(texts.ratio);
}

void App::draw_bars(double ratio)
{
    for (QWidget* widget : {bar, sidebar_bar}) {
        // The cast gives null for a bar the layout did not create or made from another class; such
        // a bar is skipped.
        if (auto* canvas = qobject_cast<ProgressCanvas*>(widget)) {
            canvas->set_ratio(ratio);
        }
    }
}

void App::show_running(bool running)
{
    // What a run pays for is settled at its start.
    for (QCheckBox* box : {wav_box, stems_box}) {
        if (box != nullptr)
            box->setEnabled(!running);
    }
    if (running) {
        start->config(false, STARTED_BG);
        stop->config(true, PALETTE.danger_soft);
    } else {
        start->config(true, PALETTE.accent);
        stop->config(false, PALETTE.danger_soft);
    }
}

// When the wait ends, the line goes back to the stop message if Stop was pressed, otherwise to the
// text for the last figures, say 12 of 50.
void App::show_waiting(bool waiting)
{
    waiting_ = waiting;
    if (waiting)
        status.set(WAITING_STATUS);
    else
        status.set(stopping_ ? STOPPING_STATUS : progress_texts(last_done_, last_total_).status);
}

void App::select_folder()
{
    const QString chosen = config_.dialogs->choose_folder(root, output.get());
    // An empty answer keeps the current folder. A new one only changes the field; it reaches the
    // settings file at the next Start.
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
    // Without this, an empty list would still append a line holding just the time.
    if (lines.isEmpty()) {
        return;
    }
    // The stamp goes before the first line and into the separator, so "a" and "b" at 14:05:09
    // become "14:05:09  a" and "14:05:09  b".
    const QString stamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                          QStringLiteral("  ");
    // One append for the whole backlog: the view lays out a single edit, not one per line.
    log_widget->appendPlainText(stamp + lines.join(QChar('\n') + stamp));
    QScrollBar* scroll = log_widget->verticalScrollBar();
    scroll->setValue(scroll->maximum());
}

void App::start_generation()
{
    if (controller_.running()) {
        return;
    }
    const QString folder_text = normalised_folder(output.get().trimmed());
    // Qt trims the Unicode spaces (no-break space) that a paste may bring.
    const auto plan = prepare_run({
        .api_key = api_key.get().trimmed().toStdString(),
        .counts = TypedCounts{total.get().trimmed().toStdString(), batch.get().trimmed().toStdString()},
        .output = path_from_utf8(folder_text.toStdString()),
        .base_url = config_.base_url,
    });
    if (!plan) {
        QString message = qt_text(plan.error().message);
        if (plan.error().problem == SetupProblem::folder_not_made) {
            // Also in the log, which keeps the reason once the dialog is closed.
            write_log(message);
            message = folder_not_made_message(message);
        }
        config_.dialogs->show_error(root, qt_text(plan.error().title), message);
        return;
    }

    // In the background: the run does not wait for the store, and a failure is told when
    // it happens.
    state::save_api_key_async(
        plan->api_key, this,
        [this](const Status& saved) {
            if (!saved && !std::exchange(key_store_warned_, true)) {
                write_log(QStringLiteral("No se pudo guardar la API Key en el almacén de "
                                         "credenciales; se usará solo en esta sesión."));
            }
        },
        config_.store_wait);
    // The model is the settings file's alone; the window does not show it.
    nlohmann::json settings = state::load_settings();
    const Result<std::string> model = state::model_setting(settings);
    if (!model) {
        config_.dialogs->show_error(root, QStringLiteral("Configuración no válida"), qt_text(model.error()));
        return;
    }
    // Merged, so that what the window does not show (the model) is kept.
    settings[state::OUTPUT_SETTING] = folder_text.toStdString();
    settings[state::WAV_SETTING] = wav_wanted;
    settings[state::STEMS_SETTING] = stems_wanted;
    if (const Status saved = state::save_settings(settings); !saved) {
        write_log(QStringLiteral("No se pudo guardar la configuración: %1")
                      .arg(QString::fromStdString(saved.error())));
        return;
    }

    run_folder_ = folder_text;
    controller_.start({plan->api_key, plan->output, plan->total, plan->batch, plan->base_url, config_.timings, *model,
                       {wav_wanted, stems_wanted}});
}

void App::stop_generation()
{
    // Set before stop(), so that a signal arriving during that call already finds the flag. The
    // run is over only when finished arrives.
    stopping_ = true;
    controller_.stop();
    status.set(STOPPING_STATUS);
    stop->config(false, PALETTE.danger_soft);
}

}  // namespace morvesk::ui
