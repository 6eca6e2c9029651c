// The program's entry point; everything else is in app/shell.
#include "app/shell/JorvStudioApplication.h"

int main(int argc, char* argv[])
{
    return jorv::app::runProgram(argc, argv);
}
