/* Starts a thread, hands it work through a mutex and condition variable, waits for its answer
 * the same way (once with a time limit) and joins it: the thread calls a program like ours
 * makes. Prints "threads ok" and exits 0 when all of it worked.
 * Built static against today's glibc it needs futex operations Linux 2.6.24 lacked (glibc
 * waits with FUTEX_WAIT_BITSET), so under `qemu-arm -r 2.6.24` it must fail: the negative
 * control of tests/handheld/emulated-kernel-check.sh. Built against musl it should pass. */
#include <pthread.h>
#include <stdio.h>
#include <time.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static int request;
static int answer;

static void *worker(void *unused) {
    (void)unused;
    pthread_mutex_lock(&lock);
    while (request == 0)
        pthread_cond_wait(&changed, &lock);
    answer = request * 2;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&lock);
    return NULL;
}

int main(void) {
    pthread_t thread;
    struct timespec deadline;
    int waited = 0;

    if (pthread_create(&thread, NULL, worker, NULL) != 0) {
        puts("threads: pthread_create failed");
        return 1;
    }
    pthread_mutex_lock(&lock);
    request = 21;
    pthread_cond_broadcast(&changed);
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 10;
    while (answer == 0 && waited == 0)
        waited = pthread_cond_timedwait(&changed, &lock, &deadline);
    pthread_mutex_unlock(&lock);
    if (pthread_join(thread, NULL) != 0 || answer != 42) {
        printf("threads: wrong answer %d (wait gave %d)\n", answer, waited);
        return 1;
    }
    puts("threads ok");
    return 0;
}
