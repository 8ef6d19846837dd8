#include <cstdio>

// Replaced by the tmux-backed herdr stand-in.
int main()
{
    std::fputs("tmux-herdr: not built yet\n", stderr);
    return 1;
}
