/*
 * Turns the command line into CliOptions or a refusal to show the user, and chooses what a start
 * without arguments does from the facts found about its console. parse_cli works in two passes:
 * the loop collects options and keeps the counts as text, then the checks after it judge
 * combinations, values and ranges. The first problem found ends the parse, so a refusal names one
 * mistake. Nothing here prints, reads settings or touches the network.
 */
#include "cli/cli_options.h"

#include <string_view>

#include "engine/run/counts.h"
#include "engine/service/api_config.h"

namespace morvesk::cli {

// The defaults and limits are written out by hand here, so they must change together with
// CliOptions, the fallback texts in parse_cli, MAX_TOTAL and MAX_BATCH. The text is joined during
// start-up, which needs STOP_HELP to be a constant already set by then.
const std::string USAGE = std::string(
    "Uso: morvesk-cli [--total N] [--batch N] [--output CARPETA] [--model NOMBRE]\n"
    "                 [--wav] [--stems]\n"
    "     morvesk-cli --recover [--model NOMBRE]\n"
    "\n"
    "Genera canciones por lotes con la API de Suno y guarda cada versión como MP3\n"
    "en CARPETA/Version_1, CARPETA/Version_2, …\n"
    "\n"
    "  --total N        canciones a generar, de 1 a 1000 (por defecto 50)\n"
    "  --batch N        canciones por lote, de 1 a 20 (por defecto 20)\n"
    "  --output CARPETA carpeta de destino (por defecto la de la configuración,\n"
    "                   o SunoAPI en tu carpeta Documentos)\n"
    "  --model NOMBRE   modelo del servicio (por defecto el de la configuración, o V5);\n"
    "                   letras mayúsculas, cifras y _, hasta 16\n"
    "  --wav            guarda también cada versión en WAV (cada conversión gasta\n"
    "                   créditos de la cuenta)\n"
    "  --stems          guarda también la voz y el instrumental de cada versión por\n"
    "                   separado (cada separación gasta créditos de la cuenta)\n"
    "  --recover        descarga las canciones pendientes de ejecuciones anteriores\n"
    "                   (enviadas pero sin descargar), cada una en su carpeta\n"
    "  --help           muestra esta ayuda\n"
    "\n"
    "La API Key se lee de la variable de entorno MORVESK_API_KEY o, si no está,\n"
    "del almacén de credenciales del sistema. Nunca se pasa por la línea de órdenes.\n"
    "Una API Key con caracteres de control (saltos de línea, tabuladores…) se rechaza.\n"
    "MORVESK_API_BASE_URL cambia la dirección del servicio: solo https, o http hacia\n"
    "este mismo equipo; cualquier otro valor se rechaza sin enviar nada.\n"
    "\n") + STOP_HELP +
    "\n"
    "Códigos de salida:\n"
    "  0    se guardaron todas las canciones pedidas (con --recover: todas las\n"
    "       pendientes se guardaron o terminaron con un fallo definitivo)\n"
    "  3    la generación terminó, pero se guardaron menos canciones o alguna versión\n"
    "       no se pudo guardar (con --recover: alguna canción sigue pendiente)\n"
    "  130  se detuvo antes de terminar\n"
    "  2    datos no válidos, configuración rechazada o carpeta de destino en la que\n"
    "       no se puede escribir; no se envió nada\n";

namespace {

// Empty text counts as blank too, since the search finds nothing in it.
bool blank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// Only digits, with a minus sign at most: " 5" or "+5" in a script is likely a mistake
// the user should see before a paid run starts.
bool plain_count_text(const std::optional<std::string>& text)
{
    // An option that was not given passes, because its default is used instead.
    if (!text) {
        return true;
    }
    // The minus is let through so that "-5" can be refused for its range rather than as something
    // that is no number. "-" alone leaves no digits and "--5" leaves a second minus, so both fail.
    const std::string_view digits = std::string_view(*text).substr(text->starts_with('-') ? 1 : 0);
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// A count outside its range is refused, not bent: a script asking for 0 or 5000 songs
// has a mistake the user should see before anything is paid for.
Status count_in_range(const std::string& name, long long value, int upper)
{
    // The comparison is made on the wide type, before parse_cli narrows the count to int.
    if (value < 1 || value > upper) {
        return fail(name + " debe estar entre 1 y " + std::to_string(upper) + ".");
    }
    return {};
}

Failed<CliRefusal> refused(std::string text, bool bad_count = false)
{
    return fail(CliRefusal{std::move(text), bad_count});
}

}  // namespace

// Any shared console means a run. With a console of its own, waiting for Enter needs a window
// someone can see, whether the console's or its owner's, and both input and output on the console;
// a redirected output alone is enough to refuse.
BareStart bare_start(const ConsoleFacts& facts)
{
    if (!facts.own_console) return BareStart::run;
    const bool seen = facts.window_visible || facts.owner_visible;
    return seen && facts.input_is_console && facts.output_is_console ? BareStart::help_and_wait
                                                                     : BareStart::help_and_refuse;
}

ParseResult parse_cli(const std::vector<std::string>& args)
{
    CliOptions options;
    std::optional<std::string> total_text;
    std::optional<std::string> batch_text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help wins over whatever follows and skips the later checks, so "--recover --wav --help"
        // shows the help. A mistake before it is still refused first.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        if (arg == "--recover") {
            if (options.recover) return refused("Opción repetida: --recover.");
            options.recover = true;
            continue;
        }
        if (arg == "--wav" || arg == "--stems") {
            bool& flag = arg == "--wav" ? options.wav : options.stems;
            if (flag) return refused("Opción repetida: " + arg + ".");
            flag = true;
            continue;
        }
        // Options with a value share the steps below through this pointer. The next argument is
        // taken as it stands, even if it looks like an option: "--total --help" makes "--help" the
        // total, which is refused later as no number.
        std::optional<std::string>* target = nullptr;
        if (arg == "--total") target = &total_text;
        else if (arg == "--batch") target = &batch_text;
        else if (arg == "--output") target = &options.output;
        else if (arg == "--model") target = &options.model;
        else return refused("Opción desconocida: " + arg + ".");
        if (i + 1 >= args.size()) return refused("Falta el valor de " + arg + ".");
        if (target->has_value()) return refused("Opción repetida: " + arg + ".");
        *target = args[++i];
    }
    // The optional texts are tested, not the final counts: once the defaults are filled in, a
    // typed "--total 50" would look the same as none.
    if (options.recover && (total_text || batch_text || options.output)) {
        return refused("--recover no se combina con --total, --batch ni --output.");
    }
    if (options.recover && (options.wav || options.stems)) {
        return refused("--recover no se combina con --wav ni --stems: termina lo que pidió cada ejecución.");
    }
    if (options.model && !model_name_is_valid(*options.model)) {
        return refused("El modelo de --model no es válido: solo letras mayúsculas, cifras y _, de 1 a 16.");
    }
    // An absent --output means the folder from the settings, while a blank one was typed, often
    // from an unset script variable, and is refused.
    if (options.output && blank(*options.output)) {
        return refused("La carpeta de --output no puede estar vacía.");
    }
    const auto total = parse_count(total_text.value_or("50"));
    const auto batch = parse_count(batch_text.value_or("20"));
    // Both counts must have parsed before they are dereferenced below. The text check is applied
    // as well, so "+5" is refused whatever parse_count makes of it.
    if (!total || !batch || !plain_count_text(total_text) || !plain_count_text(batch_text)) {
        return refused("Cantidad inválida: Total y lote deben ser números.", true);
    }
    if (const Status in_range = count_in_range("--total", *total, MAX_TOTAL); !in_range) {
        return refused(in_range.error(), true);
    }
    // The batch is not compared with the total: "--total 5" alone keeps the default batch of 20
    // and is accepted.
    if (const Status in_range = count_in_range("--batch", *batch, MAX_BATCH); !in_range) {
        return refused(in_range.error(), true);
    }
    // The range checks above bound both values by int limits, so the casts lose nothing.
    options.total = static_cast<int>(*total);
    options.batch = static_cast<int>(*batch);
    return options;
}

}  // namespace morvesk::cli
