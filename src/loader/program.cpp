#include "loader/program.h"

namespace mokel {

LoadedProgram& loaded_program() {
  static LoadedProgram* program = new LoadedProgram;  // lives for the whole run
  return *program;
}

}  // namespace mokel
