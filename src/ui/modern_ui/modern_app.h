#pragma once

#include <functional>

#include <QPixmap>
#include <QString>

#include "ui/app/app.h"
#include "ui/modern_ui/modern_colors.h"
#include "ui/modern_ui/theme.h"

class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace morvesk::ui {

class ActionButton;
class ProgressLine;

// The window the program opens: App's logic with the dark two-column layout.
class ModernApp : public App {
    Q_OBJECT
public:
    ModernApp(QWidget* root, AppConfig config = {});

    void build_ui() override;

    // Widget makers. Every text is in "Segoe UI"; sizes are pixels.
    QLabel* text(QWidget* parent, const QString& title, TextVar* variable = nullptr, int size = 13,
                 const QString& colour = TEXT_COLOUR, bool bold = false);
    QFrame* surface(QWidget* parent, const QString& fill = CARD);
    ActionButton* action(QWidget* parent, const QString& title, std::function<void()> command,
                         bool primary = false);
    // Adds a caption and an entry row to parent, which lays out its children in a column.
    QLineEdit* modern_field(QWidget* parent, const QString& title, TextVar& variable,
                            bool secret = false);

    // Where the brand image is read from; set it before setup() to use another file.
    QString brand_file;

protected:
    QString start_name() const override;
    void draw_bars(double ratio) override;

private:
    QWidget* build_sidebar();
    QWidget* build_main_area();
    void build_brand_row(QVBoxLayout* column, QWidget* parent);
    void build_settings_card(QVBoxLayout* column, QWidget* parent);
    void build_meter_card(QVBoxLayout* column, QWidget* parent);
    void build_controls_card(QVBoxLayout* column, QWidget* parent);
    void build_destination_card(QVBoxLayout* column, QWidget* parent);
    void build_counters(QVBoxLayout* column, QWidget* parent);
    void build_live_card(QVBoxLayout* column, QWidget* parent);
    void build_activity_card(QVBoxLayout* column, QWidget* parent);

    ProgressLine* main_bar_ = nullptr;
    ProgressLine* side_bar_ = nullptr;
};

}  // namespace morvesk::ui
