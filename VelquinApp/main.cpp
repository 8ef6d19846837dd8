#include "VelquinApp/Shell/AppLaunchMode.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    const velquin::AppLaunchMode launchMode = velquin::AppLaunchMode::fromArguments(arguments);
    switch (launchMode.kind()) {
    case velquin::AppLaunchMode::Kind::selfTestPrompt:
    case velquin::AppLaunchMode::Kind::normal:
    case velquin::AppLaunchMode::Kind::screenSave:
        break;
    }
    std::fputs("velquin: the application is not built yet\n", stderr);
    return 1;
}
