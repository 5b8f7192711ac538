/*
 * Turns an error code into a Spanish phrase by trying a fixed table first, then a quota check,
 * then the system's own message. The append variant answers three conditions itself and hands the
 * other codes to that general lookup.
 */
#include "engine/storage/system_error_text.h"

#include "engine/storage/file_layer.h"

namespace morvesk {
namespace {

struct KnownError {
    std::errc condition;
    const char* text;
};

// Rows are tried from the top and the first match wins. They hold portable conditions, so one row
// can match different platform codes.
constexpr KnownError KNOWN_ERRORS[] = {
    {std::errc::no_space_on_device, "No queda espacio en el disco"},
    {std::errc::permission_denied, "Permiso denegado"},
    {std::errc::operation_not_permitted, "Permiso denegado"},
    {std::errc::read_only_file_system, "El disco es de solo lectura"},
    {std::errc::not_a_directory, "Una parte de la ruta no es una carpeta"},
    {std::errc::filename_too_long, "El nombre o la ruta es demasiado largo"},
    {std::errc::file_exists, "Ya existe un archivo con ese nombre"},
    {std::errc::too_many_links, "Demasiados enlaces al archivo"},
    {std::errc::too_many_symbolic_link_levels, "Demasiados enlaces simbólicos encadenados"},
    {std::errc::no_such_file_or_directory, "No existe el archivo o la carpeta"},
    {std::errc::io_error, "Error de lectura o escritura en el disco"},
};

}  // namespace

std::string system_error_text(std::error_code error)
{
    for (const KnownError& known : KNOWN_ERRORS) {
        if (error == known.condition) {
            return known.text;
        }
    }
    if (files::is_quota_exceeded(error)) {
        return "Se ha superado la cuota de disco";
    }
    return files::system_message(error);
}

std::string append_error_text(std::error_code error)
{
    // Tested before the general lookup, whose table has its own rows for both link conditions and
    // would answer with those texts.
    if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::too_many_links ||
        error == std::errc::invalid_argument) {
        return "no es un archivo corriente";
    }
    return system_error_text(error);
}

}  // namespace morvesk
