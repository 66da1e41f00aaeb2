// Runs one command and prints what it cost: wall seconds until it ended, user and system CPU
// seconds of every process it ran, and the peak resident set of the largest of them (KiB), for
// bench/compare-cli. The command's standard output goes to /dev/null. Plain C++, so that the
// measuring costs the same whatever is measured and no shell's start-up is counted where a
// command needs none.
//
//   penumbrix-measure COMMAND [ARGS...]
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: penumbrix-measure COMMAND [ARGS...]\n");
        return 2;
    }
    // The processes that the command leaves to end after it (a helper that ends when the
    // command's socket does) come to this one, which waits for them too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    while (wait(nullptr) > 0 || errno == EINTR) {
    }
    // The children of this process are now every process of the command: all of its work.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const double wall =
        double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    std::printf("%.6f %.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime),
                usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
