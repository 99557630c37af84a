// Address/UB builds only: a program that loses a block on purpose and then
// exits with status 0, as a child a test starts (tests/sanitizer/CMakeLists.txt).
#include <cstdio>

int main()
{
    char *volatile lost = new char[64];
    lost[0] = 1;
    lost = nullptr;
    std::puts("leaving without freeing");
    return 0;
}
