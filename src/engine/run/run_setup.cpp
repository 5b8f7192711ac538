/*
 * Fills a plan from a request and returns at the first check that fails, so a caller gets either a
 * whole plan or one problem with its Spanish title and message. Key, counts and address are
 * settled before the disk is touched. The folder is then created first and probed second, since
 * the probe needs it to exist.
 */
#include "engine/run/run_setup.h"

#include <system_error>

#include "engine/run/counts.h"
#include "engine/service/api_config.h"
#include "engine/service/api_key.h"
#include "engine/storage/file_layer.h"
#include "engine/storage/output_probe.h"
#include "engine/storage/path_text.h"
#include "engine/storage/system_error_text.h"

namespace morvesk {
namespace {

// The reason reads on after a colon.
std::string lower_first(std::string text)
{
    // Changes just an ASCII capital: "Access denied" becomes "access denied", while the UTF-8
    // bytes of an accented first letter stay whole.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

Failed<SetupFailure> refused(SetupProblem problem, std::string title, std::string message)
{
    return fail(SetupFailure{problem, std::move(title), std::move(message)});
}

}  // namespace

Result<RunPlan, SetupFailure> prepare_run(const RunRequest& request)
{
    RunPlan plan;
    if (request.api_key.empty()) {
        return refused(SetupProblem::missing_key, "Falta la API Key", "Introduce tu API Key de Suno.");
    }
    if (!api_key_is_valid(request.api_key)) {
        return refused(SetupProblem::invalid_key, std::string(INVALID_KEY_TITLE), std::string(INVALID_KEY_MESSAGE));
    }
    plan.api_key = request.api_key;

    if (request.counts) {
        const std::optional<long long> total = parse_count(request.counts->total);
        const std::optional<long long> batch = parse_count(request.counts->batch);
        if (!total || !batch) {
            return refused(SetupProblem::invalid_counts, "Cantidad inválida", "Total y lote deben ser números.");
        }
        // A number beyond the limits is no failure, unlike text that does not parse: it is clamped
        // and the run goes on.
        plan.total = clamp_count(*total, MAX_TOTAL);
        plan.batch = clamp_count(*batch, MAX_BATCH);
    }

    // A refused address stops here, before anything is created or sent.
    Result<std::string> service =
        request.base_url.empty() ? choose_api_base_url() : Result<std::string>(request.base_url);
    if (!service) {
        return refused(SetupProblem::refused_address, "Dirección del servicio no válida", service.error());
    }
    plan.base_url = std::move(service).value();

    // With no folder asked for, the plan is complete here and its output stays empty.
    if (!request.output) {
        return plan;
    }
    // An empty path becomes "." so that an empty output in the plan can mean just one thing: none
    // was asked for.
    plan.output = request.output->empty() ? std::filesystem::path(".") : *request.output;
    if (const files::FileResult<> made = files::create_folders(plan.output); !made) {
        return refused(SetupProblem::folder_not_made, "Carpeta de destino",
                       "No se pudo crear la carpeta de destino «" + utf8_from_path(plan.output) +
                           "»: " + lower_first(system_error_text(made.error().code)) + ".");
    }
    // Found out now, before any song is paid for that could never be saved.
    if (const Status probed = probe_output_folder(plan.output); !probed) {
        return refused(SetupProblem::folder_not_writable, "Carpeta de destino",
                       "No se puede escribir en la carpeta de destino: " + probed.error());
    }
    return plan;
}

}  // namespace morvesk
