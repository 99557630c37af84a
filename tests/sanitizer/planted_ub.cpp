// Address/UB builds only: undefined behaviour planted on purpose, a signed
// overflow. Its run must fail (see tests/sanitizer/CMakeLists.txt): a report
// that only showed in the log would let its test pass.
#include <climits>
#include <cstdio>

int main(int argc, char **)
{
    volatile int step = argc; // 1, unknown to the compiler
    int value = INT_MAX;
    value += step;
    std::printf("went on past the overflow: %d\n", value);
    return 0;
}
