// The program: the modern window, until it is closed.
#include "ui/modern_ui/program.h"

int main(int argc, char** argv)
{
    morvesk::ui::run_program(argc, argv);
}
