// Whether the script modules' members carry Boost.Python's signatures as their docstrings: never
// in the shipped modules, whose members have no docstring at all. The tool that writes the script
// API list builds the modules again with TOLVA_SCRIPT_SIGNATURES defined, to read them.
#pragma once

namespace tolva::bindings {

#ifdef TOLVA_SCRIPT_SIGNATURES
constexpr bool ShowSignatures = true;
#else
constexpr bool ShowSignatures = false;
#endif

} // namespace tolva::bindings
