#include "ui/app/end_notice.h"

namespace morvesk::ui {

namespace {

QString quoted(const QString& name)
{
    return QStringLiteral("«%1»").arg(name);
}

}  // namespace

std::optional<EndNotice> end_notice(RunEnd end, const QString& start_button)
{
    const QString start = quoted(start_button);
    switch (end) {
    case RunEnd::key_refused:
        return EndNotice{
            QStringLiteral("la API Key fue rechazada"), QStringLiteral("La API Key fue rechazada"),
            QStringLiteral("Suno no acepta esta API Key. Cópiala de nuevo desde tu cuenta y pulsa %1.").arg(start)};
    case RunEnd::no_credits:
        return EndNotice{QStringLiteral("no quedan créditos"), QStringLiteral("No quedan créditos"),
                         QStringLiteral("Tu cuenta de Suno no tiene créditos para más canciones. Recarga créditos "
                                        "en tu cuenta y pulsa %1 para seguir.")
                             .arg(start)};
    case RunEnd::journal_unwritable:
        return EndNotice{
            QStringLiteral("no se pudo anotar la siguiente canción"),
            QStringLiteral("No se puede anotar la siguiente canción"),
            QStringLiteral("La lista de canciones pendientes no admite más anotaciones, así que no se envió "
                           "ninguna canción más: sin anotarla, una canción pagada podría perderse. Comprueba "
                           "que el disco no esté lleno y que no haya otra copia del programa trabajando, y "
                           "pulsa %1.")
                .arg(start)};
    case RunEnd::network_lost:
        return EndNotice{
            QStringLiteral("sin conexión con el servicio"), QStringLiteral("Sin conexión con el servicio"),
            QStringLiteral("No se pudo contactar con Suno durante demasiado tiempo. Comprueba tu conexión a "
                           "Internet y pulsa %1: las canciones ya enviadas se descargarán entonces.")
                .arg(start)};
    case RunEnd::model_refused:
        return EndNotice{QStringLiteral("el servicio no acepta el modelo"), QStringLiteral("Modelo no aceptado"),
                         QStringLiteral("Suno no acepta el modelo del ajuste «model» de la configuración. Pon "
                                        "otro modelo que ofrezca el proveedor, o quita el ajuste para usar V5, y "
                                        "pulsa %1.")
                             .arg(start)};
    case RunEnd::proxy_refused:
        return EndNotice{
            QStringLiteral("el proxy pide usuario y contraseña"), QStringLiteral("El proxy pide usuario y contraseña"),
            QStringLiteral("El proxy de tu red pide usuario y contraseña, y el programa no los tiene. Ponlos en "
                           "la configuración de proxy del sistema o en la variable HTTPS_PROXY "
                           "(http://usuario:contraseña@servidor:puerto) y pulsa %1: las canciones ya enviadas se "
                           "descargarán entonces.")
                .arg(start)};
    case RunEnd::finished:
    case RunEnd::stopped:
        break;
    }
    return std::nullopt;
}

QString songs_left_pending_line(std::size_t songs, const QString& start_button)
{
    return QStringLiteral("%1 canción(es) ya enviada(s) quedan pendientes; se descargarán al pulsar %2.")
        .arg(songs)
        .arg(quoted(start_button));
}

EndNotification end_notification(int saved, int total, bool songs_missing, RunEnd end, std::size_t songs_left_pending)
{
    const bool stopped = end == RunEnd::stopped;
    EndNotification told{stopped ? QStringLiteral("Generación detenida") : QStringLiteral("Generación terminada"),
                         QStringLiteral("%1 de %2 canciones guardadas").arg(saved).arg(total)};
    if (const std::optional<EndNotice> notice = end_notice(end, {})) {
        told.body += QStringLiteral(": %1.").arg(notice->reason);
    } else if (songs_missing && !stopped) {
        told.body += QStringLiteral("; algunas no se pudieron descargar: el registro de la ventana dice por qué.");
    } else {
        told.body += QStringLiteral(".");
    }
    if (songs_left_pending > 0) {
        told.body += QStringLiteral(" %1 ya enviada(s) se descargarán en la próxima generación.").arg(songs_left_pending);
    }
    return told;
}

QString folder_not_made_message(const QString& setup_message)
{
    return setup_message + QStringLiteral(" Elige otra carpeta con «Elegir carpeta» o créala tú y vuelve a intentarlo.");
}

}  // namespace morvesk::ui
