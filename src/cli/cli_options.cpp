#include "cli/cli_options.h"

#include "engine/run/counts.h"

namespace morvesk::cli {

const char* const USAGE =
    "Uso: morvesk-cli [--total N] [--batch N] [--output CARPETA]\n"
    "     morvesk-cli --recover\n"
    "\n"
    "Genera canciones por lotes con la API de Suno y guarda cada versión como MP3\n"
    "en CARPETA/Version_1, CARPETA/Version_2, …\n"
    "\n"
    "  --total N        canciones a generar, de 1 a 1000 (por defecto 50)\n"
    "  --batch N        canciones por lote, de 1 a 20 (por defecto 20)\n"
    "  --output CARPETA carpeta de destino (por defecto la de la configuración,\n"
    "                   o Documents/SunoAPI en la carpeta personal)\n"
    "  --recover        descarga las canciones pendientes de ejecuciones anteriores\n"
    "                   (enviadas pero sin descargar), cada una en su carpeta\n"
    "  --help           muestra esta ayuda\n"
    "\n"
    "La API Key se lee de la variable de entorno MORVESK_API_KEY o, si no está,\n"
    "del almacén de credenciales del sistema. Nunca se pasa por la línea de órdenes.\n"
    "Una API Key con caracteres de control (saltos de línea, tabuladores…) se rechaza.\n"
    "MORVESK_API_BASE_URL cambia la dirección del servicio: solo https, o http hacia\n"
    "este mismo equipo; cualquier otro valor se rechaza sin enviar nada.\n"
    "\n"
    "Ctrl-C (o SIGTERM, o SIGHUP) detiene la generación después de la tarea actual;\n"
    "un segundo Ctrl-C sale al instante.\n"
    "\n"
    "Códigos de salida:\n"
    "  0    se guardaron todas las canciones pedidas (con --recover: todas las\n"
    "       pendientes se guardaron o terminaron con un fallo definitivo)\n"
    "  3    la generación terminó, pero se guardaron menos canciones (con --recover:\n"
    "       alguna canción sigue pendiente)\n"
    "  130  se detuvo antes de terminar\n"
    "  2    datos no válidos o configuración rechazada; no se envió nada\n";

ParseResult parse_cli(const std::vector<std::string>& args)
{
    CliOptions options;
    std::string total_text = "50";
    std::string batch_text = "20";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return {options, {}, false};
        }
        if (arg == "--recover") {
            options.recover = true;
            continue;
        }
        std::string* target = nullptr;
        if (arg == "--total") target = &total_text;
        else if (arg == "--batch") target = &batch_text;
        else if (arg == "--output") {
            if (i + 1 >= args.size()) return {std::nullopt, "Falta el valor de --output.", false};
            options.output = args[++i];
            continue;
        } else {
            return {std::nullopt, "Opción desconocida: " + arg, false};
        }
        if (i + 1 >= args.size()) return {std::nullopt, "Falta el valor de " + arg + ".", false};
        *target = args[++i];
    }
    const auto total = parse_count(total_text);
    const auto batch = parse_count(batch_text);
    if (!total || !batch) {
        return {std::nullopt, "Cantidad inválida: Total y lote deben ser números.", true};
    }
    options.total = clamp_count(*total, MAX_TOTAL);
    options.batch = clamp_count(*batch, MAX_BATCH);
    return {options, {}, false};
}

}  // namespace morvesk::cli
