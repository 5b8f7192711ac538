/*
 * Takes a sleep block on construction and keeps it until destruction; a refusal is logged and
 * leaves the object holding nothing.
 */
#include "ui/desktop/stay_awake.h"

namespace morvesk::desktop {

StayAwake::StayAwake(const LogSink& log)
{
    Result<std::unique_ptr<SleepBlock>> block = block_sleep("Generando canciones");
    if (!block) {
        write_line(log, "No se pudo impedir que el equipo se suspenda: " + block.error() + ".");
        return;
    }
    block_ = std::move(*block);
}

StayAwake::~StayAwake() = default;

}  // namespace morvesk::desktop
