/*
 * Holds the Spanish fragments for a run's song titles and prompts, and declares the two functions
 * that assemble them. The builders add the separators, so entries carry no space or punctuation at
 * either end. An array's size must follow its entries: too many fail to compile, while too few
 * leave empty views that can still be drawn.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace morvesk {

inline constexpr std::array<std::string_view, 28> TITLE_FIRST = {
    "Sueños", "Destino", "Camino", "Recuerdos", "Sombras", "Noches", "Raíces",
    "Historias", "Latidos", "Cicatrices", "Promesas", "Instinto", "Ecos", "Horizonte",
    "Vértigo", "Esperanza", "Silencio", "Fuego", "Marea", "Pulso", "Renacer",
    "Señales", "Kilómetros", "Amanecer", "Tormenta", "Constelación", "Libre", "Sincronía"};

// Each entry has to read well after a TITLE_FIRST word, as in "Sueños de Cristal", and before one,
// as in "de Cristal: Sueños".
inline constexpr std::array<std::string_view, 21> TITLE_SECOND = {
    "de Cristal", "Sin Miedo", "del Barrio", "de Medianoche", "Bajo la Lluvia",
    "Sin Rendirse", "en Llamas", "de la Ciudad", "Después del Dolor", "Que Nunca Mueren",
    "a Contraluz", "en el Aire", "del Futuro", "de Otro Tiempo", "Entre Nosotros",
    "Sobre el Asfalto", "al Amanecer", "de un Nuevo Día", "Sin Equipaje", "en Movimiento",
    "de Mi Tierra"};

inline constexpr std::array<std::string_view, 12> TITLE_THIRD = {
    "Neón", "Infinito", "de Verano", "de Invierno", "del Corazón", "de la Noche",
    "Perdido", "Vivo", "Lejos de Aquí", "Otra Vez", "Bajo Cero", "Sin Final"};

inline constexpr std::array<std::string_view, 6> PROMPT_STYLES = {
    "Rap urbano", "Trap latino", "Reggaeton moderno", "Bachata urbana", "R&B latino",
    "Hip hop cinematográfico"};

inline constexpr std::array<std::string_view, 4> PROMPT_TEMPOS = {
    "85 BPM", "90 BPM", "95 BPM", "100 BPM"};

// Placed between "Tema: " and a full stop, so entries begin in lower case and end without one.
inline constexpr std::array<std::string_view, 5> PROMPT_STORIES = {
    "un joven que persigue sus sueños en la ciudad",
    "una persona que supera una etapa difícil y comienza de nuevo",
    "un amor perdido que sigue vivo en los recuerdos",
    "alguien que salió de abajo y alcanzó el éxito",
    "una historia de amistad, traición y aprendizaje"};

std::string create_title();
std::string create_prompt();

}  // namespace morvesk
