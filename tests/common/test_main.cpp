// The one main of the Windows test programs: the program's table of groups (ThisTestProgram)
// says what the command line may ask for.
#include "test_program.h"

int main(int argc, char** argv) {
    return harness::RunTestProgram(harness::ThisTestProgram(), argc, argv);
}
