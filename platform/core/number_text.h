// Reading a number someone typed (an input field, a label) as a whole number.
#pragma once

#include <string_view>

namespace sb {

// A decimal int as typed: optional surrounding white space (space, tab, CR, LF), an optional '+'
// or '-', then digits only. False, with *out untouched, for anything else or a value outside int.
bool ParseTypedInt(std::string_view text, int* out);

}  // namespace sb
