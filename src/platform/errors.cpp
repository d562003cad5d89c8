/*
 * Maps a run-time error number to its Spanish description by a linear search of a fixed table. Any
 * number missing from the table gets one generic text. The table also covers numbers that
 * ErrorNumber does not name.
 */
#include "platform/errors.h"

#include <string_view>

namespace platform {
namespace {

struct Description {
  int number;
  std::string_view text;
};

// The run-time errors' texts, as the Spanish run time words them.
constexpr Description kDescriptions[] = {
    {5, "Llamada a procedimiento o argumento no válidos"},
    {6, "Desbordamiento"},
    {7, "Memoria insuficiente"},
    {9, "Subíndice fuera del intervalo"},
    {11, "División por cero"},
    {13, "No coinciden los tipos"},
    {51, "Error interno"},
    {52, "Nombre o número de archivo incorrecto"},
    {53, "No se encontró el archivo"},
    {55, "El archivo ya está abierto"},
    {57, "Error de E/S de dispositivo"},
    {58, "El archivo ya existe"},
    {61, "Disco lleno"},
    {62, "La entrada sobrepasó el final del archivo"},
    {67, "Demasiados archivos"},
    {68, "Dispositivo no disponible"},
    {70, "Permiso denegado"},
    {71, "El disco no está listo"},
    {74, "No se puede cambiar el nombre con una unidad de disco diferente"},
    {75, "Error de acceso a la ruta o el archivo"},
    {76, "No se encontró la ruta de acceso"},
    {91, "Variable de objeto o bloque With no establecido"},
    {94, "Uso no válido de Null"},
    {380, "Valor de la propiedad no válido"},
};

// Any other number.
constexpr std::string_view kOther = "Error definido por la aplicación o el objeto";

}  // namespace

// The first matching entry wins. For example, 53 returns the file-not-found text, and 54, absent
// from the table, returns kOther. The view into the constant literal is copied into an owned
// string.
std::string ErrorDescription(int number) {
  for (const Description& d : kDescriptions)
    if (d.number == number) return std::string(d.text);
  return std::string(kOther);
}

}  // namespace platform
