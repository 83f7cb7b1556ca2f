#include <unistd.h>

#include <string>
#include <vector>

#include "tools/quorvel-update/Tool.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    ToolIo io;
    io.terminal = isatty(fileno(stderr)) != 0;
    return RunTool(arguments, io);
}
