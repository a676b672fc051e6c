/* Leaves threads running (one blocked in a read that never returns, one busy) and ends the
 * program with status 3 from the main thread, as our programs do when they end with their sound
 * and timer threads still there. Every thread must end with the program, and its status must
 * be the main thread's: on Linux 2.4, where each thread is a task of its own, only the C library
 * can see to that. */
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int never_written[2];

static void *blocked(void *unused) {
    char byte;
    (void)unused;
    for (;;)
        read(never_written[0], &byte, 1);
    return NULL;
}

static void *busy(void *unused) {
    (void)unused;
    for (;;)
        sched_yield();
    return NULL;
}

int main(void) {
    pthread_t first, second;
    if (pipe(never_written) != 0 || pthread_create(&first, NULL, blocked, NULL) != 0 ||
        pthread_create(&second, NULL, busy, NULL) != 0) {
        puts("could not start the threads");
        return 1;
    }
    puts("threads running; ending with status 3");
    fflush(stdout);
    exit(3);
}
