#include "cli/cli_options.h"

namespace morvesk::cli {

const char* const STOP_HELP =
    "Ctrl+C (o SIGTERM, o SIGHUP) detiene la generación después de la tarea actual;\n"
    "un segundo Ctrl+C sale al instante.\n";

}  // namespace morvesk::cli
