// Windows has no SIGTERM or SIGHUP for a console program; closing its window ends it.
#include "cli/cli_options.h"

namespace morvesk::cli {

const char* const STOP_HELP =
    "Ctrl+C (o Ctrl+Pausa) detiene la generación después de la tarea actual;\n"
    "un segundo Ctrl+C sale al instante, igual que cerrar la ventana de la consola.\n";

}  // namespace morvesk::cli
