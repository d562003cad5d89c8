#include "platform/errors.h"

namespace platform {

std::string ErrorDescription(int number) {
  switch (number) {
    case 5: return "Llamada a procedimiento o argumento no válidos";
    case 6: return "Desbordamiento";
    case 7: return "Memoria insuficiente";
    case 9: return "Subíndice fuera del intervalo";
    case 11: return "División por cero";
    case 13: return "No coinciden los tipos";
    case 51: return "Error interno";
    case 52: return "Nombre o número de archivo incorrecto";
    case 53: return "No se encontró el archivo";
    case 55: return "El archivo ya está abierto";
    case 57: return "Error de E/S de dispositivo";
    case 58: return "El archivo ya existe";
    case 61: return "Disco lleno";
    case 62: return "La entrada sobrepasó el final del archivo";
    case 67: return "Demasiados archivos";
    case 68: return "Dispositivo no disponible";
    case 70: return "Permiso denegado";
    case 71: return "El disco no está listo";
    case 74: return "No se puede cambiar el nombre con una unidad de disco diferente";
    case 75: return "Error de acceso a la ruta o el archivo";
    case 76: return "No se encontró la ruta de acceso";
    case 91: return "Variable de objeto o bloque With no establecido";
    case 94: return "Uso no válido de Null";
    case 380: return "Valor de la propiedad no válido";
    default: return "Error definido por la aplicación o el objeto";
  }
}

}  // namespace platform
