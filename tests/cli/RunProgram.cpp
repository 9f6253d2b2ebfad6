/*
 * Starts a program with posix_spawn, wiring three pipes to its standard input, output and error,
 * then feeds the input and collects both outputs in one poll loop before reaping the child. The
 * child's environment is this process's environ followed by the extra entries given. The result
 * holds both output streams and either the exit status or the terminating signal.
 */
#include "RunProgram.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// This process's environment; its entries go into the child's list ahead of the extra ones.
extern char** environ;

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input, const std::vector<std::string>& environment)
{
    // Each pair is {read end, write end}. The child gets in[0], out[1] and err[1] as descriptors
    // 0, 1 and 2.
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // After the dup2 steps the child closes all six originals, so it holds no stray copy of in[1]
    // that would keep its own stdin from ever reaching end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);

    // argv[0] is the program path. The char pointers point into args and env, so those vectors
    // must outlive the spawn call.
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The program starts with SIGPIPE as a shell would give it, whatever this process does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent drops the child's ends, so reads on out[0] and err[0] return 0 once the child has
    // closed its copies.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);

    // Feed and drain at once, so that neither side waits on a full pipe.
    signal(SIGPIPE, SIG_IGN);
    ProgramRun run;
    std::size_t written = 0;
    // Empty input is closed at once, so the child sees end of file, and a negative fd makes poll
    // skip the slot.
    if (input.empty())
        close(in[1]), in[1] = -1;
    else
        fcntl(in[1], F_SETFL, O_NONBLOCK); // never block on a full pipe while the output waits
    pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // The loop runs until both outputs are closed. Input may still be open if the child stopped
    // reading.
    while (fds[1].fd >= 0 || fds[2].fd >= 0) {
        if (poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        // Any revents, including POLLERR or POLLHUP, triggers a write attempt. Each write sends at
        // most 65536 bytes.
        if (fds[0].fd >= 0 && fds[0].revents) {
            const ssize_t n = write(in[1], input.data() + written,
                                    std::min<std::size_t>(input.size() - written, 1 << 16));
            if (n > 0)
                written += std::size_t(n);
            // EAGAIN means the pipe is full, so the write is retried on a later poll. Any other
            // error, or all input sent, closes the pipe.
            if ((n < 0 && errno != EAGAIN) || written == input.size()) {
                close(in[1]);
                fds[0].fd = -1;
            }
        }
        for (int i : {1, 2}) {
            if (fds[i].fd >= 0 && fds[i].revents) {
                char buffer[1 << 16];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                // A read of 0 (end of file) or a failed read closes that stream.
                if (n > 0)
                    (i == 1 ? run.out : run.err).append(buffer, std::size_t(n));
                else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                }
            }
        }
    }
    if (fds[0].fd >= 0)
        close(fds[0].fd);
    // exitStatus keeps its default -1 when the child ended by a signal.
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}
