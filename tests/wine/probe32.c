/* The smallest Windows program: tests/wine/runs-32bit.sh runs its i686 build to learn, rather
   than assume, whether this machine runs 32-bit Windows code. */
#include <stdio.h>

int main(void) {
    puts("32-bit code runs");
    return 0;
}
