// The text of an operating-system error as messages carry it: the system's description
// followed by " (os error N)", e.g. "No such file or directory (os error 2)".
#pragma once

#include <string>
#include <system_error>

namespace quiva {

std::string system_error_text(int error_number);
std::string system_error_text(const std::error_code& error);

}  // namespace quiva
