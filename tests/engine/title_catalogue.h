/*
 * Supplies tests with the titles and prompt text expected of the composer. The word lists feed
 * every_possible_title, which joins them in four patterns and maps each title to its pattern
 * number. The styles, tempos and stories are the pieces for prompt_of, which sets one of each into
 * a fixed sentence. Everything is inline, so several test sources can include the header without
 * clashing definitions.
 */
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace morvesk::test {

// The composer's word lists written out here, not taken from the code, so that a wrong or
// missing word in the program fails the tests.
inline constexpr std::array<std::string_view, 28> FIRST_WORDS = {
    "Sueños", "Destino", "Camino", "Recuerdos", "Sombras", "Noches", "Raíces",
    "Historias", "Latidos", "Cicatrices", "Promesas", "Instinto", "Ecos", "Horizonte",
    "Vértigo", "Esperanza", "Silencio", "Fuego", "Marea", "Pulso", "Renacer",
    "Señales", "Kilómetros", "Amanecer", "Tormenta", "Constelación", "Libre", "Sincronía"};

// The same words lower-cased, as the second word of "{first} y {first}".
inline constexpr std::array<std::string_view, 28> FIRST_WORDS_LOWER = {
    "sueños", "destino", "camino", "recuerdos", "sombras", "noches", "raíces",
    "historias", "latidos", "cicatrices", "promesas", "instinto", "ecos", "horizonte",
    "vértigo", "esperanza", "silencio", "fuego", "marea", "pulso", "renacer",
    "señales", "kilómetros", "amanecer", "tormenta", "constelación", "libre", "sincronía"};

// Joined to a first word in both orders: "Sueños de Cristal" is pattern 1 and "de Cristal: Sueños"
// is pattern 3. Keep the declared size in step with the list: too many entries fail to compile,
// but too few leave empty views at the end, which would add titles such as "Sueños ".
inline constexpr std::array<std::string_view, 21> SECOND_PHRASES = {
    "de Cristal", "Sin Miedo", "del Barrio", "de Medianoche", "Bajo la Lluvia",
    "Sin Rendirse", "en Llamas", "de la Ciudad", "Después del Dolor", "Que Nunca Mueren",
    "a Contraluz", "en el Aire", "del Futuro", "de Otro Tiempo", "Entre Nosotros",
    "Sobre el Asfalto", "al Amanecer", "de un Nuevo Día", "Sin Equipaje", "en Movimiento",
    "de Mi Tierra"};

// Placed after a first word, as in "Sueños Neón", pattern 2.
inline constexpr std::array<std::string_view, 12> THIRD_PHRASES = {
    "Neón", "Infinito", "de Verano", "de Invierno", "del Corazón", "de la Noche",
    "Perdido", "Vivo", "Lejos de Aquí", "Otra Vez", "Bajo Cero", "Sin Final"};

inline constexpr std::array<std::string_view, 6> STYLES = {
    "Rap urbano", "Trap latino", "Reggaeton moderno", "Bachata urbana", "R&B latino",
    "Hip hop cinematográfico"};

inline constexpr std::array<std::string_view, 4> TEMPOS = {"85 BPM", "90 BPM", "95 BPM",
                                                           "100 BPM"};

inline constexpr std::array<std::string_view, 5> STORIES = {
    "un joven que persigue sus sueños en la ciudad",
    "una persona que supera una etapa difícil y comienza de nuevo",
    "un amor perdido que sigue vivo en los recuerdos",
    "alguien que salió de abajo y alcanzó el éxito",
    "una historia de amistad, traición y aprendizaje"};

inline std::string prompt_of(std::string_view style, std::string_view tempo, std::string_view story)
{
    // The views are copied into std::string first because the two types have no common + before
    // C++26.
    return std::string(style) + " " + std::string(tempo) +
           ", canción completa con voz masculina. Tema: " + std::string(story) +
           ". Letra profesional, versos narrativos, coro pegajoso y producción moderna.";
}

// Every title the composer can make, with the number of the pattern that makes it.
inline std::map<std::string, int> every_possible_title()
{
    // Assigning through [] overwrites, so a title made by two patterns would keep just one number.
    // The present lists share none and give 1176 + 336 + 784 = 2296 entries.
    std::map<std::string, int> titles;
    for (const auto first : FIRST_WORDS) {
        for (const auto second : SECOND_PHRASES) {
            titles[std::string(first) + " " + std::string(second)] = 1;
            titles[std::string(second) + ": " + std::string(first)] = 3;
        }
        for (const auto third : THIRD_PHRASES) {
            titles[std::string(first) + " " + std::string(third)] = 2;
        }
        // The full square is covered, so a word also meets its own lower-case form, as in "Sueños
        // y sueños".
        for (const auto other : FIRST_WORDS_LOWER) {
            titles[std::string(first) + " y " + std::string(other)] = 4;
        }
    }
    return titles;
}

}  // namespace morvesk::test
