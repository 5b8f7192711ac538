#include "ui/desktop/stay_awake.h"

namespace morvesk::desktop {

StayAwake::StayAwake(const LogSink& log)
{
    Result<std::unique_ptr<SleepBlock>> block = block_sleep("Generando canciones");
    if (!block) {
        write_line(log, "Aviso: no se pudo evitar que el equipo se suspenda durante la generación; si la ejecución es "
                        "larga, desactiva la suspensión automática. (" + block.error() + ")");
        return;
    }
    block_ = std::move(*block);
}

StayAwake::~StayAwake() = default;

}  // namespace morvesk::desktop
