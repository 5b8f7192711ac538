#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMargins>
#include <QObject>
#include <QCheckBox>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "engine/service/timings.h"
#include "state/credentials.h"
#include "ui/app/card.h"
#include "ui/app/config_button.h"
#include "ui/app/dialogs.h"
#include "ui/app/flat_button.h"
#include "ui/app/palette.h"
#include "ui/app/run_controller.h"
#include "ui/app/text_var.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace morvesk::ui {

// What tests change; the shipped program uses the defaults.
struct AppConfig {
    Timings timings{};
    std::string base_url;  // empty: the compiled-in address or its override
    std::shared_ptr<Dialogs> dialogs = std::make_shared<Dialogs>();
    std::filesystem::path icon_file;  // empty: the window icon beside the program
    std::chrono::milliseconds store_wait = state::STORE_WAIT;
};

enum class ButtonKind { primary, secondary, danger };

// The window: its fields, the checks at Start, and the base layout, showing what the run
// controller signals. Construct, then call setup() (build_ui is virtual, so the layout can
// only be built once the most-derived object exists); make_app does both.
class App : public QObject {
    Q_OBJECT
public:
    explicit App(QWidget* root, AppConfig config = {});

    void setup();

    virtual void build_ui();
    // The figures the fields ask for, while no run is going.
    void refresh_requested_stats();
    // Every figure and both bars, from the two numbers.
    void draw_progress(int done, int total);

    void select_folder();
    void start_generation();
    void stop_generation();
    void write_log(const QString& text);
    // Several lines shown at once, each with the same time stamp.
    void write_log_lines(const QStringList& lines);

    RunController& controller() { return controller_; }

    // Widget makers of the base layout.
    QLabel* label(QWidget* parent, const QString& text, TextVar* variable = nullptr,
                  int size = 10, const QString& colour = PALETTE.text, bool bold = false);
    Card* card(QWidget* parent, const QString& background = PALETTE.panel);
    FlatButton* button(QWidget* parent, const QString& text, std::function<void()> command,
                       ButtonKind kind = ButtonKind::secondary, int font_size = 10,
                       QMargins padding = {17, 9, 17, 9});
    // Returns the entry; its parent is the bordered shell.
    QLineEdit* entry_box(QWidget* parent, TextVar& variable, bool secret = false);
    // Returns the block holding the caption and the entry box.
    QWidget* field(QWidget* parent, const QString& title, TextVar& variable,
                   bool secret = false, int spacing_below = 13);
    // Makes `wav_box` and `stems_box`, the check boxes of the paid extras, in the layout's
    // look, each ticked as the settings remember it and keeping its choice; the layout
    // places them.
    void make_extra_boxes(QWidget* parent, const QFont& font, const QString& colour, const QString& accent,
                          const QString& border);
    // Makes `toggle` show and hide the key typed in `entry`, with the spoken names to
    // match; it reads `reveal` while the key is hidden.
    static void reveal_key_with(QAbstractButton* toggle, QLineEdit* entry, const QString& reveal);
    // Adds itself to column `column` of the parent's grid layout.
    Card* stat_card(QWidget* parent, int column, TextVar& variable, const QString& title,
                    const QString& colour);

    QWidget* root;
    TextVar api_key;
    TextVar output;
    TextVar total{"50"};
    TextVar batch{"20"};
    TextVar status{"Sin generación activa"};
    TextVar sidebar_percent{"0%"};
    TextVar sidebar_count{"0 / 50"};
    TextVar stat_total{"50"};
    TextVar stat_completed{"0"};
    TextVar stat_pending{"50"};
    TextVar stat_batch{"20"};
    TextVar live_percent{"0%"};
    // The run's estimate of the time left; empty when there is none.
    TextVar time_left{""};
    QPixmap logo_image;
    // The paid extras of every saved version, as the settings remember them; off unless
    // the user ticks them.
    bool wav_wanted = false;
    bool stems_wanted = false;
    // The short note under their boxes.
    static inline const QString EXTRAS_NOTE = QStringLiteral("Cada opción usa créditos de tu cuenta de Suno.");

    // Filled by build_ui.
    ConfigButton* start = nullptr;
    ConfigButton* stop = nullptr;
    QWidget* bar = nullptr;
    QWidget* sidebar_bar = nullptr;
    QPlainTextEdit* log_widget = nullptr;
    QCheckBox* wav_box = nullptr;    // may stay null
    QCheckBox* stems_box = nullptr;  // may stay null

protected:
    // The Start button's name as this layout writes it, without its symbol.
    virtual QString start_name() const;
    virtual void draw_bars(double ratio);

    AppConfig config_;

private:
    QWidget* build_sidebar(QWidget* parent);
    QWidget* build_main(QWidget* parent);
    void show_running(bool running);

    void show_waiting(bool waiting);

    bool key_store_warned_ = false;
    QString run_folder_;  // the output folder of the last run started
    bool stopping_ = false;
    bool waiting_ = false;
    int last_done_ = 0;
    int last_total_ = 0;
    RunController controller_;
};

template <class T>
std::unique_ptr<T> make_app(QWidget* root, AppConfig config = {})
{
    auto app = std::make_unique<T>(root, std::move(config));
    app->setup();
    return app;
}

}  // namespace morvesk::ui
